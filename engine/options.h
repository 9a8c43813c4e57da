// The engine's settings as both front ends offer them: UCI declares them as options, xboard as
// option features (those xboard has no command of its own for). One table, one place that checks
// and applies a value; the values live in Settings.
#pragma once
#include <cstddef>
#include "board/types.h"
#include "search/service.h"

// A path names a directory (xboard lets the user pick one), a file one file.
enum OptionKind : u8 { OPTION_SPIN, OPTION_CHECK, OPTION_PATH, OPTION_FILE, OPTION_BUTTON };

// Why a value was refused, for the front end to tell.
enum OptionError : u8 {
    OPTION_OK,
    OPTION_NO_NUMBER,
    OPTION_OUT_OF_RANGE,
    OPTION_NOT_BOOLEAN,
    OPTION_IN_PART,   // applied as far as possible (the hash size in use is smaller)
    OPTION_DEFERRED,  // a valid value that waits until the running search has ended
    OPTION_BAD_FILE   // a file that cannot be used: the setting stays as it was
};

struct EngineOption {
    const char* name;
    OptionKind kind;
    i64 def, min, max;  // spin: the range; check: the default as 0 or 1
    bool in_xboard;     // offered as an xboard option feature (others have xboard commands)
    // Applies a value that passed the checks (spin and check values as numbers, a path as
    // text): OPTION_OK, OPTION_IN_PART (a hash size the memory did not allow), OPTION_DEFERRED
    // (a setting of the search that waits for the running search to end, search/service.h) or
    // OPTION_BAD_FILE (a file that was refused, option_message says why; nothing changed). The
    // front ends' own settings take effect at once.
    OptionError (*apply)(i64 number, const char* text);
};

// The front ends' own settings: how they read and write the protocol.
struct Settings {
    bool chess960;  // UCI: positions are Chess960, castling is written king takes own rook
    bool show_wdl;  // UCI: lines with a score carry its win/draw/loss chances
};
extern Settings Opt;

// Options of this build, in the order they are declared.
u32 option_count();
const EngineOption& option_at(u32 i);
// The option of that name (names compare without regard to case); null when there is none.
const EngineOption* find_option(const char* name);
// The front ends' settings' defaults.
void options_init();

// Why the last file was refused (or what was loaded), for the front end to tell.
const char* option_message();
// Checks the value (null for a button or a missing value) and applies it.
OptionError set_option(const EngineOption& option, const char* value);
