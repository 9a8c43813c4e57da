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
