// Memory for the big tables on Linux: explicit huge pages (their size from /proc/meminfo), or
// ordinary anonymous mappings advised for transparent huge pages.
#include <sys/mman.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/platform.h"

std::size_t large_page_minimum() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Hugepagesize: %zu kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

void* large_page_alloc(std::size_t size, int* error) {
#ifdef MAP_HUGETLB
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB,
                   -1, 0);
    if (p != MAP_FAILED) return p;
    *error = errno;
#else
    (void)size;
    *error = ENOSYS;
#endif
    return nullptr;
}

void large_page_free(void* p, std::size_t size) {
    if (p) munmap(p, size);
}

const char* system_error_text(int error) { return std::strerror(error); }

void* block_alloc(std::size_t size) {
    // Fresh anonymous pages are zero; a failure (address space, overcommit limit) is reported.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= (2u << 20)) madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void block_free(void* p, std::size_t size) {
    if (p) munmap(p, size);
}
