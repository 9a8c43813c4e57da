// Table files: the directories of a list searched in turn, read-only mappings, and the reasons
// for files that cannot be used.
#include "tablebase/files.h"
#include <cstdio>
#include <cstring>
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "tablebase/egt.h"

bool EgtAnnounce = true;
const char* EgtLinePrefix = "";

void egt_set_announce(bool on) { EgtAnnounce = on; }
void egt_set_line_prefix(const char* prefix) { EgtLinePrefix = prefix ? prefix : ""; }

namespace {

// Directories of a list are separated as in the system's search paths.
constexpr char DIR_SEPARATOR = PATH_LIST_SEPARATOR;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next directory of a list separated by DIR_SEPARATOR, into out (EGT_DIR_CAPACITY); false
// at the list's end. Each entry loses its blanks and tabs at both ends (people write
// "C:\TB1; C:\TB2" as they write any list); entries left empty are skipped.
bool next_dir(const char*& list, char* out) {
    for (;;) {
        while (*list == DIR_SEPARATOR || is_blank(*list)) ++list;
        if (!*list) return false;
        size_t n = 0;
        while (list[n] && list[n] != DIR_SEPARATOR) ++n;
        const char* entry = list;
        list += n;
        while (n > 0 && is_blank(entry[n - 1])) --n;
        if (n == 0) continue;
        const size_t kept = n < EGT_DIR_CAPACITY - 1 ? n : EGT_DIR_CAPACITY - 1;
        std::memcpy(out, entry, kept);
        out[kept] = '\0';
        return true;
    }
}

}  // namespace

void egt_fatal(int code, const char* text) {
    log_write("%s", text);
    log_close();
    error_write(text);
    process_exit(code);
}

void egt_report(const char* text) {
    log_write("%s", text);
    log_flush();
    error_write(text);
    // A UCI GUI shows information lines; xboard has no place for them.
    if (*EgtLinePrefix) send("%s%s", EgtLinePrefix, text);
}

void egt_report_changed(const char* stem, const char* ext) {
    char text[128];
    std::snprintf(text, sizeof text, LOG_EGT_CHANGED, stem, ext);
    egt_report(text);
}

bool egt_find_table(const char* dirs, const char* stem, const char* ext, char* path) {
    char dir[EGT_DIR_CAPACITY];
    const char* list = dirs;
    int searched = 0;
    while (next_dir(list, dir)) {
        std::snprintf(path, EGT_PATH_CAPACITY, "%s/%s%s", dir, stem, ext);
        if (file_readable(path)) return true;
        ++searched;
    }
    // Not found: the name to report (the list itself when it has several directories).
    if (searched == 1)
        std::snprintf(path, EGT_PATH_CAPACITY, "%s/%s%s", dir, stem, ext);
    else
        std::snprintf(path, EGT_PATH_CAPACITY, "%s%s in %s", stem, ext, dirs);
    return false;
}

FileMapping egt_map_table(const char* dirs, const char* stem, const char* ext, char* path) {
    FileMapping m = {nullptr, 0};
    const MapStatus status =
        egt_find_table(dirs, stem, ext, path) ? file_map(path, m) : MAP_OPEN_FAILED;
    if (status == MAP_OK) return m;
    char text[EGT_PATH_CAPACITY + 64];
    const char* format = status == MAP_OPEN_FAILED     ? LOG_EGT_OPEN
                         : status == MAP_CREATE_FAILED ? LOG_EGT_MAPPING
                                                       : LOG_EGT_VIEW;
    std::snprintf(text, sizeof text, format, path);
    egt_report(text);
    return {nullptr, 0};
}
