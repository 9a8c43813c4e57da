// Diagnostic log of the diagnostic build: one text file, written by several threads.
#pragma once
#include "platform/build_options.h"

// Whether the log is written: on at start, off after log_enable(false). Always off without
// DIAG_LOG (callers test DIAG_LOG first, so other builds leave their logging out).
bool log_enabled();
// Switches the log on or off (the "nolog" argument: off); only before log_create.
void log_enable(bool on);

void log_create();  // start-up: the file starts empty, and the shared stream is open on it
void log_write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_flush();  // push everything written so far to the file
void log_close();
