// Searches started by the front end: the engine's own move, pondering and analysis all run on
// one search thread while the command loop goes on reading. The loop starts, stops and
// completes them here.
#pragma once
#include <cstddef>
#include "board/types.h"

// What runs now: none, the engine's own move, pondering or analysis.
enum RunningSearch : i32 { SEARCH_NONE = -1, SEARCH_OWN_MOVE = 0, SEARCH_PONDER = 1, SEARCH_ANALYSIS = 2 };
RunningSearch running_search();

// After the commands of a chunk: restarts analysis, starts the engine's move, or nothing.
void end_of_chunk();
// The command loop was woken: completes a search that has ended (the engine's move is sent).
void complete_finished_search();
// "?": the engine's own search stops at once and its best move so far is played.
void move_now();
// Waits for the engine's own search to end and plays its move (commands that must come after
// the move, such as "ping", wait here).
void finish_own_move();
// Ends any running search and waits for it; the engine's own move, if it was searching one,
// is not played ("new", "force", "result").
void abandon_search();
// Ends a running pondering or analysis search and waits for it.
void stop_background_search();
// Clears the transposition table, pawn hash, killers and history (new game or position).
void clear_search_tables();
void set_cores(u32 n);
void set_hash_exponent(u32 exponent);
// Registers the tables at the path (len characters) unless tables are already registered.
void register_tablebases(const char* path, size_t len, const char* type_text);
// Number of registered tablebases.
int tablebase_count();
// Start-up: the tables of the default directory, else those named by the environment.
void register_startup_tablebases();
// The game's repeated positions, as the search receives them: writes them into the key
// history of the game record from slot 99 downwards and returns how many.
u32 list_repetitions();
