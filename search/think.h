// The search driver: iterative deepening with aspiration windows inside the time rules.
#pragma once
#include "search/state.h"

constexpr i32 MAX_DEPTH = 43;  // deepest iteration

// What the front end (or a tool) asks of one search.
struct SearchLimits {
    i32 mode;                // 0 the engine's own move, 1 pondering, 2 analysis
    i32 moves_to_go;         // moves to the next time control, 0 without a move-count control
    i32 time_left;           // the engine's clock, cs
    i32 increment;           // s per move
    i32 standard_move_time;  // cs
    i32 fixed_time;          // ms per move ("st"), 0 for none
    i32 max_depth;           // 1..MAX_DEPTH
};

struct SearchResult {
    Move move;          // best move (never empty when the root has a legal move)
    u8 promotion;       // its promotion selector
    Move reply;         // expected reply, or from == to when none
    i32 score;          // from the root's side to move
    i32 elapsed;        // ms
    i32 depth;          // last iteration
};

// Searches the root of state. The caller clears state.stop before the call (so a stop sent
// while the search starts is never lost) and may set it, or move the deadline, at any time.
SearchResult think(SearchState& state, const SearchLimits& limits);

// Time rules.
struct TimeBudget {
    i32 t_min, t_max;  // ms
};
// Budget for the engine's own move (mode 0). time_left in cs, increment in s, standard move
// time in cs; trusted = the driver started from a trusted table entry.
TimeBudget time_budget(i32 time_left, i32 moves_to_go, i32 inc_s, i32 std_cs, bool trusted);
// Budget for a fixed time per move (ms).
TimeBudget fixed_time_budget(i32 ms);
// Aspiration half-width around the previous score; 0 means the full window.
i32 aspiration_width(i32 prev, i32 depth);
// Time target after an iteration, for the stop rule.
i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed,
                     double fraction);
