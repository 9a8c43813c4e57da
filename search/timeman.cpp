// Time management: the budget of the engine's own move, aspiration widths and the stop target.
#include "search/think.h"

namespace {

// Budgets stay within +-5e8 ms (almost six days), so the stop target (at most 3 x 1.3 times
// t_min) and every deadline difference fit in 32 bits whatever clock the interface reports.
constexpr double BUDGET_LIMIT = 5e8;

i32 clamp_budget(double ms) {
    if (ms > BUDGET_LIMIT) return i32(BUDGET_LIMIT);
    if (ms < -BUDGET_LIMIT) return -i32(BUDGET_LIMIT);
    return i32(ms);
}

inline double trunc_double(double v) { return double(i64(v)); }

}  // namespace

TimeBudget time_budget(i32 time_left, i32 moves_to_go, i32 inc_s, i32 std_cs, bool trusted) {
    double t_min, t_max;
    const double inc_ms = double(inc_s) * 1000;
    if (moves_to_go <= 0) {
        // 45 moves are assumed to remain.
        const double base = trunc_double(((double(time_left) - double(inc_s) * 100) * 10 - 300) *
                                         0.5882352941176471 / 45);
        t_min = base + inc_ms;
        t_max = trunc_double(base * 6.0) + inc_ms;
    } else {
        const double ms = double(time_left) * 10;
        const double base = trunc_double((ms > 20 ? ms : 20) * 0.5882352941176471 / moves_to_go);
        // The time left less a 300 ms reserve and two thirds of a standard move for each later
        // move of the control.
        const double reserve = (ms - 300) - double(std_cs) * 6.666666666666666 * (moves_to_go - 1);
        t_max = trunc_double(base * 6.0 < reserve ? base * 6.0 : reserve);
        t_min = base;
    }
    if (trusted) t_min = trunc_double(t_min * 0.7);
    const double cap = (double(time_left) - 30) * 10;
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
    if (a >= 2500) return 0;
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
    else if (prev2 > -20000 && swing > 110) target = i32(t_min * 3.0);
    else if (depth > 7 && best_changed) target = i32(t_min * 1.3);
    const double scale = f > 0.9 ? 0.4 : f > 0.8 ? 0.7 : f > 0.7 ? 0.8 : 1.3;
    return i32(target * scale);
}
