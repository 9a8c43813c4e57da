// Memory in a browser: the module's linear memory grows on demand up to what the browser
// grants; there are no large pages. A block the memory cannot grow for is refused (null), and
// the engine goes on with a smaller table.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"

namespace {
constexpr std::size_t BLOCK_ALIGNMENT = 64;  // a cache line, as the tables' entries expect
}

std::size_t large_page_minimum() { return 0; }

void* large_page_alloc(std::size_t, int* error) {
    *error = ENOSYS;
    return nullptr;
}

void large_page_free(void*, std::size_t) {}

const char* system_error_text(int error) { return std::strerror(error); }

void* block_alloc(std::size_t size) {
    const std::size_t rounded = (size + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
    void* p = std::aligned_alloc(BLOCK_ALIGNMENT, rounded);
    if (p) std::memset(p, 0, rounded);
    return p;
}

void block_free(void* p, std::size_t) { std::free(p); }
