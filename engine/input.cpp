// Reading standard input in chunks of complete lines.
#include "engine/input.h"
#include <cstring>
#include "engine/text.h"
#include "platform/platform.h"

namespace {
char Buffer[INPUT_CAPACITY];
size_t Length = 0;
bool Discarding = false;  // inside a line too long for the buffer
bool Ended = false;
unsigned ReadMs = 0;
}  // namespace

unsigned input_read_ms() { return ReadMs; }

InputEvent input_next(char* chunk) {
    for (;;) {
        if (Ended) return INPUT_END;
        const std::uint32_t ready = console_wait();
        if (ready & CONSOLE_WAKE) return INPUT_WAKE;
        if (!(ready & CONSOLE_INPUT)) continue;
        ReadMs = clock_ms();
        const long n = console_read(Buffer + Length, sizeof Buffer - 1 - Length);
        if (n <= 0) {
            // The GUI closed our input: what is left of a last line still counts.
            Ended = true;
            if (n == 0 && Length > 0 && !Discarding) {
                std::memcpy(chunk, Buffer, Length);
                chunk[Length] = '\0';
                Length = 0;
                return INPUT_LAST;
            }
            return INPUT_END;
        }
        for (long i = 0; i < n; ++i)
            if (Buffer[Length + size_t(i)] == '\0') Buffer[Length + size_t(i)] = '\n';
        Length += size_t(n);
        if (Discarding) {
            size_t i = 0;
            while (i < Length && !is_line_end(Buffer[i])) ++i;
            if (i == Length) {
                Length = 0;
                continue;
            }
            std::memmove(Buffer, Buffer + i + 1, Length - i - 1);
            Length -= i + 1;
            Discarding = false;
        }
        size_t end = Length;
        while (end > 0 && !is_line_end(Buffer[end - 1])) --end;
        if (end == 0) {
            if (Length <= INPUT_LINE_MAX) continue;  // room for the line end yet
            // No line end in a full buffer: the line is dropped up to its end, and the loop is
            // told how it began.
            const size_t head = INPUT_LONG_LINE_HEAD;
            std::memcpy(chunk, Buffer, head);
            chunk[head] = '\0';
            Discarding = true;
            Length = 0;
            return INPUT_TOO_LONG;
        }
        std::memcpy(chunk, Buffer, end);
        chunk[end] = '\0';
        std::memmove(Buffer, Buffer + end, Length - end);
        Length -= end;
        return INPUT_LINES;
    }
}
