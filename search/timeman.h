// Time management: the budget of the engine's own move, the deadlines the node search polls,
// and the rule that ends the depth loop.
#pragma once
#include "platform/cpu.h"
#include "search/types.h"

struct TimeBudget {
    i32 t_min, t_max;  // ms: what the driver aims at, and what bounds everything
};

// Without a move-count control this many moves are assumed to remain in the game: the clock's
// share of one move, the standard move, and the increments a game's control counts.
constexpr i32 ASSUMED_MOVES = 45;
// The standard time of one move, which the budget of a move-count control keeps for each later
// move: what the clock holds beyond the caller's reserve, shared by the moves to go (by
// ASSUMED_MOVES when the control counts no moves). Clock and reserve in ms; never negative.
i32 standard_move_ms(i64 clock_left_ms, i32 moves_to_go, i32 reserve_ms);
// The reserve the standard move is taken beyond.
constexpr i32 STANDARD_MOVE_RESERVE_MS = 3000;

// Time kept back at every move for the move to reach the GUI's clock (UCI's "Move Overhead"):
// taken from the clock and from a fixed time per move before any budget.
constexpr i32 DEFAULT_MOVE_OVERHEAD_MS = 30;
constexpr i32 MAX_MOVE_OVERHEAD_MS = 5000;

// What the clock keeps back at every move for the delays between the engine's decision and the
// GUI's clock (scheduling on a busy machine, the pipes, an adapter in between): at least
// CLOCK_RESERVE_MS, and an eighth of the game's time control (the largest clock seen this game
// plus the increments of an assumed game), up to MAX_CLOCK_RESERVE_MS or half the largest
// clock. The short clocks of a long game keep the larger reserve their control earned, so that
// the clock never settles just above the reserve of a bullet game. (The budget lets an increment
// cover part of the reserve: time_budget.)
constexpr i32 CLOCK_RESERVE_MS = 300;
constexpr i32 MAX_CLOCK_RESERVE_MS = 1000;
i32 clock_reserve_ms(i32 time_left_ms, i32 increment_ms);
// A new game: the time control is learnt again.
void clock_new_game();

// Budget for the engine's own move. Clock (zero or negative when it is used up or unknown),
// increment and standard move time in ms; reserve from clock_reserve_ms; trusted: the driver
// starts from a trusted table entry and needs less. A clock without time left gives a budget at
// or below zero: the driver completes its shallow first iterations and moves.
TimeBudget time_budget(i32 time_left_ms, i32 moves_to_go, i32 increment_ms, i32 standard_move_ms,
                       i32 reserve_ms, bool trusted);
// Budget for a fixed time per move (ms; zero or negative: move at once): the search runs until
// the time is up.
TimeBudget fixed_time_budget(i32 ms);
// The time a fixed time per move searches: the time less the overhead, but at least half of it
// (a time at or below the overhead still searches); zero or negative: move at once.
i32 fixed_move_ms(i32 move_time_ms, i32 overhead_ms);
// The reserve is at least this many move overheads (a GUI slow to pass a move on is slow at every
// move; at the default overhead the reserve stays CLOCK_RESERVE_MS).
constexpr i32 RESERVE_OVERHEADS = 5;

// The clock of the engine's own move as the GUI reports it: the front ends pass its numbers as
// they came, and the rules here make a budget of them.
struct MoveClock {
    // The engine's clock (zero or negative when used up or unknown: the engine moves at once),
    // the increment and the standard time of one move of the control (ms; 0: taken from the
    // clock), and the moves to the next time control (0: none).
    i32 time_left_ms;
    i32 increment_ms;
    i32 standard_move_ms;
    i32 moves_to_go;
    // A fixed time for this move instead of the clock rules (zero or negative: move at once).
    bool fixed_time;
    i32 move_time_ms;
    // The move overhead (the search service fills it from the settings).
    i32 overhead_ms;
};
// The budget of a move on that clock (the reserve learnt from it too).
TimeBudget move_budget(const MoveClock& clock, bool trusted);
// Pondering and analysis have no time limit of their own; they are stopped from outside.
constexpr i32 UNLIMITED_MS = 36000000;

// Time target after an iteration, for the stop rule.
i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed,
                     double first_move_fraction);

// The clock of the running search, in absolute ms of clock_ms(). The driver sets it up; the
// front end stops a search by moving the deadline into the past; every search thread reads the
// deadline without locks (a stale read delays a stop by one poll at most).
// What the stop rule needs of the last completed iteration.
struct IterationSummary {
    i32 score, prev2, depth;
    bool best_changed;           // its best move differs from the iteration's before
    double first_move_fraction;  // share of the nodes spent on the first root move
};

struct SearchClock {
    u32 start;          // when the search began (thinking lines count from here)
    u32 deadline;       // the search stops when the clock passes it
    u32 long_timeout;   // the deadline once the first root move of the iteration has a result
    u32 short_timeout;  // the deadline as an iteration begins: halfway to the long timeout
    u32 budget_start;   // when the budget began to run: the command's arrival, or the ponder hit
    TimeBudget budget;
    u64 max_nodes;   // the search stops after about this many nodes; 0 for no limit
    bool pondering;  // the budget waits for a ponder hit
    bool started;    // the search has set up its clock
    bool fixed;      // a fixed time per move: no midpoint deadline, no early stop
    bool trusted;    // the search started from a trusted table entry
    bool fresh;      // a ponder hit set the budget from the clock of its moment
    bool hit;        // the ponder hit has come, at hit_at: the engine's own clock runs since
    u32 hit_at;
    bool has_last;  // an iteration has been completed
    IterationSummary last;
};
extern SearchClock Clock;

inline u32 deadline_load() { return relaxed_load(Clock.deadline); }
inline u32 search_start_ms() { return relaxed_load(Clock.start); }

// Before a search thread starts: whether its budget will wait for a ponder hit (which may come
// at any moment from now on, even before the search has set up its clock), when the command
// that asked for the search was read (the budget runs from then, so that a slow start costs
// the search and not the clock), and its node limit (0: none).
void clock_arm(bool pondering, u32 command_ms, u64 max_nodes);
// The search sets up its clock: its start, its budget (unless a ponder hit gave one already)
// and whether it is a fixed time per move. While pondering the budget does not run yet; after an
// early ponder hit it runs from the hit.
void clock_begin_search(u32 now, TimeBudget budget, bool fixed, bool trusted);
// A limit of nodes that may be lower than the one the search was armed with (a limited
// strength's budget): the lower of the two holds.
void clock_cap_nodes(u64 nodes);
// The node limit is reached (nodes: the count of every search thread).
inline bool clock_node_limit_reached(u64 nodes) {
    return Clock.max_nodes && nodes >= Clock.max_nodes;
}
// Above the check depth the nodes are counted at the limit, and an iteration may finish the
// subtrees below it; the losing side's checks and evasions can make one of them many times a
// limited strength's budget. At every node the search stops at this ceiling: twice the limit,
// or NODE_CEILING_FLOOR nodes where that is more (a small budget's iterations, a few
// milliseconds, still end).
constexpr u64 NODE_CEILING_FACTOR = 2;
constexpr u64 NODE_CEILING_FLOOR = 20000;
inline bool clock_node_ceiling_reached(u64 nodes) {
    const u64 ceiling = Clock.max_nodes * NODE_CEILING_FACTOR;
    return Clock.max_nodes &&
           nodes >= (ceiling > NODE_CEILING_FLOOR ? ceiling : NODE_CEILING_FLOOR);
}
// Whether the search has a node limit at all: counting the nodes of every thread reads a line
// each of them writes at every node, which a poll without a limit need not do.
inline bool clock_has_node_limit() { return Clock.max_nodes != 0; }
// The deadlines of a new iteration: the long timeout at the budget's end (unlimited while
// pondering), the first deadline halfway there from now.
void clock_begin_iteration(u32 now);
// The first root move of the iteration has a result: the iteration may run to the long timeout.
void clock_first_move_done();
// The opponent played the move that was pondered. The budget counts from when the ponder search was
// asked for, as if the engine had thought about its move from then on: the time spent pondering was
// the opponent's, and is already part of this move's thinking. fresh: the clock as it is now
// (xboard reports it with the opponent's move), else the ponder search's own. True when the budget
// is already used up by the rule that ends a search after an iteration: the search should stop now
// and play. From the hit on, the move takes at most PONDER_HIT_OWN_TIME times t_min of the
// engine's own clock.
bool clock_ponder_hit(const MoveClock* fresh);
// An iteration has ended: remembers it for the stop rule and tells whether the move's time is
// used up (never while the budget waits for a ponder hit). A fixed time per move is used up at
// its end; a clock's budget once the elapsed time passes the iteration's target
// (iteration_target) or four fifths of t_max.
bool clock_iteration_done(const IterationSummary& summary, u32 now);
// Ends the search at its next poll.
void clock_stop(u32 now);
// The budget in force (a ponder hit may replace the one the search began with).
TimeBudget clock_budget();
