// The launcher "quelt": runs quelt-popcnt where the processor has the population-count
// instruction and quelt-std elsewhere, from the launcher's own directory. It replaces itself
// with the engine (exec), so standard input and output, the arguments and the process are the
// engine's own: a GUI cannot tell the two apart. "--which" prints the engine it would run,
// "--help" the usage of both.
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char FAST_ENGINE[] = "quelt-popcnt";
constexpr char PORTABLE_ENGINE[] = "quelt-std";
constexpr char USAGE[] =
    "usage: %s [nolog | --help | --version | --which]\n"
    "A chess engine for xboard/CECP and UCI interfaces: a GUI starts it and talks to it over\n"
    "standard input and output. The first command decides the protocol (\"uci\" for UCI, any\n"
    "other for xboard). Runs quelt-popcnt where the processor has the popcount instruction,\n"
    "else quelt-std, with the same arguments; --which prints the engine it would run.\n"
    "See quelt(6).\n";

// The directory of this program (with its trailing slash), from the running executable.
bool own_directory(char* out, size_t size) {
    const ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    __builtin_cpu_init();
    const char* engine = __builtin_cpu_supports("popcnt") ? FAST_ENGINE : PORTABLE_ENGINE;
    char path[PATH_MAX + 32];
    if (!own_directory(path, PATH_MAX)) {
        std::fprintf(stderr, "quelt: cannot find its own directory\n");
        return 127;
    }
    std::strcat(path, engine);
    if (argc == 2 && !std::strcmp(argv[1], "--which")) {
        std::printf("%s\n", path);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf(USAGE, argc > 0 && argv[0] ? argv[0] : "quelt");
        return 0;
    }
    // The engine keeps the name it was started by, so that its messages name the program the
    // user ran.
    execv(path, argv);
    std::fprintf(stderr, "quelt: cannot run %s\n", path);
    return 127;
}
