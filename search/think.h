// Iterative deepening with aspiration windows, and the time budget of a search.
#pragma once
#include "search/state.h"

struct TimeBudget {
    i32 t_min, t_max;  // ms
};
// Budget for the engine's own move (mode 0). time_left in cs, increment in s, standard move
// time in cs; trusted = the driver started from a trusted table entry.
TimeBudget time_budget(i32 time_left, i32 moves_to_go, i32 inc_s, i32 std_cs,
                       bool trusted);
// Aspiration half-width around the previous score; 0 means the full window.
i32 aspiration_width(i32 prev, i32 depth);
// Time target after an iteration, for the stop rule.
i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed, double fraction);

// Searches the root of state; returns the score, the move in best_move, the ms used and the
// last depth. moves_to_go and time_left (cs) come from the front end; mode 0 own move,
// 1 pondering, 2 analysis.
i32 think(SearchState& state, Move& best_move, i32& elapsed, i32& depth_out, i32 moves_to_go,
          i32 time_left, i32 mode);
// Maximum depth of the depth loop (the bench and the tool lower it).
extern i32 MaxDepth;
