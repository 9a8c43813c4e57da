// Standard input as the command loops read it: complete lines, a chunk at a time, and the
// wake-ups of search threads in between.
#pragma once
#include <cstddef>

constexpr size_t INPUT_CAPACITY = 16384;  // one read; a longer line is dropped whole

enum InputEvent {
    INPUT_LINES,  // the chunk holds complete lines
    INPUT_WAKE,   // a search thread woke the loop
    INPUT_LAST,   // input ended after an incomplete line: the chunk holds it
    INPUT_END,    // input ended
};

// Waits for the next event; chunk (INPUT_CAPACITY bytes) receives the text, NUL-terminated. A
// NUL byte in the input ends a line like a line feed.
InputEvent input_next(char* chunk);
// When the last chunk was read (clock_ms()): a command's time counts from its arrival.
unsigned input_read_ms();
// Whether the text holds nothing but blanks and line ends.
bool is_blank_text(const char* text);
// Skips blanks and returns whether the text starts with the word.
bool starts_with_word(const char* text, const char* word);
