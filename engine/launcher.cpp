// The launcher "quelt": runs quelt-popcnt where the processor has the population-count
// instruction and quelt-std elsewhere (or where quelt-popcnt is missing), from the launcher's
// own directory, in its own place (run_program): standard input and output, the arguments and
// the exit code are the engine's own, so that a GUI cannot tell the two apart. "--which" prints
// the engine it would run, "--help" the usage of both.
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
    "else (or when quelt-popcnt is missing) quelt-std, with the same arguments; --which prints\n"
    "the engine it would run.\n"
    "See %s.\n";
// Exit code when no engine can be started (a shell's "command not found").
constexpr int EXIT_NO_ENGINE = 127;

// Room for a directory and the engine's name.
constexpr size_t PATH_CAPACITY = 4096;
constexpr size_t NAME_CAPACITY = 32;

// Why no engine runs, where both the user and the GUI see it: on standard error for a person at
// a console, and on standard output, which is all a GUI reads. The protocol is not known yet (the
// GUI's first command went to no engine), so the line is given in both: xboard shows
// "tellusererror" in a dialog, a UCI GUI shows "info string" lines; each ignores the other's.
int no_engine(const char* reason) {
    std::fprintf(stderr, "quelt: %s\n", reason);
    std::printf("tellusererror quelt: %s\ninfo string quelt: %s\n", reason, reason);
    std::fflush(stdout);
    return EXIT_NO_ENGINE;
}

}  // namespace

int main(int argc, char** argv) {
    __builtin_cpu_init();
    // The engines to try, in order: the fast one first where this processor can run it.
    const bool fast = __builtin_cpu_supports("popcnt");
    const char* engines[2] = {fast ? FAST_ENGINE : PORTABLE_ENGINE,
                              fast ? PORTABLE_ENGINE : nullptr};
    char dir[PATH_CAPACITY];
    if (!program_directory(dir, PATH_CAPACITY)) return no_engine("cannot find its own directory");
    char paths[2][PATH_CAPACITY + NAME_CAPACITY];
    int count = 0;
    for (const char* e : engines)
        if (e) std::snprintf(paths[count++], sizeof paths[0], "%s%s%s", dir, e, PROGRAM_SUFFIX);
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::printf(USAGE, argc > 0 && argv[0] ? argv[0] : "quelt", USER_MANUAL);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--which")) {
        for (int i = 0; i < count; ++i) {
            if (!file_readable(paths[i])) continue;
            std::printf("%s\n", paths[i]);
            return 0;
        }
    } else {
        // The engine keeps the name it was started by, so that its messages name the program
        // the user ran. An interrupt that a GUI sends to the launcher is the engine's to ignore:
        // where the launcher waits for the engine, it must not end it either.
        ignore_interrupts();
        for (int i = 0; i < count; ++i) {
            const int code = run_program(paths[i], argv);
            if (code >= 0) return code;
        }
    }
    char reason[2 * NAME_CAPACITY + PATH_CAPACITY + 64];
    if (count == 2)
        std::snprintf(reason, sizeof reason, "cannot run %s%s or %s%s in %s", engines[0],
                      PROGRAM_SUFFIX, engines[1], PROGRAM_SUFFIX, dir);
    else
        std::snprintf(reason, sizeof reason, "cannot run %s%s in %s", engines[0], PROGRAM_SUFFIX,
                      dir);
    return no_engine(reason);
}
