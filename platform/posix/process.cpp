// The launcher's process services on Linux: its own directory, and the engine in its place.
#include <unistd.h>
#include <cstring>
#include "platform/platform.h"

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
