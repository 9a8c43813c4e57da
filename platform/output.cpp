// Output to the interface, and its copy in the diagnostic log.
#include "platform/output.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace {

constexpr size_t MESSAGE_CAPACITY = 2048;

// The length of the well-formed UTF-8 character at p (shortest form, no surrogate, at most
// U+10FFFF), or 0. An ASCII control character other than the line feed and the tab counts as
// not well formed: a GUI or a terminal could take it for something else.
size_t utf8_length(const unsigned char* p) {
    const unsigned c = p[0];
    if (c < 0x80) return (c >= 0x20 && c != 0x7f) || c == '\n' || c == '\t' ? 1 : 0;
    const auto cont = [&](size_t i, unsigned low, unsigned high) {
        return p[i] >= low && p[i] <= high;
    };
    if (c >= 0xc2 && c <= 0xdf) return cont(1, 0x80, 0xbf) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        const unsigned low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
        return cont(1, low, high) && cont(2, 0x80, 0xbf) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        const unsigned low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
        return cont(1, low, high) && cont(2, 0x80, 0xbf) && cont(3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

// The message with every byte that is not part of a well-formed character written as \xHH:
// input the engine echoes (a refused command, a move, a FEN) may hold any bytes, and a GUI
// reads the engine's output as UTF-8 text. Cut, keeping its line end, where it would not fit.
size_t escape_message(const char* in, size_t n, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    size_t m = 0;
    for (size_t i = 0; i < n;) {
        const size_t len = utf8_length(p + i);  // stops at the NUL after the message
        if (m + (len ? len : 4) + 1 >= MESSAGE_CAPACITY) {
            out[m++] = '\n';
            break;
        }
        if (len) {
            std::memcpy(out + m, in + i, len);
            m += len, i += len;
        } else {
            m += size_t(std::snprintf(out + m, 5, "\\x%02x", p[i++]));
        }
    }
    out[m] = '\0';
    return m;
}

// Formats into one stack buffer (long enough for a thinking line with a 64-move line) and
// writes it with one call; a message that does not fit is cut, keeping its line end.
void emit(bool logged, const char* fmt, va_list ap) {
    char buf[MESSAGE_CAPACITY];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    if (size_t(n) >= sizeof buf) {
        n = int(sizeof buf - 1);
        buf[n - 1] = '\n';
    }
    const char* text = buf;
    size_t len = size_t(n);
    char escaped[MESSAGE_CAPACITY];
    for (size_t i = 0; i < len;) {
        const size_t c = utf8_length(reinterpret_cast<const unsigned char*>(buf) + i);
        if (!c) {
            len = escape_message(buf, len, escaped);
            text = escaped;
            break;
        }
        i += c;
    }
    console_write(text, len);
    if (logged) log_write(LOG_OUT, text);
}

}  // namespace

void send(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    emit(false, fmt, ap);
    va_end(ap);
}

void send_logged(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    emit(true, fmt, ap);
    va_end(ap);
}
