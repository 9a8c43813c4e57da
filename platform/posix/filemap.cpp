// Read-only file mapping, and files opened by their paths.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/platform.h"

MapStatus file_map(const char* path, FileMapping& out) {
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
