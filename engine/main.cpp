// Program entry: command line, start-up, then the command loop of the protocol the interface
// speaks (its first command decides).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/input.h"
#include "engine/options.h"
#include "engine/startup.h"
#include "engine/text.h"
#include "engine/uci.h"
#include "engine/xboard.h"
#include "engine/xboard_state.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace {

constexpr char USAGE[] =
    "usage: %s [nolog | --help | --version]\n"
    "A chess engine for xboard/CECP and UCI interfaces: a GUI starts it and talks to it over\n"
    "standard input and output. The first command decides the protocol (\"uci\" for UCI, any\n"
    "other for xboard). nolog: the diagnostic build writes no log. See quelt(6).\n";

// The command line: --help and --version answer and end, "nolog..." switches the diagnostic
// log off, anything else is refused (exit 2) before the engine starts.
void read_arguments(int argc, char** argv) {
    const char* name = argc > 0 && argv[0] ? argv[0] : "quelt";
    if (argc > 0 && argv[0] && std::strncmp(argv[0], "nolog", 5) == 0) log_enable(false);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "nolog", 5) == 0) {
            log_enable(false);
        } else if (!std::strcmp(argv[i], "--help")) {
            std::printf(USAGE, name);
            std::exit(0);
        } else if (!std::strcmp(argv[i], "--version")) {
            std::printf(TEXT_VERSION, ENGINE_NAME);
            std::exit(0);
        } else {
            std::fprintf(stderr, USAGE, name);
            std::exit(2);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    read_arguments(argc, argv);
    ignore_interrupts();
    startup(true);
    options_init();
    xboard_init();
    log_write(LOG_INIT_TIME, Xb.standard_move_time * 10);
    // The first command decides the protocol: "uci" chooses UCI for the rest of the run, any
    // other serves xboard as always. Blank lines and wake-ups before it decide nothing.
    static char chunk[INPUT_CAPACITY];
    InputEvent event = input_next(chunk);
    while (event == INPUT_WAKE || (event == INPUT_LINES && is_blank_text(chunk)))
        event = input_next(chunk);
    if ((event == INPUT_LINES || event == INPUT_LAST) && starts_with_word(chunk, "uci"))
        uci_loop(chunk, event);
    xboard_loop(chunk, event);
}
