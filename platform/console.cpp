// Console, clock and process services on Linux.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>
#include "platform/platform.h"

long console_read(char* buf, size_t max) {
    for (;;) {
        const ssize_t n = read(0, buf, max);
        if (n >= 0) return long(n);
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

void console_write(const char* text, size_t len) {
    while (len > 0) {
        const ssize_t n = write(1, text, len);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the GUI has gone; nothing sensible to do with the message
        }
        text += n;
        len -= size_t(n);
    }
}

std::uint32_t clock_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

void sleep_ms(std::uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void ignore_interrupts() {
    signal(SIGINT, SIG_IGN);
    // A GUI that has closed its end of the pipe must not kill the engine through SIGPIPE
    // in the middle of a write; the write simply fails.
    signal(SIGPIPE, SIG_IGN);
}

void process_exit(int code) { _exit(code); }
