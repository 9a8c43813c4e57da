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

Settings Opt;

namespace {

constexpr i64 DEFAULT_HASH_MB = 128;
constexpr i64 MAX_HASH_MB = 16384;  // 2^31 entries: the largest table
constexpr i64 MAX_MOVE_OVERHEAD_MS = 5000;

OptionError apply_hash(i64 n, const char*) {
    const u32 k = hash_exponent_for_megabytes(u64(n));
    return search_set_hash_exponent(k) == k ? OPTION_OK : OPTION_IN_PART;
}
OptionError apply_threads(i64 n, const char*) {
    search_set_threads(u32(n));
    return OPTION_OK;
}
OptionError apply_nothing(i64, const char*) { return OPTION_OK; }
OptionError apply_multipv(i64 n, const char*) {
    Opt.multipv = u32(n);
    return OPTION_OK;
}
OptionError apply_overhead(i64 n, const char*) {
    Opt.move_overhead_ms = u32(n);
    return OPTION_OK;
}
OptionError apply_syzygy_path(i64, const char* text) {
    const bool empty = !text || !*text || !std::strcmp(text, OPTION_EMPTY_PATH);
    search_set_tablebase_path(empty ? "" : text, empty ? 0 : std::strlen(text));
    return OPTION_OK;
}
OptionError apply_skill_level(i64 n, const char*) {
    Opt.skill_level = i32(n);
    return OPTION_OK;
}
OptionError apply_limit_strength(i64 n, const char*) {
    Opt.limit_strength = n != 0;
    return OPTION_OK;
}
OptionError apply_elo(i64 n, const char*) {
    Opt.elo = i32(n);
    return OPTION_OK;
}
OptionError apply_chess960(i64 n, const char*) {
    Opt.chess960 = n != 0;
    return OPTION_OK;
}
OptionError apply_show_wdl(i64 n, const char*) {
    relaxed_store(Opt.show_wdl, n != 0);  // the search thread reads it for every line
    return OPTION_OK;
}
OptionError apply_clear_hash(i64, const char*) {
    search_new_game();
    return OPTION_OK;
}

char Message[EGT_DIR_CAPACITY + 128];

// A coefficient file: read and checked whole before anything changes; empty for the built-in
// vector.
OptionError apply_coefficient_file(i64, const char* text) {
    if (!text || !*text || !std::strcmp(text, OPTION_EMPTY_PATH)) {
        search_set_coefficients(BuiltInCoefficientDelta);
        std::snprintf(Message, sizeof Message, "%s", TEXT_BUILT_IN_COEFFICIENTS);
        return OPTION_OK;
    }
    static i16 deltas[COEFFICIENT_COUNT];
    const CoefficientFileResult r = read_coefficient_file(text, deltas);
    coefficient_file_message(r, text, Message, sizeof Message);
    if (r.error != COEFF_FILE_OK) return OPTION_BAD_FILE;
    search_set_coefficients(deltas);
    return OPTION_OK;
}

// clang-format off
const EngineOption Table[] = {
    {OPTION_HASH,          OPTION_SPIN,   DEFAULT_HASH_MB, 1, MAX_HASH_MB,  false, true,  apply_hash},
    {OPTION_THREADS,       OPTION_SPIN,   1, 1, MAX_SEARCH_THREADS,         false, true,  apply_threads},
    {OPTION_PONDER,        OPTION_CHECK,  0, 0, 1,                          false, false, apply_nothing},
    {OPTION_MULTIPV,       OPTION_SPIN,   1, 1, MAX_MULTI_PV,               true,  false, apply_multipv},
    {OPTION_SYZYGY_PATH,   OPTION_PATH,   0, 0, 0,                          true,  true,  apply_syzygy_path},
    {OPTION_MOVE_OVERHEAD, OPTION_SPIN,   DEFAULT_MOVE_OVERHEAD_MS, 0, MAX_MOVE_OVERHEAD_MS, false, false,
     apply_overhead},
    {OPTION_CLEAR_HASH,    OPTION_BUTTON, 0, 0, 0,                          false, true,  apply_clear_hash},
    {OPTION_SKILL_LEVEL,   OPTION_SPIN, MAX_SKILL_LEVEL, 0, MAX_SKILL_LEVEL, true, false, apply_skill_level},
    {OPTION_LIMIT_STRENGTH, OPTION_CHECK, 0, 0, 1,                          true,  false, apply_limit_strength},
    {OPTION_ELO,           OPTION_SPIN,   DEFAULT_ELO, MIN_ELO, MAX_ELO,    true,  false, apply_elo},
    {OPTION_CHESS960,      OPTION_CHECK,  0, 0, 1,                          false, false, apply_chess960},
    {OPTION_SHOW_WDL,      OPTION_CHECK,  0, 0, 1,                          false, false, apply_show_wdl},
    {OPTION_COEFFICIENT_FILE, OPTION_FILE, 0, 0, 0,                         true,  true,  apply_coefficient_file},
};
// clang-format on
constexpr u32 TABLE_SIZE = sizeof Table / sizeof Table[0];

// The table of a build without the memory command starts after its Hash option.
constexpr u32 FIRST = MEMORY_COMMAND ? 0 : 1;

// Values of when_idle options that wait for the running search to end, by table index.
struct Deferred {
    bool waiting;
    bool has_value;
    char value[EGT_DIR_CAPACITY];
};
Deferred Waiting[TABLE_SIZE];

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
const EngineOption& option_at(u32 i) { return Table[FIRST + i]; }

const EngineOption* find_option(const char* name) {
    for (u32 i = 0; i < option_count(); ++i)
        if (same_text_nocase(option_at(i).name, name)) return &option_at(i);
    return nullptr;
}

void options_init() {
    Opt.multipv = 1;
    Opt.move_overhead_ms = u32(DEFAULT_MOVE_OVERHEAD_MS);
    Opt.skill_level = MAX_SKILL_LEVEL;
    Opt.limit_strength = false;
    Opt.elo = DEFAULT_ELO;
    Opt.chess960 = false;
    Opt.show_wdl = false;
}

i32 settings_elo() { return chosen_elo(Opt.limit_strength, Opt.elo, Opt.skill_level); }

OptionError set_option(const EngineOption& o, const char* value) {
    i64 n = 0;
    const OptionError e = check_value(o, value, n);
    if (e != OPTION_OK) return e;
    return o.apply(n, value);
}

OptionError set_option_when_idle(const EngineOption& o, const char* value) {
    if (!o.when_idle || !search_running()) return set_option(o, value);
    i64 n = 0;
    const OptionError e = check_value(o, value, n);
    if (e != OPTION_OK) return e;
    Deferred& d = Waiting[&o - Table];
    d.waiting = true;
    d.has_value = value != nullptr;
    const size_t len = value ? std::strlen(value) : 0;
    const size_t kept = len < sizeof d.value - 1 ? len : sizeof d.value - 1;
    if (value) std::memcpy(d.value, value, kept);
    d.value[kept] = '\0';
    return OPTION_DEFERRED;
}

void apply_deferred_options(void (*report)(const EngineOption& option, OptionError error)) {
    if (search_running()) return;
    for (u32 i = 0; i < TABLE_SIZE; ++i) {
        Deferred& d = Waiting[i];
        if (!d.waiting) continue;
        d.waiting = false;
        const OptionError e = set_option(Table[i], d.has_value ? d.value : nullptr);
        if (e != OPTION_OK && report) report(Table[i], e);
    }
}

const char* option_message() { return Message; }
