// Table files: found in a list of directories, mapped read-only, and the reasons when they
// cannot be used.
#pragma once
#include "tablebase/records.h"

// What egt_set_announce and egt_set_line_prefix set: whether the count line is sent, and the
// prefix of every line the tables send to standard output.
extern bool EgtAnnounce;
extern const char* EgtLinePrefix;

// Looks for the table file stem + ext (".rtbw", ".rtbz") in each directory of a list separated by
// PATH_LIST_SEPARATOR; path (EGT_PATH_CAPACITY) receives the file found, or the name to report when
// none is.
bool egt_find_table(const char* dirs, const char* stem, const char* ext, char* path);
// Maps that file whole, read-only. A file found nowhere or not mapped gives a null mapping and
// its reason, naming the file, on standard error, in the diagnostic log and, in UCI, as an
// information line; the caller makes the material unavailable, so that the reason is given once.
FileMapping egt_map_table(const char* dirs, const char* stem, const char* ext, char* path);
// The reason for a table that cannot be used, on standard error and in the diagnostic log (and
// to a UCI GUI).
void egt_report(const char* text);
// A table file shrank while mapped (a read of it failed): the reason, naming the file (stem and
// extension), as egt_report gives it.
void egt_report_changed(const char* stem, const char* ext);
// Logs (diagnostic build), writes the reason to standard error and ends with the code.
[[noreturn]] void egt_fatal(int code, const char* text);
