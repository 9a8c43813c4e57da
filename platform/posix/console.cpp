// Console, clock and process services on Linux.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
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

void error_write(const char* text) {
    const size_t len = std::strlen(text);
    if (write(2, text, len) < 0) {
        // Nobody to tell.
    }
}

void standard_output_as_bytes() {}

// The wake-up event is a pipe whose read end sits beside standard input in one poll; both ends
// are non-blocking, so a wake never blocks its sender and draining never blocks the waiter.
static int WakePipe[2] = {-1, -1};

static bool wake_pipe_ready() {
    if (WakePipe[0] >= 0) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    WakePipe[0] = fds[0];
    WakePipe[1] = fds[1];
    return true;
}

std::uint32_t console_wait() {
    const bool wake = wake_pipe_ready();
    pollfd fds[2] = {{0, POLLIN, 0}, {wake ? WakePipe[0] : -1, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return CONSOLE_INPUT;  // let the read report the failure
        }
        std::uint32_t r = 0;
        if (fds[0].revents) r |= CONSOLE_INPUT;  // data, end of input or an error: read tells
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(WakePipe[0], drain, sizeof drain) > 0) {
            }
            r |= CONSOLE_WAKE;
        }
        if (r) return r;
    }
}

void console_wake() {
    if (WakePipe[1] < 0) return;
    const char one = 1;
    if (write(WakePipe[1], &one, 1) < 0) {
        // A full pipe already holds a wake.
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

// The pipe exists from the start: a wake sent before the first wait is not lost.
static const bool WakePipeMade = wake_pipe_ready();

void process_exit(int code) { _exit(code); }
