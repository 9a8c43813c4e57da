// The engine's settings as both front ends offer them: UCI declares them as options, xboard as
// option features (those xboard has no command of its own for). One table, one place that checks
// and applies a value; the values live in Settings.
#pragma once
#include <cstddef>
#include "board/types.h"

enum OptionKind : u8 { OPTION_SPIN, OPTION_CHECK, OPTION_PATH, OPTION_BUTTON };

struct EngineOption {
    const char* name;
    OptionKind kind;
    i64 def, min, max;  // spin: the range; check: the default as 0 or 1
    bool in_xboard;     // offered as an xboard option feature (others have xboard commands)
    // Applies a value that passed the checks (spin and check values as numbers, a path as text);
    // false when it could be applied only in part (a hash size the memory did not allow).
    bool (*apply)(i64 number, const char* text);
};

// The front ends' settings that travel with every search request.
struct Settings {
    u32 multipv;
    u32 move_overhead_ms;  // UCI: time kept back for the GUI at every move
    // Strength: a skill level, or (taking precedence) an Elo when the strength is limited.
    i32 skill_level;
    bool limit_strength;
    i32 elo;
    bool chess960;  // UCI: positions are Chess960, castling is written king takes own rook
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

// Why a value was refused, for the front end to tell.
enum OptionError : u8 {
    OPTION_OK,
    OPTION_NO_NUMBER,
    OPTION_OUT_OF_RANGE,
    OPTION_NOT_BOOLEAN,
    OPTION_IN_PART  // applied as far as possible (the hash size in use is smaller)
};
// Checks the value (null for a button or a missing value) and applies it.
OptionError set_option(const EngineOption& option, const char* value);
