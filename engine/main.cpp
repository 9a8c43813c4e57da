// Program entry: command line, start-up, then the xboard command loop.
#include <cstring>
#include "engine/game.h"
#include "platform/log.h"
#include "engine/startup.h"
#include "platform/texts.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if constexpr (DIAG_LOG) {
        for (int i = 0; i < argc; ++i)
            if (std::strncmp(argv[i], "nolog", 5) == 0) LogEnabled = false;
    }
    ignore_interrupts();
    startup(true);
    log_open();
    log_write(LOG_INIT_TIME, standard_move_time * 10);
    command_loop();
}
