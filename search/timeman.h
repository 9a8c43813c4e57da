// Time management: the budget of the engine's own move, the deadlines the node search polls,
// the aspiration widths and the rule that ends the depth loop.
#pragma once
#include "platform/cpu.h"
#include "search/types.h"

struct TimeBudget {
    i32 t_min, t_max;  // ms: what the driver aims at, and what bounds everything
};

// Budget for the engine's own move. Clock, increment and standard move time in ms; trusted: the
// driver starts from a trusted table entry and needs less.
TimeBudget time_budget(i32 time_left_ms, i32 moves_to_go, i32 increment_ms, i32 standard_move_ms,
                       bool trusted);
// Budget for a fixed time per move (ms).
TimeBudget fixed_time_budget(i32 ms);
// Pondering and analysis have no time limit of their own; they are stopped from outside.
constexpr i32 UNLIMITED_MS = 36000000;

// Previous scores of this magnitude or more are searched with the full window.
constexpr i32 ASPIRATION_LIMIT = 2500;
// Aspiration half-width around the previous score; 0 means the full window.
i32 aspiration_width(i32 prev, i32 depth);
// Time target after an iteration, for the stop rule.
i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed,
                     double first_move_fraction);

// The clock of the running search, in absolute ms of clock_ms(). The driver sets it up; the
// front end stops a search by moving the deadline into the past; every search thread reads the
// deadline without locks (a stale read delays a stop by one poll at most).
struct SearchClock {
    u32 start;          // when the search began (thinking lines count from here)
    u32 deadline;       // the search stops when the clock passes it
    u32 long_timeout;   // the deadline once the first root move of the iteration has a result
    u32 short_timeout;  // the deadline as an iteration begins: halfway to the long timeout
    u32 budget_start;   // when the budget began to run: the start, or the ponder hit
    TimeBudget budget;
    bool pondering;     // the budget waits for a ponder hit
    bool hit_early;     // the ponder hit came before the search had set up its clock
    bool started;       // the search has set up its clock
};
extern SearchClock Clock;

inline u32 deadline_load() { return relaxed_load(Clock.deadline); }
inline u32 search_start_ms() { return relaxed_load(Clock.start); }

// Before a search thread starts: whether its budget will wait for a ponder hit (which may come
// at any moment from now on, even before the search has set up its clock).
void clock_arm(bool pondering);
// The search sets up its clock: its start and budget. While pondering the budget does not run
// yet; after an early ponder hit it runs from the hit.
void clock_begin_search(u32 now, TimeBudget budget);
// The deadlines of a new iteration: the long timeout at the budget's end (unlimited while
// pondering), the first deadline halfway there from now.
void clock_begin_iteration(u32 now);
// The first root move of the iteration has a result: the iteration may run to the long timeout.
void clock_first_move_done();
// The budget starts now: the opponent played the move that was pondered.
void clock_ponder_hit(u32 now);
// Ends the search at its next poll.
void clock_stop(u32 now);
// Time since the budget began (ms), and whether it waits for a ponder hit.
i32 clock_budget_elapsed(u32 now, bool& pondering);
