// Diagnostic log. Writes and flushes share one lock so lines from several threads never
// interleave. A file that cannot be opened (its directory is missing) is simply not written.
#include "platform/log.h"
#include <cstdarg>
#include <cstdio>
#include "platform/platform.h"
#include "platform/texts.h"

namespace {
bool LogEnabled = DIAG_LOG != 0;
ExclusiveLock LogLock;
// Set once by log_create, at start-up before any other thread runs: the lock is ready.
bool LogReady = false;
FILE* LogFile = nullptr;

bool logging() { return DIAG_LOG && LogEnabled && LogReady; }
}  // namespace

bool log_enabled() { return DIAG_LOG && LogEnabled; }
void log_enable(bool on) { LogEnabled = DIAG_LOG && on; }

void log_create() {
    if (!DIAG_LOG || !LogEnabled || LogReady) return;
    lock_init(LogLock);
    LogReady = true;
    LogFile = std::fopen(LOG_PATH, "w");
}

void log_write(const char* fmt, ...) {
    if (!logging()) return;
    lock_acquire(LogLock);
    if (LogFile) {
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(LogFile, fmt, ap);
        va_end(ap);
    }
    lock_release(LogLock);
}

void log_flush() {
    if (!logging()) return;
    lock_acquire(LogLock);
    if (LogFile) std::fflush(LogFile);
    lock_release(LogLock);
}

void log_close() {
    if (!logging()) return;
    lock_acquire(LogLock);
    if (LogFile) std::fclose(LogFile);
    LogFile = nullptr;
    lock_release(LogLock);
}
