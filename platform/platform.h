// The operating-system services the engine uses, behind one small interface. Each function
// names the Windows service it stands in for.
#pragma once
#include <cstddef>
#include <cstdint>

// Console input (ReadFile on the standard input handle): reads at most max bytes from fd 0.
// Returns the number of bytes read, 0 at end of input, -1 on an unrecoverable error.
long console_read(char* buf, size_t max);
// Console output (WriteFile on the standard output handle): one write of the whole message,
// retried until everything is written.
void console_write(const char* text, size_t len);

// Millisecond clock (timeGetTime): wraps at 2^32, so compare times as (int32_t)(a - b).
std::uint32_t clock_ms();
// Sleep.
void sleep_ms(std::uint32_t ms);

// A GUI sends SIGINT to an engine it believes is thinking or pondering; the engine ignores it.
void ignore_interrupts();
// Ends the process at once with the given code.
[[noreturn]] void process_exit(int code);

// Large-page minimum (GetLargePageMinimum): the system's huge page size in bytes, 0 if none.
std::size_t large_page_minimum();
// Large-page block (VirtualAlloc with MEM_LARGE_PAGES): an explicit huge-page mapping of size
// bytes (a multiple of large_page_minimum()); null on failure with the error in *error.
void* large_page_alloc(std::size_t size, int* error);
void large_page_free(void* p, std::size_t size);
// Text of a system error number (FormatMessage).
const char* system_error_text(int error);
// Ordinary block, zero-filled, aligned for transparent huge pages where the system has them;
// null on failure.
void* block_alloc(std::size_t size);
void block_free(void* p, std::size_t size);

// Threads (CreateThread / WaitForSingleObject / CloseHandle), with an explicit stack size so
// that deep searches have the same room on every system.
struct ThreadHandle {
    unsigned long id;
    bool running;
};
bool thread_start(ThreadHandle& handle, void* (*proc)(void*), void* arg);
// Waits until the thread has ended, at most timeout_ms (0: no limit); true when it has ended.
bool thread_wait(ThreadHandle& handle, std::uint32_t timeout_ms);
