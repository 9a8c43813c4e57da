// Diagnostic log of the diagnostic build: one text file, written by several threads.
#pragma once
#include "platform/build_options.h"

// Log switch: on at start, cleared by the "nolog" argument. Always off without DIAG_LOG.
extern bool LogEnabled;

void log_create();  // truncate the file (start-up)
void log_open();    // open the shared stream for appending
void log_write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_flush();  // push everything written so far to the file
void log_close();
