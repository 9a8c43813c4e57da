// Process services on Windows: interrupts ignored, the program's own directory, and another
// program (the launcher's engine) as a child that stands in for this one. Windows has no exec:
// the launcher starts the engine with the same standard handles and command line, waits, and
// ends with its exit code. A GUI ends an engine with TerminateProcess, which would leave the
// child running: the child is put in a job object that kills it when the job's last handle
// closes, which happens when the launcher ends however it ends. Paths and the command line go
// through the wide-character calls: a folder named in letters outside the ANSI code page would
// come out of the "A" calls as question marks.
#include "platform/win32/wide.h"

#include <cwchar>
#include "platform/platform.h"

// Ctrl-C in the engine's console (or a GUI's interrupt) does not end it.
void ignore_interrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }

const char* environment_value(const char* name) {
    wchar_t wide_name[256];
    // An environment variable holds at most 32767 units, each at most three bytes of UTF-8.
    static wchar_t value[32768];
    static char text[3 * 32768];
    if (!wide_text(name, wide_name, 256)) return nullptr;
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name, value, 32768);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
    if (n == 0) value[0] = L'\0';  // set, and empty
    if (n >= 32768 || !utf8_text(value, text, int(sizeof text))) return nullptr;
    return text;
}

bool program_directory(char* out, size_t size) {
    wchar_t name[WIDE_PATH_CAPACITY];
    const DWORD n = GetModuleFileNameW(nullptr, name, WIDE_PATH_CAPACITY);
    if (n == 0 || n >= DWORD(WIDE_PATH_CAPACITY)) return false;
    wchar_t* slash = std::wcsrchr(name, L'\\');
    wchar_t* other = std::wcsrchr(name, L'/');
    if (other > slash) slash = other;
    if (!slash) return false;
    slash[1] = L'\0';
    return utf8_text(name, out, int(size));
}

namespace {

// The arguments of this process's own command line, as it was given (without its program).
const wchar_t* own_arguments() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    return line;
}

}  // namespace

int run_program(const char* path, char**) {
    static wchar_t program[WIDE_PATH_CAPACITY];
    if (!wide_text(path, program, WIDE_PATH_CAPACITY)) return -1;
    // The engine's command line: its own path in quotes, then the launcher's arguments as given.
    // A command line has at most 32767 units.
    static wchar_t command[32768];
    const wchar_t* arguments = own_arguments();
    const size_t length = std::wcslen(program), rest = std::wcslen(arguments);
    if (length + rest + 3 > sizeof command / sizeof *command) return -1;
    command[0] = L'"';
    std::wmemcpy(command + 1, program, length);
    command[length + 1] = L'"';
    std::wmemcpy(command + length + 2, arguments, rest + 1);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    // Suspended until it is in the job, so that not even its first instruction runs outside.
    if (!CreateProcessW(program, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &si, &pi)) {
        if (job) CloseHandle(job);
        return -1;
    }
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}
