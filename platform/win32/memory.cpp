// Memory for the big tables on Windows: large pages, which need the lock-memory privilege
// enabled in the process's token, or ordinary committed pages.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include "platform/platform.h"

namespace {

// Enables SeLockMemoryPrivilege for this process, once; without it (the account lacks "Lock
// pages in memory") large-page allocations fail with ERROR_PRIVILEGE_NOT_HELD.
void enable_lock_memory_privilege() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    TOKEN_PRIVILEGES tp = {};
    if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &tp.Privileges[0].Luid)) {
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    }
    CloseHandle(token);
}

}  // namespace

std::size_t large_page_minimum() { return std::size_t(GetLargePageMinimum()); }

void* large_page_alloc(std::size_t size, int* error) {
    enable_lock_memory_privilege();
    void* p =
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (!p) *error = int(GetLastError());
    return p;
}

void large_page_free(void* p, std::size_t) {
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}

// The system's own words for an error code, without the line end it ends with.
const char* system_error_text(int error) {
    static char text[256];
    char* message = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (n && message) {
        std::snprintf(text, sizeof text, "%s", message);
        LocalFree(message);
        size_t len = std::strlen(text);
        while (len && (text[len - 1] == '\n' || text[len - 1] == '\r' || text[len - 1] == ' '))
            text[--len] = '\0';
    } else {
        std::snprintf(text, sizeof text, "error %d", error);
    }
    return text;
}

// Committed pages are zero-filled; the system backs them as they are first touched.
void* block_alloc(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void block_free(void* p, std::size_t) {
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}
