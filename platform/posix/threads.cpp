// Threads: POSIX threads with the GNU pthread_timedjoin_np, which Linux's C library and
// emscripten's both have (the browser build uses this file too; there each thread is a Web
// Worker sharing the module's memory, its stack taken from that memory).
#include <pthread.h>
#include <ctime>
#include "platform/platform.h"

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

bool thread_start(ThreadHandle& h, void* (*proc)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A search stack holds ~64 plies of move lists and records: 8 MiB leaves ample room.
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t t;
    const int rc = pthread_create(&t, &attr, proc, arg);
    pthread_attr_destroy(&attr);
    h.id = std::uintptr_t(t);
    h.running = rc == 0;
    return h.running;
}

bool thread_wait(ThreadHandle& h, std::uint32_t timeout_ms) {
    if (!h.running) return true;
    const pthread_t t = (pthread_t)h.id;
    if (timeout_ms == 0) {
        pthread_join(t, nullptr);
        h.running = false;
        return true;
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += timeout_ms / 1000;
    ts.tv_nsec += long(timeout_ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    if (pthread_timedjoin_np(t, nullptr, &ts) == 0) {
        h.running = false;
        return true;
    }
    return false;
}
