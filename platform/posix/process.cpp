// Process services on Linux: interrupts ignored, the program's own directory, and another
// program in its place (the launcher's engine).
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"

void ignore_interrupts() {
    signal(SIGINT, SIG_IGN);
    // A GUI that has closed its end of the pipe must not kill the engine through SIGPIPE
    // in the middle of a write; the write simply fails.
    signal(SIGPIPE, SIG_IGN);
}

const char* environment_value(const char* name) { return std::getenv(name); }

bool program_directory(char* out, size_t size) {
    if (size < 2) return false;
    const ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return true;
}

// exec: the engine becomes this process (its input, output, arguments and exit code are the
// launcher's own, and a GUI cannot tell the two apart).
int run_program(const char* path, char** argv) {
    execv(path, argv);
    return -1;
}
