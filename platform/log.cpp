// Diagnostic log. Writes and flushes share one mutex so lines from several threads never
// interleave. A file that cannot be opened (its directory is missing) is simply not written.
#include "platform/log.h"
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include "platform/texts.h"

bool LogEnabled = DIAG_LOG != 0;

static std::mutex LogMutex;
static FILE* LogFile = nullptr;

void log_create() {
    if (!DIAG_LOG || !LogEnabled) return;
    if (FILE* f = std::fopen(LOG_PATH, "w")) std::fclose(f);
}

void log_open() {
    if (!DIAG_LOG || !LogEnabled) return;
    std::lock_guard<std::mutex> lock(LogMutex);
    if (!LogFile) LogFile = std::fopen(LOG_PATH, "a");
}

void log_write(const char* fmt, ...) {
    if (!DIAG_LOG || !LogEnabled) return;
    std::lock_guard<std::mutex> lock(LogMutex);
    if (!LogFile) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(LogFile, fmt, ap);
    va_end(ap);
}

void log_flush() {
    if (!DIAG_LOG || !LogEnabled) return;
    std::lock_guard<std::mutex> lock(LogMutex);
    if (LogFile) std::fflush(LogFile);
}

void log_close() {
    if (!DIAG_LOG || !LogEnabled) return;
    std::lock_guard<std::mutex> lock(LogMutex);
    if (LogFile) std::fclose(LogFile);
    LogFile = nullptr;
}
