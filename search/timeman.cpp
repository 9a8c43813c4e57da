// Time management: the budget of the engine's own move, the search's deadlines, aspiration
// widths and the stop target.
#include "search/timeman.h"
#include "platform/platform.h"

SearchClock Clock = {};

namespace {

// Budgets stay within +-5e8 ms (almost six days), so the stop target (at most 3 x 1.3 times
// t_min) and every deadline difference fit in 32 bits whatever clock the interface reports.
constexpr double BUDGET_LIMIT = 5e8;
// Without a move-count control this many moves are assumed to remain.
constexpr double ASSUMED_MOVES = 45;
// Share of the time left that a move may count on, and how far beyond t_min a move may run.
constexpr double TIME_SHARE = 0.5882352941176471;  // 1 / 1.7
constexpr double MAX_FACTOR = 6.0;

i32 clamp_budget(double ms) {
    if (ms > BUDGET_LIMIT) return i32(BUDGET_LIMIT);
    if (ms < -BUDGET_LIMIT) return -i32(BUDGET_LIMIT);
    return i32(ms);
}

inline double trunc_double(double v) { return double(i64(v)); }

// The reserve's share of the time control, and the moves of a game whose increments the control
// counts.
constexpr i32 RESERVE_SHARE_DIVISOR = 8;
constexpr i64 CONTROL_MOVES = 45;
// The largest clock seen since the game began (ms).
i32 LargestClock = 0;

// The deadlines are written by the driver at each iteration and by the front end at a ponder
// hit, both rarely: a spin lock keeps the two from mixing their values.
u32 DeadlineLock = 0;
void deadline_lock() {
    while (__atomic_test_and_set(&DeadlineLock, __ATOMIC_ACQUIRE)) cpu_pause();
}
void deadline_unlock() { __atomic_clear(&DeadlineLock, __ATOMIC_RELEASE); }

// Long timeout at the end of the budget, short timeout and deadline halfway there from now (a
// long timeout already past gives a short timeout in the past).
void set_deadlines(u32 now) {
    const i32 limit = relaxed_load(Clock.pondering) ? UNLIMITED_MS : Clock.budget.t_max;
    const u32 long_timeout = relaxed_load(Clock.budget_start) + u32(limit);
    relaxed_store(Clock.long_timeout, long_timeout);
    relaxed_store(Clock.deadline, long_timeout);
    const u32 short_timeout = now + u32(i32(long_timeout - now) / 2);
    relaxed_store(Clock.short_timeout, short_timeout);
    relaxed_store(Clock.deadline, short_timeout);
}

}  // namespace

i32 standard_move_ms(i64 clock_left_ms, i32 moves_to_go, i32 reserve_ms, i32 assumed_moves) {
    const i64 spare = clock_left_ms > reserve_ms ? clock_left_ms - reserve_ms : 0;
    const i64 share = spare / (moves_to_go > 0 ? moves_to_go : assumed_moves > 0 ? assumed_moves : 1);
    return i32(share < i64(BUDGET_LIMIT) ? share : i64(BUDGET_LIMIT));
}

i32 clock_reserve_ms(i32 time_left_ms, i32 increment_ms) {
    if (time_left_ms > LargestClock) LargestClock = time_left_ms;
    const i64 control = i64(LargestClock) + CONTROL_MOVES * (increment_ms > 0 ? increment_ms : 0);
    const i64 share = control / RESERVE_SHARE_DIVISOR;
    return i32(share < CLOCK_RESERVE_MS ? CLOCK_RESERVE_MS
                                        : share > MAX_CLOCK_RESERVE_MS ? MAX_CLOCK_RESERVE_MS : share);
}

void clock_new_game() { LargestClock = 0; }

TimeBudget time_budget(i32 time_left_ms, i32 moves_to_go, i32 increment_ms, i32 standard_move_ms,
                       i32 reserve_ms, bool trusted) {
    double t_min, t_max;
    const double left = double(time_left_ms), inc = double(increment_ms);
    if (moves_to_go <= 0) {
        const double base = trunc_double((left - inc - CLOCK_RESERVE_MS) * TIME_SHARE / ASSUMED_MOVES);
        t_min = base + inc;
        t_max = trunc_double(base * MAX_FACTOR) + inc;
    } else {
        const double base = trunc_double((left > 20 ? left : 20) * TIME_SHARE / moves_to_go);
        // The time left less the reserve and two thirds of a standard move for each later move
        // of the control (the standard move counted in centiseconds times 20/3).
        const double standard_cs = double(standard_move_ms) / 10;
        const double reserve =
            (left - CLOCK_RESERVE_MS) - standard_cs * 6.666666666666666 * (moves_to_go - 1);
        t_max = trunc_double(base * MAX_FACTOR < reserve ? base * MAX_FACTOR : reserve);
        t_min = base;
    }
    if (trusted) t_min = trunc_double(t_min * 0.7);
    const double cap = left - (reserve_ms > CLOCK_RESERVE_MS ? reserve_ms : CLOCK_RESERVE_MS);
    if (t_max > cap) t_max = cap;
    if (t_min > t_max) t_min = t_max;
    return {clamp_budget(t_min), clamp_budget(t_max)};
}

TimeBudget fixed_time_budget(i32 ms) {
    // A small margin for the answer to reach the interface in time.
    const i32 t = ms > 100 ? ms - 50 : ms / 2 + 1;
    return {clamp_budget(t), clamp_budget(t)};
}

i32 aspiration_width(i32 prev, i32 depth) {
    const i32 a = prev < 0 ? -prev : prev;
    if (a >= ASPIRATION_LIMIT) return 0;
    i32 w = depth < 9 ? 620 - 60 * depth : 80;
    if (a > 500) w += (a - 500) / 4;
    if (depth > 9) w -= 4 * (depth - 9 < 5 ? depth - 9 : 5);
    return w;
}

i32 iteration_target(i32 t_min, i32 score, i32 prev2, i32 depth, bool best_changed, double f) {
    i32 target = t_min;
    const i32 a = score < 0 ? -score : score;
    const i32 swing = score - prev2 < 0 ? prev2 - score : score - prev2;
    if (a > 8000) target = i32(t_min * 3.0);
    else if (prev2 > MIN_SCORE && swing > 110) target = i32(t_min * 3.0);
    else if (depth > 7 && best_changed) target = i32(t_min * 1.3);
    const double scale = f > 0.9 ? 0.4 : f > 0.8 ? 0.7 : f > 0.7 ? 0.8 : 1.3;
    return i32(target * scale);
}

void clock_arm(bool pondering, u32 command_ms, u64 max_nodes) {
    deadline_lock();
    relaxed_store(Clock.pondering, pondering);
    relaxed_store(Clock.budget_start, command_ms ? command_ms : clock_ms());
    Clock.max_nodes = max_nodes;
    Clock.started = false;
    deadline_unlock();
}

void clock_begin_search(u32 now, TimeBudget budget) {
    deadline_lock();
    // The budget has run since the command was read (clock_arm), or since a ponder hit that
    // came before this; while pondering it waits for the hit.
    relaxed_store(Clock.start, now);
    Clock.budget = budget;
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

void clock_ponder_hit(u32 hit_ms) {
    deadline_lock();
    if (relaxed_load(Clock.pondering)) {
        relaxed_store(Clock.budget_start, hit_ms);
        relaxed_store(Clock.pondering, false);
        if (Clock.started) set_deadlines(clock_ms());
    }
    deadline_unlock();
}

void clock_stop(u32 now) {
    const u32 past = now - 100;
    relaxed_store(Clock.deadline, past);
    relaxed_store(Clock.long_timeout, past);
}

i32 clock_budget_elapsed(u32 now, bool& pondering) {
    deadline_lock();
    pondering = relaxed_load(Clock.pondering);
    const i32 elapsed = i32(now - relaxed_load(Clock.budget_start));
    deadline_unlock();
    return elapsed;
}
