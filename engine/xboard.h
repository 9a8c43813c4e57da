// The xboard front end: the game and settings its commands keep, the processing after each
// chunk of input (thinking, pondering, analysis, the engine's move) and its command loop.
#pragma once
#include "engine/game.h"
#include "engine/input.h"
#include "search/interface.h"

// Protocol numbers saturate here (about eleven days in centiseconds): every later computation
// with them (ms, products, budgets) stays inside 64-bit and the time rules clamp to 32 bits.
constexpr u32 PROTOCOL_NUMBER_MAX = 100000000;

struct XboardState {
    GameRecord game;
    bool force_mode;      // moves are recorded, the engine does not reply
    bool analyze_mode;
    bool move_requested;  // the engine is to move when the chunk is done
    bool first_move;      // the first engine move computes the standard move time
    bool ponder_allowed;
    bool position_valid;  // false after a refused setboard: no move until a valid position
    bool post;            // thinking lines are sent
    u32 my_clock;           // centiseconds
    u32 moves_to_go;
    u32 moves_per_control;
    u32 fixed_time;   // ms per move from "st", 0 for none
    u32 depth_limit;  // from "sd"
    u32 standard_move_time;  // centiseconds
    u32 last_clock;          // centiseconds: the largest clock seen
    u32 increment;           // seconds
    u32 move_parity;         // one move of the current move pair has been played
    u32 multipv;             // principal lines shown (the MultiPV option)
};
extern XboardState Xb;

void xboard_init();
// Serves the protocol, beginning with a chunk already read (and its event); never returns.
[[noreturn]] void xboard_loop(char* first_chunk, InputEvent first_event);

// ---- Searches (xboard_thinking.cpp) ----
// A thinking line as xboard reads it ("depth score centiseconds nodes line"), with its line end.
constexpr u32 THINKING_LINE_CAPACITY = MAX_PV * 8 + 64;
void xboard_thinking_text(const SearchInfo& info, char* out);
// What runs now: nothing, the engine's own move, pondering or analysis.
enum RunningSearch : i32 {
    SEARCH_NONE = -1,
    SEARCH_OWN_MOVE = MODE_OWN_MOVE,
    SEARCH_PONDER = MODE_PONDER,
    SEARCH_ANALYSIS = MODE_ANALYSIS
};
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
