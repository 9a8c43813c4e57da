// Standard input as the command loops read it: complete lines, a chunk at a time, and the
// wake-ups of search threads in between.
#pragma once
#include <cstddef>

// The longest line read (without its line end); a longer line is dropped whole
// (INPUT_TOO_LONG). The buffer holds such a line, its line end and a NUL.
constexpr size_t INPUT_LINE_MAX = 16383;
constexpr size_t INPUT_CAPACITY = INPUT_LINE_MAX + 2;
// Of a line too long, the loops see its beginning: enough to name the command.
constexpr size_t INPUT_LONG_LINE_HEAD = 64;

enum InputEvent {
    INPUT_LINES,     // the chunk holds complete lines
    INPUT_WAKE,      // a search thread woke the loop
    INPUT_LAST,      // input ended after an incomplete line: the chunk holds it
    INPUT_END,       // input ended
    INPUT_TOO_LONG,  // a line longer than INPUT_LINE_MAX is dropped; the chunk holds its head
};

// Waits for the next event; chunk (INPUT_CAPACITY bytes) receives the text, NUL-terminated. A
// NUL byte in the input ends a line like a line feed.
InputEvent input_next(char* chunk);
// When the last chunk was read (clock_ms()): a command's time counts from its arrival.
unsigned input_read_ms();
