// The search as front ends drive it: one search at a time, on a thread of its own, so that the
// front end goes on reading commands; the settings every search uses (threads, hash size,
// tablebases, lines, strength, move overhead) and when a change of them takes effect; a new
// game. Front ends never write the search's state directly.
#pragma once
#include "eval/trace.h"
#include "search/interface.h"

struct SearchRequest {
    Position root;
    // Keys of the positions of the game up to the root, oldest first, in history_key form
    // (the side to move removed): the search treats those repeated within the halfmove
    // window as draws.
    const u64* game_keys;
    u32 game_key_count;
    // What the GUI asked of this search. The settings fill in the rest when it starts: the
    // lines (multipv), the strength (strength_elo) and the clock's move overhead.
    SearchLimits limits;
    SearchReporter reporter;  // copied: the request may go once the search has started
};

// Start-up: the locks and split points of the parallel search.
void search_init();

// Starts a search (ending a running one first, its result unused; the settings that waited
// take effect). The engine's own moves age the transposition table by one generation.
void search_start(const SearchRequest& request);
// Asks the running search to stop; its result follows as soon as it has ended.
void search_stop();
// The move the search pondered on was played: the search goes on as the engine's own move, its
// budget counted from when the ponder search was asked for (the pondering was part of this
// move's thinking, on the opponent's time). fresh: the engine's clock now, when the front end
// knows it (null: the clock the ponder search was given). A search that has pondered longer
// than the move's budget allows stops at once and plays. Nothing happens unless a search waits
// for a ponder hit.
void search_ponder_hit(const MoveClock* fresh);
// A search of the engine's own move runs and waits for a ponder hit.
bool search_awaits_ponder_hit();
// Waits until the search has ended and its thread is gone (its result stays readable); the
// settings that waited take effect.
void search_wait();
// Stops the running search and waits for it (as search_wait).
void search_abort();
// The process is about to end: the tables' background preparation stops and its thread is
// joined. A running search is left to end with the process (quit answers at once).
void search_shutdown();

// A search thread exists (started and not yet waited for), and in which mode it runs.
bool search_running();
SearchMode search_mode();
const SearchResult& search_result();

// A new game or position: ends any search; the tables, killers and history forget the old one.
// What cannot be cleared at once (a whole table, a fresh one after start-up or a resize) is
// prepared in the background while searches use its prepared part: no command waits for it.
void search_new_game();
// Empty tables without starting their preparation (start-up, which must be quick).
void search_clear_tables();
// Waits until the tables are wholly prepared, when no search runs (the GUI asks whether the
// engine is ready; tools that need the whole table).
void search_prepare();
// Threads that search: 1 to this many (each a bit of the thread masks, with room to spare).
constexpr u32 MAX_SEARCH_THREADS = 63;
u32 search_threads();

// ---- Settings ----
// Every setting a search uses is changed through search_change, by both front ends (UCI's
// setoption; xboard's cores, memory, egtpath and option) and by the tools. One rule for all of
// them and both protocols:
// - With no search running, a change takes effect at once.
// - A change that arrives while a search runs never stops, restarts or alters that search: it
//   waits (the last value of each setting wins) and takes effect the moment the search ends,
//   when its thread is reaped (search_settle, or any call that waits for the search): before
//   the next search starts, and before the answer to a readiness question (isready, ping) asked
//   after the search has sent its move or was told to stop.
// - A search that is meant to go on (a ponder search, go infinite, an analysis) answers a
//   readiness question at once and keeps running: GUIs send those while such searches run and
//   expect them undisturbed, and UCI GUIs that change a setting during analysis say "stop" and
//   "go" again themselves.
// - xboard's analysis follows the GUI by being restarted after every chunk of commands (a move,
//   a position, a setting alike), which ends the running analysis: a setting sent during it so
//   shows in the restarted analysis at once, as xboard users expect from their settings dialog.
//   xboard's own move is never abandoned for a setting: the command waits for the move.
enum SearchSetting : u8 {
    SETTING_THREADS,         // threads that search, 1..MAX_SEARCH_THREADS
    SETTING_HASH_MB,         // transposition table size in MB (the largest power of two within)
    SETTING_TABLEBASE_PATH,  // tablebase directory list (text; empty: none)
    SETTING_CLEAR_HASH,      // the tables forget all they hold (no value)
    SETTING_MULTIPV,         // principal lines to report, 1..MAX_MULTI_PV
    SETTING_SKILL_LEVEL,     // 0..MAX_SKILL_LEVEL (search/strength.h)
    SETTING_LIMIT_STRENGTH,  // 0 or 1: the Elo below takes precedence over the skill level
    SETTING_ELO,             // MIN_ELO..MAX_ELO
    SETTING_MOVE_OVERHEAD,   // ms the clock keeps back at every move for the GUI (timeman.h)
    // The evaluation's coefficient vector (data: COEFFICIENT_COUNT deltas in CoefficientDelta
    // order); every table derived from it is rebuilt and the search tables are emptied.
    SETTING_COEFFICIENTS,
    SEARCH_SETTING_COUNT
};
enum SettingChange : u8 {
    SETTING_APPLIED,
    SETTING_IN_PART,  // applied as far as possible (a smaller hash table: the memory allowed no
                      // more)
    SETTING_WAITING   // waits for the running search to end
};
// Changes a setting: number for the numeric ones; data and its size in bytes for the others (the
// tablebase path's text, the coefficient vector).
SettingChange search_change(SearchSetting setting, i64 number, const void* data = nullptr,
                            size_t size = 0);
// What search_settle did.
constexpr u32 SETTLE_REAPED = 1;        // a search that was over has been waited for
constexpr u32 SETTLE_HASH_IN_PART = 2;  // a hash size that waited could be had only in part
// The one reap of a search's thread: a search that is over (it has its result, or it was told
// to stop and nothing holds its result back) is waited for, and the settings that waited take
// effect. A search still running is left alone. Returns SETTLE_ flags; SETTLE_HASH_IN_PART
// also reports a shortfall of a waiting hash size applied by an earlier wait.
u32 search_settle();

// The evaluation term by term of a position, as a search from it evaluates (the pawn table
// turned for its kings first): the same whatever was searched before. False, and nothing done,
// while a search runs (the tables it reads may not change under it).
bool search_evaluation_trace(const Position& pos, EvalTrace& trace);

// A depth, node or mate limit as a GUI gives it: a number, or none.
struct AskedLimit {
    bool given;
    i64 value;
};
// Which asked limits were not taken as they stand (bits, 1 << LIMIT_...).
enum LimitKind : u32 { LIMIT_DEPTH, LIMIT_NODES, LIMIT_MATE };
// The search's depth, node and mate limits from what was asked. A limit below 1 cannot be met
// as it stands: it asks for as little search as there is, a search of one ply (the shallowest
// that gives a searched move). A depth or mate beyond the deepest iteration is cut to it.
// Returns the limits changed, for the front end to say what it took them to mean.
u32 search_fit_limits(SearchLimits& limits, AskedLimit depth, AskedLimit nodes, AskedLimit mate);

// The keys of the game that occur twice within the last `halfmove` plies (the newest first),
// at most `capacity` of them.
u32 repeated_positions(const u64* keys, u32 count, u32 halfmove, u64* out, u32 capacity);
