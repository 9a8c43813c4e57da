// The launcher "quelt": runs quelt-popcnt where the processor has the population-count
// instruction and quelt-std elsewhere, from the launcher's own directory, in its own place
// (run_program): standard input and output, the arguments and the exit code are the engine's
// own, so that a GUI cannot tell the two apart. "--which" prints the engine it would run,
// "--help" the usage of both.
#include <cstdio>
#include <cstring>
#include "platform/platform.h"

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

// Room for a directory and the engine's name.
constexpr size_t PATH_CAPACITY = 4096;

}  // namespace

int main(int argc, char** argv) {
    __builtin_cpu_init();
    const char* engine = __builtin_cpu_supports("popcnt") ? FAST_ENGINE : PORTABLE_ENGINE;
    char path[PATH_CAPACITY + 32];
    if (!program_directory(path, PATH_CAPACITY)) {
        std::fprintf(stderr, "quelt: cannot find its own directory\n");
        return 127;
    }
    std::strcat(path, engine);
    std::strcat(path, PROGRAM_SUFFIX);
    if (argc == 2 && !std::strcmp(argv[1], "--which")) {
        std::printf("%s\n", path);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf(USAGE, argc > 0 && argv[0] ? argv[0] : "quelt");
        return 0;
    }
    // The engine keeps the name it was started by, so that its messages name the program the
    // user ran. An interrupt that a GUI sends to the launcher is the engine's to ignore: where
    // the launcher waits for the engine, it must not end it either.
    ignore_interrupts();
    const int code = run_program(path, argv);
    if (code >= 0) return code;
    std::fprintf(stderr, "quelt: cannot run %s\n", path);
    return 127;
}
