// The search as front ends drive it: one search at a time, on a thread of its own, so that the
// front end goes on reading commands; and the settings that need no search running (threads,
// hash size, a new game). Front ends never write the search's state directly.
#pragma once
#include "search/interface.h"

struct SearchRequest {
    Position root;
    // Keys of the positions of the game up to the root, oldest first, in history_key form
    // (the side to move removed): the search treats those repeated within the halfmove
    // window as draws.
    const u64* game_keys;
    u32 game_key_count;
    SearchLimits limits;
    SearchReporter reporter;  // copied: the request may go once the search has started
};

// Start-up: the locks and split points of the parallel search.
void search_init();

// Starts a search (ending a running one first, its result unused). The engine's own moves age
// the transposition table by one generation.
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
// Waits until the search has ended and its thread is gone (its result stays readable).
void search_wait();
// Stops the running search and waits for it.
void search_abort();
// The process is about to end: the tables' background preparation stops and its thread is
// joined. A running search is left to end with the process (quit answers at once).
void search_shutdown();

// A search thread exists (started and not yet waited for), and in which mode it runs.
bool search_running();
SearchMode search_mode();
// The running search has its result (the thread is ending or gone).
bool search_finished();
// The running search has been told to stop and nothing holds its result back: it ends within
// moments, so waiting for it is safe (a search that holds its result for a stop is not).
bool search_ending();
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
// Registers the tablebases of a directory list (the text up to len; empty: none), ending any
// search first.
void search_set_tablebase_path(const char* path, size_t len);
// Puts a coefficient vector in use (CoefficientDelta order), ending any search first; every
// table derived from it is rebuilt and the search tables are emptied.
void search_set_coefficients(const i16* deltas);
// Threads that search: 1 to this many (each a bit of the thread masks, with room to spare).
constexpr u32 MAX_SEARCH_THREADS = 63;
// Threads that search (at least 1); ends any search first.
void search_set_threads(u32 n);
u32 search_threads();
// Size of the transposition table as 2^k entries of 8 bytes; ends any search first. Returns the
// exponent in use (a smaller one when the memory cannot be had).
u32 search_set_hash_exponent(u32 k);

// The keys of the game that occur twice within the last `halfmove` plies (the newest first),
// at most `capacity` of them.
u32 repeated_positions(const u64* keys, u32 count, u32 halfmove, u64* out, u32 capacity);
