// Threads on Windows.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <cstdlib>
#include "platform/platform.h"

namespace {

// A search stack holds ~64 plies of move lists and records: 8 MiB leaves ample room.
constexpr SIZE_T THREAD_STACK = 8u << 20;

struct Start {
    void* (*proc)(void*);
    void* arg;
};

DWORD WINAPI run(void* p) {
    // The new thread owns the block: it copies it to its stack and frees it before proc runs,
    // however long that takes.
    const Start s = *static_cast<Start*>(p);
    std::free(p);
    s.proc(s.arg);
    return 0;
}

}  // namespace

bool thread_start(ThreadHandle& h, void* (*proc)(void*), void* arg) {
    h.running = false;
    Start* s = static_cast<Start*>(std::malloc(sizeof(Start)));
    if (!s) return false;
    *s = {proc, arg};
    // With the reservation flag, THREAD_STACK is address space set aside; without it, that much
    // would be committed up front.
    HANDLE t =
        CreateThread(nullptr, THREAD_STACK, run, s, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!t) {
        std::free(s);
        return false;
    }
    h.id = std::uintptr_t(t);
    h.running = true;
    return true;
}

bool thread_wait(ThreadHandle& h, std::uint32_t timeout_ms) {
    if (!h.running) return true;
    HANDLE t = reinterpret_cast<HANDLE>(h.id);
    // A timeout of 0 waits without limit. After a timeout the handle stays open and running stays
    // true, so the wait can be repeated.
    if (WaitForSingleObject(t, timeout_ms ? DWORD(timeout_ms) : INFINITE) != WAIT_OBJECT_0)
        return false;
    CloseHandle(t);
    h.running = false;
    return true;
}

std::uint32_t processor_count() {
    DWORD_PTR process = 0, system = 0;
    // Counts the processors this process may run on: a mask of 0x0F gives 4.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
        return std::uint32_t(__builtin_popcountll(std::uint64_t(process)));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? std::uint32_t(info.dwNumberOfProcessors) : 1;
}
