// The engine's settings as both front ends offer them: UCI declares them as options, xboard as
// option features (those xboard has no command of its own for). One table, one place that checks
// and applies a value; the values live in Settings.
#pragma once
#include <cstddef>
#include "board/types.h"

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
    // A change replaces what a running search uses (threads, the table, the tablebases): it
    // waits until no search runs (set_option_when_idle).
    bool when_idle;
    // Applies a value that passed the checks (spin and check values as numbers, a path as
    // text): OPTION_OK, OPTION_IN_PART (a hash size the memory did not allow) or OPTION_BAD_FILE
    // (a file that was refused, option_message says why; nothing changed).
    OptionError (*apply)(i64 number, const char* text);
};

// Time kept back at every move for the move to reach the GUI's clock (UCI: the default of
// "Move Overhead"; xboard: taken from a fixed time per move).
constexpr i64 DEFAULT_MOVE_OVERHEAD_MS = 30;

// The front ends' settings that travel with every search request.
struct Settings {
    u32 multipv;
    u32 move_overhead_ms;  // UCI: time kept back for the GUI at every move
    // Strength: a skill level, or (taking precedence) an Elo when the strength is limited.
    i32 skill_level;
    bool limit_strength;
    i32 elo;
    bool chess960;  // UCI: positions are Chess960, castling is written king takes own rook
    bool show_wdl;  // UCI: lines with a score carry its win/draw/loss chances
};
extern Settings Opt;

// Options of this build, in the order they are declared.
u32 option_count();
const EngineOption& option_at(u32 i);
// The option of that name (names compare without regard to case); null when there is none.
const EngineOption* find_option(const char* name);
// The settings' defaults.
void options_init();
// The strength the settings ask for, as the search takes it (search/strength.h).
i32 settings_elo();

// Why the last file was refused (or what was loaded), for the front end to tell.
const char* option_message();
// Checks the value (null for a button or a missing value) and applies it.
OptionError set_option(const EngineOption& option, const char* value);
// The same, except that while a search runs a valid value of a when_idle option is kept
// (the last of each option wins) until apply_deferred_options: a GUI that changes the threads
// during a ponder or infinite search expects that search to go on until it says stop.
OptionError set_option_when_idle(const EngineOption& option, const char* value);
// Applies what waited, when no search runs (none: nothing happens); each value that could not be
// applied in full is reported (report may be null).
void apply_deferred_options(void (*report)(const EngineOption& option, OptionError error));
