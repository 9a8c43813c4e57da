// Read-only file mapping and files opened by their paths, on Windows. Paths come as UTF-8 and
// are opened by their UTF-16 names, so that a folder named in letters outside the ANSI code page
// is found.
#include "platform/win32/wide.h"

#include "platform/platform.h"

namespace {

// The file opened for reading by its UTF-8 path; INVALID_HANDLE_VALUE when it cannot be.
HANDLE open_for_reading(const char* path, DWORD flags) {
    wchar_t name[WIDE_PATH_CAPACITY];
    if (!wide_text(path, name, WIDE_PATH_CAPACITY)) return INVALID_HANDLE_VALUE;
    return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

MapStatus file_map(const char* path, FileMapping& out) {
    out = {nullptr, 0};
    // A directory cannot be opened this way: only files are mapped.
    HANDLE f = open_for_reading(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS);
    if (f == INVALID_HANDLE_VALUE) return MAP_OPEN_FAILED;
    DWORD high = 0;
    const DWORD low = GetFileSize(f, &high);
    const std::uint64_t size = (std::uint64_t(high) << 32) | low;
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || size == 0) {
        CloseHandle(f);
        return MAP_CREATE_FAILED;  // an empty file has nothing to map
    }
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(f);  // the mapping keeps the file open
    if (!m) return MAP_CREATE_FAILED;
    void* p = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(m);  // the view keeps the mapping
    if (!p) return MAP_VIEW_FAILED;
    out.base = static_cast<const unsigned char*>(p);
    out.size = size;
    return MAP_OK;
}

void file_unmap(FileMapping& m) {
    if (m.base) UnmapViewOfFile(m.base);
    m = {nullptr, 0};
}

// Windows refuses to shrink a file while a view of it is mapped (SetEndOfFile fails), so the
// tables cannot be cut short under the engine here; a read error of a failing medium is not
// caught.
bool file_read_guarded(void (*work)(void*), void* context) {
    work(context);
    return true;
}

bool file_readable(const char* path) {
    HANDLE f = open_for_reading(path, FILE_ATTRIBUTE_NORMAL);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
}

std::FILE* file_open(const char* path, const char* mode) {
    wchar_t name[WIDE_PATH_CAPACITY], how[16];
    if (!wide_text(path, name, WIDE_PATH_CAPACITY) || !wide_text(mode, how, 16)) return nullptr;
    return _wfopen(name, how);
}
