// The search driver: root preparation, trusted start depth, the depth loop with aspiration
// windows, and the time rules.
#include "search/think.h"
#include <cstdio>
#include "board/fen.h"
#include "board/bitops.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/attacks.h"
#include "board/geometry.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/texts.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/tt.h"

i32 MaxDepth = 43;

TimeBudget time_budget(i32 time_left, i32 moves_to_go, i32 inc_s, i32 std_cs,
                       bool trusted) {
    double t_min, t_max;
    if (moves_to_go <= 0) {
        const double base = double(i64((double(time_left - inc_s * 100) * 10 - 300) *
                                       0.5882352941176471 / 45));
        t_min = base + inc_s * 1000;
        t_max = double(i64(base * 6.0)) + inc_s * 1000;
    } else {
        const double ms = double(time_left) * 10;
        const double base = double(i64((ms > 20 ? ms : 20) * 0.5882352941176471 / moves_to_go));
        const double reserve = (ms - 300) - std_cs * 6.666666666666666 * (moves_to_go - 1);
        t_max = double(i64(base * 6.0 < reserve ? base * 6.0 : reserve));
        t_min = base;
    }
    if (trusted) t_min = double(i64(t_min * 0.7));
    const double cap = double(time_left - 30) * 10;
    if (t_max > cap) t_max = cap;
    if (t_min > t_max) t_min = t_max;
    return {i32(t_min), i32(t_max)};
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

namespace {

void log_search_line(const char* head, i32 time_left, u32 start, i32 t_min, i32 t_max, i32 stop) {
    if (!(DIAG_LOG && LogEnabled)) return;
    const u32 now = clock_ms();
    log_write(LOG_SEARCH_CALL, head, time_left * 10, i32(now - start), i32(LongTimeout - start),
              i32(ShortTimeout - start), t_min, t_max, stop);
}

bool legal_root_move(const Position& pos, Move m) {
    return (m.from != m.to) && is_listed_move(pos, m.from, m.to);
}

// Lowers the trusted start depth for every reply that would repeat a game position.
i32 repetition_check(SearchState& st, Move stored, i32 start_depth) {
    Position& pos = st.pos;
    MoveUndo u;
    u.promotion = 0;
    make_move(pos, stored.from, stored.to, u);
    Move replies[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, replies);
    const i32 clock = pos.halfmove;
    for (u32 i = 0; i < n; ++i) {
        MoveUndo r;
        r.promotion = 0;
        make_move(pos, replies[i].from, replies[i].to, r);
        const u64 k = history_key(pos.key, pos.side);
        unmake_move(pos, r);
        for (i32 s = 99, count = 0; s >= 0 && st.key_history[s] && count < clock; --s, ++count)
            if ((st.key_history[s] == k || st.key_history[s] == (k ^ SideKey)) && start_depth > 10)
                start_depth -= 2;
    }
    unmake_move(pos, u);
    return start_depth;
}

}  // namespace

i32 think(SearchState& st, Move& best_move, i32& elapsed, i32& depth_out, i32 moves_to_go,
          i32 time_left, i32 mode) {
    Position& pos = st.pos;
    SearchMode = mode;
    // 1. A single legal reply is played at once.
    if (mode == 0) {
        Move list[MAX_MOVES];
        if (generate_legal_moves(pos, list) == 1) {
            best_move = list[0];
            st.best[0] = list[0];
            BestRootPromotion = 0;
            elapsed = 0;
            depth_out = 0;
            return 0;
        }
    }
    // 2. Preparation.
    clear_eval_cache();
    orient_pawn_table(pos);
    pos.pst_mid = i16(pst_sum_mid(pos));
    pos.pst_end = i16(pst_sum_end(pos));
    NodeCount = 0;
    if (mode == 0 && DIAG_LOG && LogEnabled) {
        char fen[128];
        print_fen(fen, pos);
        log_write("%s", fen);
    }
    const u32 start = clock_ms();
    SearchStart = start;
    stop_store(st, 0);
    st.ply[0] = {};
    st.best[0] = st.best[1] = st.best[2] = st.best[3] = Move{0, 0};
    if (popcount(occupancy(pos)) <= 5) {
        tt_clear();
        clear_pawn_hash();
    }
    // 3. Start depth from a trusted table entry.
    i32 start_depth = 1, trusted_depth = 100;
    TTResult r;
    r.depth = 0;
    r.move = Move{0, 0};
    const bool hit = tt_probe_key(pos.key, 0, r, 0);
    if (hit && r.lower == r.upper && legal_root_move(pos, r.move) && r.depth >= 9 &&
        (r.lower < 9988 && r.lower > -9988)) {
        start_depth = trusted_depth = r.depth;
    } else if (DIAG_LOG && LogEnabled) {
        log_write(LOG_TT_MISS, r.depth, r.lower > -19999 ? r.lower : -19999,
                  r.upper < 19999 ? r.upper : 19999, 'a' + (r.move.from >> 3), '1' + (r.move.from & 7),
                  'a' + (r.move.to >> 3), '1' + (r.move.to & 7));
    }
    // 4. A trusted move that walks into a repetition is searched again.
    if (mode == 0 && start_depth > 10 && r.lower > 20 && pos.halfmove >= 3) {
        start_depth = repetition_check(st, r.move, start_depth);
        if (start_depth != trusted_depth) trusted_depth = 100;
    }
    if (start_depth > MaxDepth) start_depth = trusted_depth = MaxDepth;
    // 5. Budget.
    TimeBudget tb{36000000, 36000000};
    if (mode == 0) {
        tb = time_budget(time_left, moves_to_go, i32(increment), i32(standard_move_time), start_depth > 1);
        log_write(LOG_MOVES_REMAINING, moves_to_go, tb.t_min, tb.t_max, standard_move_time * 10);
    }
    // 6. Depth loop.
    i32 prev = -20000, prev2 = -20000, score = -20000;
    Move iteration_move[44] = {};
    Move good = {0, 0}, good_reply = {0, 0};
    i32 depth = start_depth;
    for (; depth <= MaxDepth && !stop_load(st); ++depth) {
        IterationDepth = depth;
        LongTimeout = start + u32(tb.t_max);
        deadline_store(LongTimeout);
        const u32 now = clock_ms();
        ShortTimeout = now + u32(i32(LongTimeout - now) / 2);
        deadline_store(ShortTimeout);
        if (depth == trusted_depth) {
            st.best[0] = r.move;
            st.best[1] = Move{8, 8};
            NodeCount = 1;
            score = r.lower;
            print_thinking(st, score);
        } else {
            i32 alpha = -20000, beta = 20000;
            const i32 w = (prev > -2500 && prev < 2500) ? aspiration_width(prev, depth) : 0;
            if (w) alpha = prev - w, beta = prev + w;
            for (;;) {
                log_search_line(" Calling", time_left, start, tb.t_min, tb.t_max, stop_load(st));
                score = search(st, depth, 0, alpha, beta, NODE_PV);
                log_search_line(" Returned from", time_left, start, tb.t_min, tb.t_max, stop_load(st));
                const bool stopped = stop_load(st) != 0;
                if ((score <= -20000 || score >= 20000) && !stopped) {
                    tt_clear();
                    clear_pawn_hash();
                    log_write(LOG_BAD_SCORE);
                }
                if (score <= alpha) {
                    if (!stopped) log_write(LOG_ASP_LOW, depth, alpha, beta, score);
                    st.best[0] = Move{0, 0};
                    if (stopped || (alpha == -20000 && beta == 20000)) break;
                    alpha = -20000, beta = 20000;
                    continue;
                }
                if (score < beta) break;
                if (legal_root_move(pos, st.best[0])) {
                    if (score < 10100 && score > -10100) {
                        log_write(LOG_ASP_HIGH_GOOD, depth, alpha, beta, score);
                        prev = score;
                    } else {
                        log_write(LOG_ASP_HIGH_BAD, depth, alpha, beta, score);
                    }
                    good = st.best[0];
                    good_reply = st.best[1];
                }
                if (stopped || (alpha == -20000 && beta == 20000)) break;
                alpha = -20000, beta = 20000;
            }
        }
        // Iteration result.
        iteration_move[depth] = st.best[0];
        if (legal_root_move(pos, st.best[0])) {
            if (score < 13100 && score > -13100) {
                prev2 = prev;
                prev = score;
            } else {
                score = prev;
            }
            good = st.best[0];
            good_reply = st.best[1];
        } else {
            score = prev;
            st.best[0] = good;
            st.best[1] = good_reply;
        }
        best_move = st.best[0];
        depth_out = depth;
        const i32 spent = i32(clock_ms() - start);
        if (DIAG_LOG && LogEnabled) {
            if (mode == 1) log_write("pondering,");
            if (score == -20000) log_write(LOG_MIN_SCORE, -20000, 20000);
            log_write(LOG_SUMMARY, score / 100.0, spent, depth,
                      (unsigned long long)NodeCount.load());
            log_write(",%c%c%c%c", 'a' + (st.best[0].from >> 3), '1' + (st.best[0].from & 7),
                      'a' + (st.best[0].to >> 3), '1' + (st.best[0].to & 7));
            if (st.best[1].from != st.best[1].to)
                log_write(",%c%c%c%c", 'a' + (st.best[1].from >> 3), '1' + (st.best[1].from & 7),
                          'a' + (st.best[1].to >> 3), '1' + (st.best[1].to & 7));
            log_write("\n");
            if (mode == 0 && stop_load(st)) log_write(LOG_TIMEOUT, u32(spent));
            if (spent > 10000) log_flush();
        }
        if (stop_load(st)) break;
        // Stop rule.
        if (mode == 0) {
            const bool changed = depth > 1 && (iteration_move[depth - 1].from | iteration_move[depth - 1].to) &&
                                 !same_move(iteration_move[depth - 1], iteration_move[depth]);
            const i32 target = iteration_target(tb.t_min, score, prev2, depth, changed, FirstMoveFraction);
            if (spent > target || spent > i32(tb.t_max * 0.8)) break;
        }
    }
    // A move is always returned: the first legal one if no iteration produced any.
    if (!legal_root_move(pos, best_move)) {
        Move list[MAX_MOVES];
        if (generate_legal_moves(pos, list)) best_move = st.best[0] = list[0];
    }
    elapsed = i32(clock_ms() - start);
    return score;
}
