// Output to the interface, and its copy in the diagnostic log.
#include "platform/output.h"
#include <cstdarg>
#include <cstdio>
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace {

// Formats into one stack buffer (long enough for a thinking line with a 64-move line) and
// writes it with one call; a message that does not fit is cut, keeping its line end.
void emit(bool logged, const char* fmt, va_list ap) {
    char buf[2048];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    if (size_t(n) >= sizeof buf) {
        n = int(sizeof buf - 1);
        buf[n - 1] = '\n';
    }
    console_write(buf, size_t(n));
    if (logged) log_write(LOG_OUT, buf);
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
