// Console and clock in a browser (or under node): the page posts each line of input into a
// queue in the module's shared memory, and output goes to a callback of the page.
//
// The queue is a ring of bytes with one writer, the JavaScript thread that owns the module (the
// page's worker, or node's main thread), and one reader, the engine's input thread. The writer
// puts bytes, then publishes them; the reader sleeps on a futex word that every publish, the end
// of input and every wake change.
#include <emscripten.h>
#include <emscripten/threading.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include "platform/platform.h"

// The module's JavaScript side (library.js): text to the page's output or error callback.
extern "C" void quelt_web_write(int stream, const char* text, size_t len);

namespace {

constexpr std::uint32_t RING_BYTES = 1u << 16;  // a power of two; the indices only grow
constexpr int OUTPUT_STREAM = 1, ERROR_STREAM = 2;

struct InputRing {
    char bytes[RING_BYTES];
    std::atomic<std::uint32_t> published{0};  // bytes ever published
    std::atomic<std::uint32_t> consumed{0};   // bytes ever read
    std::atomic<std::uint32_t> closed{0};     // the writer has no more input
    std::atomic<std::uint32_t> woken{0};      // console_wake called since the last wait saw it
    std::atomic<std::uint32_t> signal{0};     // changes on every publish, close and wake
    std::uint32_t pending = 0;                // the writer's put, not yet published bytes
};
InputRing Ring;

void raise_signal() {
    Ring.signal.fetch_add(1, std::memory_order_release);
    emscripten_futex_wake(&Ring.signal, INT_MAX);
}

}  // namespace

// ---- The writer's side, called from JavaScript ----

// Puts one byte of input after those already put; 0 when the ring is full (publish, and put it
// again once the engine has read).
extern "C" EMSCRIPTEN_KEEPALIVE int quelt_input_put(int byte) {
    const std::uint32_t at = Ring.published.load(std::memory_order_relaxed) + Ring.pending;
    if (at - Ring.consumed.load(std::memory_order_acquire) >= RING_BYTES) return 0;
    Ring.bytes[at & (RING_BYTES - 1)] = char(byte);
    ++Ring.pending;
    return 1;
}

// Makes the bytes put so far readable and wakes the engine's input.
extern "C" EMSCRIPTEN_KEEPALIVE void quelt_input_publish() {
    Ring.published.fetch_add(Ring.pending, std::memory_order_release);
    Ring.pending = 0;
    raise_signal();
}

// The end of input (node's standard input closed): the engine reads what is left, then ends.
extern "C" EMSCRIPTEN_KEEPALIVE void quelt_input_close() {
    quelt_input_publish();
    Ring.closed.store(1, std::memory_order_release);
    raise_signal();
}

// ---- The engine's side ----

long console_read(char* buf, size_t max) {
    for (;;) {
        const std::uint32_t seen = Ring.signal.load(std::memory_order_acquire);
        const std::uint32_t from = Ring.consumed.load(std::memory_order_relaxed);
        std::uint32_t n = Ring.published.load(std::memory_order_acquire) - from;
        if (n > max) n = std::uint32_t(max);
        if (n > 0) {
            for (std::uint32_t i = 0; i < n; ++i)
                buf[i] = Ring.bytes[(from + i) & (RING_BYTES - 1)];
            Ring.consumed.store(from + n, std::memory_order_release);
            return long(n);
        }
        if (Ring.closed.load(std::memory_order_acquire)) return 0;
        // Nothing yet: wait for it as a blocking read does (a wake stays for console_wait).
        emscripten_futex_wait(&Ring.signal, seen, INFINITY);
    }
}

std::uint32_t console_wait() {
    for (;;) {
        const std::uint32_t seen = Ring.signal.load(std::memory_order_acquire);
        std::uint32_t r = 0;
        if (Ring.published.load(std::memory_order_acquire) !=
                Ring.consumed.load(std::memory_order_relaxed) ||
            Ring.closed.load(std::memory_order_acquire))
            r |= CONSOLE_INPUT;
        if (Ring.woken.exchange(0, std::memory_order_acq_rel)) r |= CONSOLE_WAKE;
        if (r) return r;
        emscripten_futex_wait(&Ring.signal, seen, INFINITY);
    }
}

void console_wake() {
    Ring.woken.store(1, std::memory_order_release);
    raise_signal();
}

void console_write(const char* text, size_t len) { quelt_web_write(OUTPUT_STREAM, text, len); }

void error_write(const char* text) { quelt_web_write(ERROR_STREAM, text, std::strlen(text)); }

void standard_output_as_bytes() {}

// ---- Clock ----

// The page's high-resolution clock, the same origin on every thread.
std::uint32_t clock_ms() { return std::uint32_t(std::uint64_t(emscripten_get_now())); }

void sleep_ms(std::uint32_t ms) { usleep(useconds_t(ms) * 1000u); }
