// Read-only file mapping, files opened by their paths, and reads of mappings that survive the
// file shrinking under them. POSIX calls only (the web build uses this file too); the rest of
// posix/ is Linux.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csetjmp>
#include <csignal>
#include "platform/platform.h"

namespace {

#ifndef __EMSCRIPTEN__
// A read of a mapped page beyond the file's end raises SIGBUS. Inside a guarded read the
// handler returns to the guard; elsewhere it restores the default action, which the read,
// running again, then meets.
thread_local sigjmp_buf* Guard = nullptr;

void on_bus_error(int sig) {
    if (Guard) siglongjmp(*Guard, 1);
    std::signal(sig, SIG_DFL);
}

// Installed with the first mapping. SA_NODEFER: the signal is not blocked while the handler
// runs, so that leaving it by the jump (which keeps the signal mask) leaves it unblocked.
void install_bus_handler() {
    static bool installed = false;  // file_map runs under the tables' lock
    if (installed) return;
    struct sigaction sa = {};
    sa.sa_handler = on_bus_error;
    sa.sa_flags = SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    installed = true;
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// The module's files live in its own memory: nothing can shrink them under a mapping.
bool file_read_guarded(void (*work)(void*), void* context) {
    work(context);
    return true;
}
#else
bool file_read_guarded(void (*work)(void*), void* context) {
    sigjmp_buf here;
    sigjmp_buf* const outer = Guard;
    if (sigsetjmp(here, 0)) {
        Guard = outer;
        return false;
    }
    Guard = &here;
    work(context);
    Guard = outer;
    return true;
}
#endif

MapStatus file_map(const char* path, FileMapping& out) {
#ifndef __EMSCRIPTEN__
    install_bus_handler();
#endif
    out = {nullptr, 0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return MAP_OPEN_FAILED;
    struct stat st;
    // Only regular files can be mapped whole (a directory or a device cannot).
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return MAP_OPEN_FAILED;
    }
    // An empty file has nothing to map: the mapping object cannot be created.
    if (st.st_size <= 0) {
        close(fd);
        return MAP_CREATE_FAILED;
    }
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);  // the mapping stays valid without the descriptor
    if (p == MAP_FAILED) return MAP_VIEW_FAILED;
    out.base = static_cast<const unsigned char*>(p);
    out.size = std::uint64_t(st.st_size);
    return MAP_OK;
}

void file_unmap(FileMapping& m) {
    if (m.base) munmap(const_cast<unsigned char*>(m.base), size_t(m.size));
    m = {nullptr, 0};
}

bool file_readable(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::FILE* file_open(const char* path, const char* mode) { return std::fopen(path, mode); }
