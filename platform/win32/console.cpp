// Console, clock and process services on Windows.
//
// Standard input may be a pipe (as every GUI starts an engine) or a console window (a person
// typing). Neither can be waited on together with a wake-up in one call that works for both, so
// a reader thread does the blocking ReadFile and hands each chunk over: console_wait waits for
// the chunk's event or the wake event, console_read takes from the chunk, and the reader reads
// the next one only when the last is used up.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>
#include <cstdio>
#include <cstring>
#include "platform/platform.h"

namespace {

constexpr DWORD READER_STACK = 64u << 10;

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE DataReady = nullptr;  // manual reset: set while a chunk (or the end) waits
HANDLE Consumed = nullptr;   // auto reset: the chunk is used up, read the next
HANDLE Wake = nullptr;       // auto reset: console_wake
char Chunk[16384];
long ChunkLength = 0;  // bytes of the chunk; 0 at end of input, -1 after an error
size_t ChunkUsed = 0;

DWORD WINAPI reader(void*) {
    for (;;) {
        DWORD n = 0;
        const BOOL ok = ReadFile(Input, Chunk, sizeof Chunk, &n, nullptr);
        // A pipe whose writer has gone reports a broken pipe; a console's end of input (Ctrl-Z)
        // is a read of nothing.
        ChunkLength = ok ? long(n) : GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        ChunkUsed = 0;
        SetEvent(DataReady);
        if (ChunkLength <= 0) return 0;
        WaitForSingleObject(Consumed, INFINITE);
    }
}

bool console_ready() {
    if (DataReady) return true;
    Input = GetStdHandle(STD_INPUT_HANDLE);
    DataReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Consumed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!DataReady || !Consumed || !Wake) return false;
    HANDLE t = CreateThread(nullptr, READER_STACK, reader, nullptr, 0, nullptr);
    if (!t) return false;
    CloseHandle(t);
    return true;
}

}  // namespace

long console_read(char* buf, size_t max) {
    if (!console_ready()) return -1;
    WaitForSingleObject(DataReady, INFINITE);
    if (ChunkLength <= 0) return ChunkLength;  // the end stays: every later read reports it
    size_t n = size_t(ChunkLength) - ChunkUsed;
    if (n > max) n = max;
    std::memcpy(buf, Chunk + ChunkUsed, n);
    ChunkUsed += n;
    if (ChunkUsed == size_t(ChunkLength)) {
        ResetEvent(DataReady);
        SetEvent(Consumed);
    }
    return long(n);
}

void console_write(const char* text, size_t len) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (len > 0) {
        DWORD n = 0;
        if (!WriteFile(out, text, DWORD(len), &n, nullptr) || n == 0) return;  // the GUI has gone
        text += n;
        len -= n;
    }
}

void error_write(const char* text) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(std::strlen(text)), &n, nullptr);
}

void standard_output_as_bytes() { _setmode(_fileno(stdout), _O_BINARY); }

std::uint32_t console_wait() {
    if (!console_ready()) return CONSOLE_INPUT;  // let the read report the failure
    HANDLE events[2] = {DataReady, Wake};
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    std::uint32_t ready = 0;
    if (r == WAIT_OBJECT_0 + 1) ready |= CONSOLE_WAKE;  // consumed by the wait
    if (WaitForSingleObject(DataReady, 0) == WAIT_OBJECT_0) ready |= CONSOLE_INPUT;
    if (!(ready & CONSOLE_WAKE) && WaitForSingleObject(Wake, 0) == WAIT_OBJECT_0)
        ready |= CONSOLE_WAKE;
    return ready ? ready : CONSOLE_INPUT;
}

void console_wake() {
    if (console_ready()) SetEvent(Wake);
}

// The multimedia timer, at a resolution of one millisecond (its default is the scheduler's
// tick of about 15 ms, too coarse for short clocks).
std::uint32_t clock_ms() {
    static const bool fine = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine;
    return std::uint32_t(timeGetTime());
}

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

// Without stopping the other threads (the reader may sit in ReadFile): the process ends now.
void process_exit(int code) {
    TerminateProcess(GetCurrentProcess(), UINT(code));
    ExitProcess(UINT(code));
}
