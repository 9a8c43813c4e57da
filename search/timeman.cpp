// Time management: the budget of the engine's own move, the search's deadlines and the stop
// target.
#include "search/timeman.h"
#include "platform/platform.h"

SearchClock Clock = {};

namespace {

// Budgets stay within +-5e8 ms (almost six days), so the stop target (at most 3 x 1.3 times
// t_min) and every deadline difference fit in 32 bits whatever clock the interface reports.
constexpr double BUDGET_LIMIT = 5e8;
// Share of the time left that a move may count on, and how far beyond t_min a move may run.
constexpr double TIME_SHARE = 0.5882352941176471;  // 1 / 1.7
constexpr double MAX_FACTOR = 6.0;
// A move-count control divides at least this much (ms) among its moves.
constexpr double MIN_SHARED_CLOCK_MS = 20;
// A move-count control keeps for each later move of the control two thirds of a standard move:
// the standard move counted in centiseconds times 20/3.
constexpr double STANDARD_MOVE_CS_FACTOR = 6.666666666666666;
// A search that starts from a trusted table entry has its first iterations for free: it aims at
// this share of t_min.
constexpr double TRUSTED_SHARE = 0.7;

// The stop target (iteration_target): a mate score or a swing of the score between iterations
// (more than SCORE_SWING) triples t_min; a new best move at depth above CHANGE_DEPTH adds 30%.
constexpr i32 DECIDED_SCORE = 8000;
constexpr i32 SCORE_SWING = 110;
constexpr i32 CHANGE_DEPTH = 7;
constexpr double UNSETTLED_FACTOR = 3.0;
constexpr double CHANGED_FACTOR = 1.3;
// Then the share of the last root search's nodes that went to its first move scales the target:
// a move that took nearly all of them is clear (0.4 above 90%, 0.7 above 80%, 0.8 above 70%),
// a contested one gets more (1.3).
struct FirstMoveScale {
    double above, scale;
};
constexpr FirstMoveScale FIRST_MOVE_SCALES[] = {{0.9, 0.4}, {0.8, 0.7}, {0.7, 0.8}};
constexpr double CONTESTED_SCALE = 1.3;

i32 clamp_budget(double ms) {
    if (ms > BUDGET_LIMIT) return i32(BUDGET_LIMIT);
    if (ms < -BUDGET_LIMIT) return -i32(BUDGET_LIMIT);
    return i32(ms);
}

inline double trunc_double(double v) { return double(i64(v)); }

// The clock beyond the reserve the budget's share is taken from: the clock less CLOCK_RESERVE_MS,
// or half the clock when that is more (a short clock is shared, not all kept back).
double beyond_reserve(double clock_ms) {
    const double less = clock_ms - CLOCK_RESERVE_MS, half = clock_ms / 2;
    return less > half ? less : half;
}

// The reserve's share of the time control.
constexpr i32 RESERVE_SHARE_DIVISOR = 8;
// The largest clock seen since the game began (ms).
i32 LargestClock = 0;
// After a ponder hit the engine's own clock gives the move at most this many times t_min: the
// search has its result from the pondering already, and an iteration begun before the hit
// may not run on to t_max on the engine's clock.
constexpr double PONDER_HIT_OWN_TIME = 2.5;
// The stop rule's share of t_max: no iteration begins after this much of it has gone.
constexpr double MAX_TIME_SHARE_TO_ITERATE = 0.8;

// The deadlines are written by the driver at each iteration and by the front end at a ponder
// hit, both rarely: a spin lock keeps the two from mixing their values.
u32 DeadlineLock = 0;
void deadline_lock() {
    while (__atomic_test_and_set(&DeadlineLock, __ATOMIC_ACQUIRE)) cpu_pause();
}
void deadline_unlock() { __atomic_clear(&DeadlineLock, __ATOMIC_RELEASE); }

// Long timeout at the end of the budget, short timeout and deadline halfway there from now (a
// long timeout already past gives a short timeout in the past).
// A fixed time per move has no midpoint: it runs to its end.
void set_deadlines(u32 now) {
    const i32 limit = relaxed_load(Clock.pondering) ? UNLIMITED_MS : Clock.budget.t_max;
    u32 long_timeout = relaxed_load(Clock.budget_start) + u32(limit);
    if (Clock.hit && !Clock.fixed) {
        const double own = Clock.budget.t_min > 0 ? PONDER_HIT_OWN_TIME * Clock.budget.t_min : 0;
        const u32 cap = Clock.hit_at + u32(own);
        if (i32(cap - long_timeout) < 0) long_timeout = cap;
    }
    relaxed_store(Clock.long_timeout, long_timeout);
    relaxed_store(Clock.deadline, long_timeout);
    const u32 short_timeout = Clock.fixed ? long_timeout : now + u32(i32(long_timeout - now) / 2);
    relaxed_store(Clock.short_timeout, short_timeout);
    relaxed_store(Clock.deadline, short_timeout);
}

// The stop rule, with the lock held: the elapsed time against the last iteration's target.
bool time_used_up(u32 now) {
    const i32 spent = i32(now - relaxed_load(Clock.budget_start));
    const TimeBudget& b = Clock.budget;
    if (Clock.fixed) return spent >= b.t_max;
    if (b.t_max <= 0) return true;  // no time at all: the first iteration is the move
    const IterationSummary& s = Clock.last;
    const i32 target =
        iteration_target(b.t_min, s.score, s.prev2, s.depth, s.best_changed, s.first_move_fraction);
    return spent > target || spent > i32(b.t_max * MAX_TIME_SHARE_TO_ITERATE);
}

}  // namespace

i32 standard_move_ms(i64 clock_left_ms, i32 moves_to_go, i32 reserve_ms) {
    const i64 spare = clock_left_ms > reserve_ms ? clock_left_ms - reserve_ms : 0;
    const i64 share = spare / (moves_to_go > 0 ? moves_to_go : ASSUMED_MOVES);
    return i32(share < i64(BUDGET_LIMIT) ? share : i64(BUDGET_LIMIT));
}

i32 clock_reserve_ms(i32 time_left_ms, i32 increment_ms) {
    if (time_left_ms > LargestClock) LargestClock = time_left_ms;
    const i64 control =
        i64(LargestClock) + i64(ASSUMED_MOVES) * (increment_ms > 0 ? increment_ms : 0);
    // Above CLOCK_RESERVE_MS, never more than half of the most time the game has had: the
    // increments of a bullet game with a large increment would earn a reserve beyond its whole
    // clock.
    const i64 half = LargestClock / 2;
    const i64 most = half > MAX_CLOCK_RESERVE_MS ? MAX_CLOCK_RESERVE_MS : half;
    const i64 share = control / RESERVE_SHARE_DIVISOR;
    return i32(share < CLOCK_RESERVE_MS || most < CLOCK_RESERVE_MS ? CLOCK_RESERVE_MS
               : share > most                                      ? most
                                                                   : share);
}

void clock_new_game() { LargestClock = 0; }

TimeBudget time_budget(i32 time_left_ms, i32 moves_to_go, i32 increment_ms, i32 standard_move_ms,
                       i32 reserve_ms, bool trusted) {
    double t_min, t_max;
    const double left = double(time_left_ms), inc = double(increment_ms);
    if (moves_to_go <= 0) {
        const double base =
            trunc_double(beyond_reserve(left - inc) * TIME_SHARE / double(ASSUMED_MOVES));
        t_min = base + inc;
        t_max = trunc_double(base * MAX_FACTOR) + inc;
    } else {
        const double shared = left > MIN_SHARED_CLOCK_MS ? left : MIN_SHARED_CLOCK_MS;
        const double base = trunc_double(shared * TIME_SHARE / moves_to_go);
        // The time left less the reserve and two thirds of a standard move for each later move
        // of the control.
        const double standard_cs = double(standard_move_ms) / 10;
        const double reserve =
            beyond_reserve(left) - standard_cs * STANDARD_MOVE_CS_FACTOR * (moves_to_go - 1);
        t_max = trunc_double(base * MAX_FACTOR < reserve ? base * MAX_FACTOR : reserve);
        t_min = base;
    }
    if (trusted) t_min = trunc_double(t_min * TRUSTED_SHARE);
    // The increment refills the clock at every move. Of the reserve, the part the increment does
    // not cover is kept whole; the rest shrinks with a short clock to half of it. A small
    // increment so keeps almost the whole reserve, and the clock settles at the reserve plus
    // the increment, where a move spends about the increment; a large one lets a short clock be
    // spent (a 1 s clock with 1 s a move would otherwise keep everything back and reply at
    // depth 1).
    double reserve = reserve_ms > CLOCK_RESERVE_MS ? reserve_ms : CLOCK_RESERVE_MS;
    if (inc > 0) {
        const double uncovered = reserve - inc, half = trunc_double(left / 2);
        const double shrunk = half > uncovered ? half : uncovered;
        if (shrunk < reserve) reserve = shrunk > 0 ? shrunk : 0;
    }
    // Below the clock where a move spends about the increment (the reserve plus the increment)
    // the budget falls with the clock instead of dropping to nothing at the reserve: the
    // increment (without one, the clock's share of a move), scaled by how far the clock is from
    // there, and never more than half the clock. A 200 ms clock with 100 ms a move so searches
    // about 55 ms and gains on its clock; a clock without increment below the reserve still
    // gets its share (300 ms: a few ms), and only a clock of almost nothing moves at depth 1.
    const double settle = reserve + inc;
    const double scale = left >= settle ? 1 : left > 0 ? left / settle : 0;
    const double per_move = inc > 0 ? inc : left * TIME_SHARE / ASSUMED_MOVES;
    const double half_clock = trunc_double(left / 2);
    const double ramp = trunc_double(per_move * scale);
    const double spare = ramp < half_clock ? ramp : half_clock;
    const double kept = left - reserve;
    const double cap = kept > spare ? kept : spare;
    if (t_max > cap) t_max = cap;
    if (t_min > t_max) t_min = t_max;
    return {clamp_budget(t_min), clamp_budget(t_max)};
}

TimeBudget fixed_time_budget(i32 ms) { return {clamp_budget(ms), clamp_budget(ms)}; }

TimeBudget move_budget(const MoveClock& c, bool trusted) {
    const i32 overhead = c.overhead_ms > 0 ? c.overhead_ms : 0;
    if (c.fixed_time) return fixed_time_budget(fixed_move_ms(c.move_time_ms, overhead));
    const i32 left = clamp_budget(double(c.time_left_ms) - overhead);
    // The control's standard move (the front end's, from its time control), or the clock's own
    // share of the moves to go when that is larger: a short clock near the end of a control
    // keeps time for its later moves even when the standard move counted from the control is
    // small.
    const i32 own = standard_move_ms(i64(beyond_reserve(left)), c.moves_to_go, 0);
    const i32 standard = c.standard_move_ms > own ? c.standard_move_ms : own;
    // The reserve grows with the overhead: a GUI that is slow to pass a move on is slow at
    // every move.
    const i32 clock_reserve = clock_reserve_ms(left, c.increment_ms);
    const i32 lag_reserve = RESERVE_OVERHEADS * overhead;
    return time_budget(left, c.moves_to_go, c.increment_ms, standard,
                       clock_reserve > lag_reserve ? clock_reserve : lag_reserve, trusted);
}

i32 fixed_move_ms(i32 move_time_ms, i32 overhead_ms) {
    if (move_time_ms <= 0) return move_time_ms;
    const i32 less = move_time_ms - (overhead_ms > 0 ? overhead_ms : 0), half = move_time_ms / 2;
    return less > half ? less : half;
}

i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed, double f) {
    i32 target = t_min;
    const i32 a = score < 0 ? -score : score;
    const i32 swing = score - prev2 < 0 ? prev2 - score : score - prev2;
    if (a > DECIDED_SCORE)
        target = i32(t_min * UNSETTLED_FACTOR);
    else if (prev2 > MIN_SCORE && swing > SCORE_SWING)
        target = i32(t_min * UNSETTLED_FACTOR);
    else if (depth > CHANGE_DEPTH && best_changed)
        target = i32(t_min * CHANGED_FACTOR);
    double scale = CONTESTED_SCALE;
    for (const FirstMoveScale& s : FIRST_MOVE_SCALES)
        if (f > s.above) {
            scale = s.scale;
            break;
        }
    return i32(target * scale);
}

void clock_arm(bool pondering, u32 command_ms, u64 max_nodes) {
    deadline_lock();
    relaxed_store(Clock.pondering, pondering);
    relaxed_store(Clock.budget_start, command_ms ? command_ms : clock_ms());
    Clock.max_nodes = max_nodes;
    Clock.started = false;
    Clock.has_last = false;
    Clock.budget = {UNLIMITED_MS, UNLIMITED_MS};
    Clock.fixed = false;
    Clock.trusted = false;
    Clock.fresh = false;
    Clock.hit = false;
    deadline_unlock();
}

void clock_cap_nodes(u64 nodes) {
    if (nodes && (!Clock.max_nodes || nodes < Clock.max_nodes)) Clock.max_nodes = nodes;
}

void clock_begin_search(u32 now, TimeBudget budget, bool fixed, bool trusted) {
    deadline_lock();
    // The budget has run since the command was read (clock_arm). A ponder hit that came before
    // this, with the clock as it was then, has set the budget already.
    relaxed_store(Clock.start, now);
    if (!Clock.fresh) Clock.budget = budget;
    Clock.fixed = fixed;
    Clock.trusted = trusted;
    Clock.started = true;
    deadline_unlock();
}

void clock_begin_iteration(u32 now) {
    deadline_lock();
    set_deadlines(now);
    deadline_unlock();
}

void clock_first_move_done() {
    const u32 long_timeout = relaxed_load(Clock.long_timeout);
    if (i32(deadline_load() - long_timeout) < 0) relaxed_store(Clock.deadline, long_timeout);
}

bool clock_ponder_hit(const MoveClock* fresh) {
    deadline_lock();
    bool used_up = false;
    if (relaxed_load(Clock.pondering)) {
        relaxed_store(Clock.pondering, false);
        Clock.hit = true;
        Clock.hit_at = clock_ms();
        if (fresh) {
            Clock.budget = move_budget(*fresh, Clock.trusted);
            Clock.fixed = fresh->fixed_time;
            Clock.fresh = true;
        }
        if (Clock.started) {
            const u32 now = clock_ms();
            used_up = Clock.has_last && time_used_up(now);
            set_deadlines(now);
        }
    }
    deadline_unlock();
    return used_up;
}

bool clock_iteration_done(const IterationSummary& summary, u32 now) {
    deadline_lock();
    Clock.last = summary;
    Clock.has_last = true;
    const bool used_up = !relaxed_load(Clock.pondering) && time_used_up(now);
    deadline_unlock();
    return used_up;
}

void clock_stop(u32 now) {
    const u32 past = now - 100;
    relaxed_store(Clock.deadline, past);
    relaxed_store(Clock.long_timeout, past);
}

TimeBudget clock_budget() {
    deadline_lock();
    const TimeBudget b = Clock.budget;
    deadline_unlock();
    return b;
}
