// The option table and the settings.
#include "engine/options.h"
#include <cstdio>
#include <cstring>
#include "engine/text.h"
#include "eval/params.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/interface.h"
#include "search/service.h"
#include "search/strength.h"
#include "tablebase/egt.h"

// Holds the option table and the settings it changes. A front end finds an option by name and
// hands it with the value text to set_option, which checks the text by the option's kind and then
// calls the row's apply function. Depending on the row, that stores into Opt, calls the search or
// does nothing. options_init has to run before Opt is read, because the zeros a static object
// starts with are not the defaults.
Settings Opt;

namespace {

constexpr i64 DEFAULT_HASH_MB = 128;
constexpr i64 MAX_HASH_MB = 16384;  // 2^31 entries: the largest table
OptionError of_change(SettingChange c) {
    return c == SETTING_IN_PART   ? OPTION_IN_PART
           : c == SETTING_WAITING ? OPTION_DEFERRED
                                  : OPTION_OK;
}
// The search's settings (the search service says when they take effect).
template <SearchSetting S>
OptionError change(i64 n, const char*) {
    return of_change(search_change(S, n));
}
OptionError change_syzygy_path(i64, const char* text) {
    const bool empty = !text || !*text || !std::strcmp(text, OPTION_EMPTY_PATH);
    return of_change(
        search_change(SETTING_TABLEBASE_PATH, 0, empty ? "" : text, empty ? 0 : std::strlen(text)));
}
// The front ends' own (at once).
OptionError apply_nothing(i64, const char*) { return OPTION_OK; }
OptionError apply_chess960(i64 n, const char*) {
    Opt.chess960 = n != 0;
    return OPTION_OK;
}
OptionError apply_show_wdl(i64 n, const char*) {
    relaxed_store(Opt.show_wdl, n != 0);  // the search thread reads it for every line
    return OPTION_OK;
}

char Message[EGT_DIR_CAPACITY + 128];

// A coefficient file: read and checked whole at once (the answer names a fault at once), before
// anything changes; empty for the built-in vector. The vector is a setting of the search.
OptionError apply_coefficient_file(i64, const char* text) {
    if (!text || !*text || !std::strcmp(text, OPTION_EMPTY_PATH)) {
        std::snprintf(Message, sizeof Message, "%s", TEXT_BUILT_IN_COEFFICIENTS);
        return of_change(search_change(SETTING_COEFFICIENTS, 0, BuiltInCoefficientDelta,
                                       sizeof BuiltInCoefficientDelta));
    }
    static i16 deltas[COEFFICIENT_COUNT];
    const CoefficientFileResult r = read_coefficient_file(text, deltas);
    coefficient_file_message(r, text, Message, sizeof Message);
    if (r.error != COEFF_FILE_OK) return OPTION_BAD_FILE;
    return of_change(search_change(SETTING_COEFFICIENTS, 0, deltas, sizeof deltas));
}

// clang-format off
const EngineOption Table[] = {
    {OPTION_HASH,           OPTION_SPIN,   DEFAULT_HASH_MB, 1, MAX_HASH_MB,    false, change<SETTING_HASH_MB>},
    {OPTION_THREADS,        OPTION_SPIN,   1, 1, MAX_SEARCH_THREADS,           false, change<SETTING_THREADS>},
    {OPTION_PONDER,         OPTION_CHECK,  0, 0, 1,                            false, apply_nothing},
    {OPTION_MULTIPV,        OPTION_SPIN,   1, 1, MAX_MULTI_PV,                 true,  change<SETTING_MULTIPV>},
    {OPTION_SYZYGY_PATH,    OPTION_PATH,   0, 0, 0,                            true,  change_syzygy_path},
    {OPTION_MOVE_OVERHEAD,  OPTION_SPIN,   DEFAULT_MOVE_OVERHEAD_MS, 0, MAX_MOVE_OVERHEAD_MS, false,
     change<SETTING_MOVE_OVERHEAD>},
    {OPTION_CLEAR_HASH,     OPTION_BUTTON, 0, 0, 0,                            false, change<SETTING_CLEAR_HASH>},
    {OPTION_SKILL_LEVEL,    OPTION_SPIN,   MAX_SKILL_LEVEL, 0, MAX_SKILL_LEVEL, true, change<SETTING_SKILL_LEVEL>},
    {OPTION_LIMIT_STRENGTH, OPTION_CHECK,  0, 0, 1,                            true,  change<SETTING_LIMIT_STRENGTH>},
    {OPTION_ELO,            OPTION_SPIN,   DEFAULT_ELO, MIN_ELO, MAX_ELO,      true,  change<SETTING_ELO>},
    {OPTION_CHESS960,       OPTION_CHECK,  0, 0, 1,                            false, apply_chess960},
    {OPTION_SHOW_WDL,       OPTION_CHECK,  0, 0, 1,                            false, apply_show_wdl},
    {OPTION_COEFFICIENT_FILE, OPTION_FILE, 0, 0, 0,                            true,  apply_coefficient_file},
};
// clang-format on
constexpr u32 TABLE_SIZE = sizeof Table / sizeof Table[0];

// The table of a build without the memory command starts after its Hash option.
constexpr u32 FIRST = MEMORY_COMMAND ? 0 : 1;

// The value checked: the number of a spin or check option in n.
OptionError check_value(const EngineOption& o, const char* value, i64& n) {
    n = 0;
    switch (o.kind) {
    case OPTION_SPIN:
        if (!value || !parse_number(value, n)) return OPTION_NO_NUMBER;
        if (n < o.min || n > o.max) return OPTION_OUT_OF_RANGE;
        break;
    case OPTION_CHECK:  // UCI writes true and false, xboard 1 and 0
        if (value && (same_text_nocase(value, "true") || !std::strcmp(value, "1")))
            n = 1;
        else if (!value || (!same_text_nocase(value, "false") && std::strcmp(value, "0")))
            return OPTION_NOT_BOOLEAN;
        break;
    case OPTION_PATH:
    case OPTION_FILE:
    case OPTION_BUTTON: break;
    }
    return OPTION_OK;
}

}  // namespace

u32 option_count() { return TABLE_SIZE - FIRST; }
// The index is not checked and must be below option_count(). Without the memory command, index 0
// is the table's second row.
const EngineOption& option_at(u32 i) { return Table[FIRST + i]; }

const EngineOption* find_option(const char* name) {
    for (u32 i = 0; i < option_count(); ++i)
        if (same_text_nocase(option_at(i).name, name)) return &option_at(i);
    return nullptr;
}

void options_init() {
    Opt.chess960 = false;
    Opt.show_wdl = false;
}

OptionError set_option(const EngineOption& o, const char* value) {
    i64 n = 0;
    const OptionError e = check_value(o, value, n);
    if (e != OPTION_OK) return e;
    return o.apply(n, value);
}

const char* option_message() { return Message; }
