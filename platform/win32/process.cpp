// Process services on Windows: interrupts ignored, the program's own directory, and another
// program (the launcher's engine) as a child that stands in for this one. Windows has no exec:
// the launcher starts the engine with the same standard handles and command line, waits, and
// ends with its exit code. A GUI ends an engine with TerminateProcess, which would leave the
// child running: the child is put in a job object that kills it when the job's last handle
// closes, which happens when the launcher ends however it ends.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include "platform/platform.h"

// Ctrl-C in the engine's console (or a GUI's interrupt) does not end it.
void ignore_interrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }

bool program_directory(char* out, size_t size) {
    const DWORD n = GetModuleFileNameA(nullptr, out, DWORD(size));
    if (n == 0 || n >= size) return false;
    char* slash = std::strrchr(out, '\\');
    char* other = std::strrchr(out, '/');
    if (other > slash) slash = other;
    if (!slash) return false;
    slash[1] = '\0';
    return true;
}

namespace {

// The arguments of this process's own command line, as it was given (without its program).
const char* own_arguments() {
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    return line;
}

}  // namespace

int run_program(const char* path, char**) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    static char command[32768];
    std::snprintf(command, sizeof command, "\"%s\"%s", path, own_arguments());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    // Suspended until it is in the job, so that not even its first instruction runs outside.
    if (!CreateProcessA(path, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi))
        return -1;
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}
