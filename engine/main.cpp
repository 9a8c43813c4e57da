// Program entry: command line, start-up, then the command loop of the protocol the interface
// speaks (its first command decides).
#include <cstring>
#include "engine/input.h"
#include "engine/xboard.h"
#include "engine/xboard_state.h"
#include "engine/startup.h"
#include "engine/uci.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

int main(int argc, char** argv) {
    if constexpr (DIAG_LOG) {
        for (int i = 0; i < argc; ++i)
            if (std::strncmp(argv[i], "nolog", 5) == 0) LogEnabled = false;
    }
    ignore_interrupts();
    startup(true);
    xboard_init();
    log_open();
    log_write(LOG_INIT_TIME, Xb.standard_move_time * 10);
    // The first command decides the protocol: "uci" chooses UCI for the rest of the run, any
    // other serves xboard as always. Blank lines and wake-ups before it decide nothing.
    static char chunk[INPUT_CAPACITY];
    InputEvent event = input_next(chunk);
    while (event == INPUT_WAKE || (event == INPUT_LINES && is_blank_text(chunk))) event = input_next(chunk);
    if ((event == INPUT_LINES || event == INPUT_LAST) && starts_with_word(chunk, "uci"))
        uci_loop(chunk, event);
    xboard_loop(chunk, event);
}
