// The search driver: root preparation, trusted start depth, the depth loop with aspiration
// windows, and the stop rule.
#include "search/think.h"
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/parallel.h"
#include "search/prune.h"
#include "search/search.h"
#include "search/tt.h"

namespace {

struct MoveText {
    char s[8];
};
MoveText text_of(Move m) {
    MoveText t;
    move_to_text(t.s, m.from, m.to, false, 0);
    return t;
}

void log_search_line(const char* head, const SearchLimits& lim, u32 start, TimeBudget tb,
                     i32 stop) {
    if (!(DIAG_LOG && LogEnabled)) return;
    const u32 now = clock_ms();
    log_write(LOG_SEARCH_CALL, head, lim.time_left * 10, i32(now - start),
              i32(long_timeout_load() - start), i32(relaxed_load(ShortTimeout) - start), tb.t_min,
              tb.t_max, stop);
}

bool legal_root_move(const Position& pos, Move m) {
    return (m.from != m.to) && is_listed_move(pos, m.from, m.to);
}

// Lowers the trusted start depth by 2 (while above 10) for every reply to the stored move
// that would repeat a game position.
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
        const i32 matches = history_matches(st, GAME_SLOT, clock, k, false) +
                            history_matches(st, GAME_SLOT, clock, k ^ SideKey, false);
        for (i32 j = 0; j < matches && start_depth > 10; ++j) start_depth -= 2;
    }
    unmake_move(pos, u);
    return start_depth;
}

void log_iteration(const SearchState& st, const SearchLimits& lim, i32 score, i32 spent,
                   i32 depth) {
    if (!(DIAG_LOG && LogEnabled)) return;
    if (lim.mode == 1) log_write("pondering,");
    if (score == -20000) log_write(LOG_MIN_SCORE, -20000, 20000);
    log_write(LOG_SUMMARY, score / 100.0, spent, depth, (unsigned long long)total_nodes());
    log_write(",%s", text_of(st.best[0]).s);
    if (st.best[1].from != st.best[1].to) log_write(",%s", text_of(st.best[1]).s);
    log_write("\n");
    if (lim.mode == 0 && stop_load(st)) log_write(LOG_TIMEOUT, u32(spent));
    if (spent > 10000) log_flush();
}

}  // namespace

SearchResult think(SearchState& st, const SearchLimits& lim) {
    Position& pos = st.pos;
    SearchResult res = {};
    register_master(&st);
    Root.mode = lim.mode;
    const i32 max_depth = lim.max_depth < 1 ? 1 : lim.max_depth > MAX_DEPTH ? MAX_DEPTH : lim.max_depth;

    // 1. A single legal reply is played at once.
    if (lim.mode == 0) {
        Move list[MAX_MOVES];
        if (generate_legal_moves(pos, list) == 1) {
            st.best[0] = res.move = list[0];
            st.best_promotion = 0;
            res.reply = Move{0, 0};
            return res;
        }
    }
    // 2. Preparation.
    clear_eval_cache();
    orient_pawn_table(pos);
    pos.pst_mid = i16(pst_sum_mid(pos));
    pos.pst_end = i16(pst_sum_end(pos));
    reset_node_counts();
    if (lim.mode == 0 && DIAG_LOG && LogEnabled) {
        char fen[128];
        print_fen(fen, pos);
        log_write("%s", fen);
    }
    const u32 start = clock_ms();
    relaxed_store(SearchStart, start);
    st.check_depth = 3;
    st.ply[0] = {};
    st.best[0] = st.best[1] = st.best[2] = st.best[3] = Move{0, 0};
    st.pv_len[0] = 0;
    Root.piece_count = popcount(occupancy(pos));
    Root.halfmove = pos.halfmove;
    if (Root.piece_count <= 5) {
        // Tablebase scores depend on the path.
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
                  r.upper < 19999 ? r.upper : 19999, text_of(r.move).s);
    }
    // 4. A trusted move that walks into a repetition is searched again.
    if (lim.mode == 0 && start_depth > 10 && r.lower > 20 && pos.halfmove >= 3) {
        start_depth = repetition_check(st, r.move, start_depth);
        if (start_depth != trusted_depth) trusted_depth = 100;
    }
    if (start_depth > max_depth) start_depth = trusted_depth = max_depth;
    // 5. Budget.
    TimeBudget tb{36000000, 36000000};
    if (lim.mode == 0) {
        tb = lim.fixed_time > 0 ? fixed_time_budget(lim.fixed_time)
                                : time_budget(lim.time_left, lim.moves_to_go, lim.increment,
                                              lim.standard_move_time, start_depth > 1);
        log_write(LOG_MOVES_REMAINING, lim.moves_to_go, tb.t_min, tb.t_max,
                  lim.standard_move_time * 10);
    }
    // 6. Depth loop.
    i32 prev = -20000, prev2 = -20000, score = -20000;
    Move iteration_move[MAX_DEPTH + 1] = {};
    Move good = {0, 0}, good_reply = {0, 0};
    u8 good_promotion = 0;
    i32 depth = start_depth;
    for (; depth <= max_depth && !stop_load(st); ++depth) {
        Root.iteration_depth = depth;
        const u32 long_timeout = start + u32(tb.t_max);
        long_timeout_store(long_timeout);
        deadline_store(long_timeout);
        const u32 now = clock_ms();
        const u32 short_timeout = now + u32(i32(long_timeout - now) / 2);
        relaxed_store(ShortTimeout, short_timeout);
        deadline_store(short_timeout);
        if (depth == trusted_depth) {
            // The table answers this iteration without a search.
            st.best[0] = r.move;
            st.best[1] = Move{8, 8};
            st.best_promotion = 0;
            st.pv[0][0] = r.move;
            st.pv_len[0] = 1;
            reset_node_counts();
            st.nodes = 1;
            score = r.lower;
            print_thinking(st, score);
        } else {
            i32 alpha = -20000, beta = 20000;
            const i32 w = (prev > -2500 && prev < 2500) ? aspiration_width(prev, depth) : 0;
            if (w) alpha = prev - w, beta = prev + w;
            for (;;) {
                log_search_line(" Calling", lim, start, tb, stop_load(st));
                score = search(st, depth, 0, alpha, beta, NODE_PV);
                log_search_line(" Returned from", lim, start, tb, stop_load(st));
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
                    good_promotion = st.best_promotion;
                }
                if (stopped || (alpha == -20000 && beta == 20000)) break;
                alpha = -20000, beta = 20000;
            }
        }
        // Iteration result: a stopped or failed iteration keeps the last good move and score.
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
            good_promotion = st.best_promotion;
        } else {
            score = prev;
            st.best[0] = good;
            st.best[1] = good_reply;
            st.best_promotion = good_promotion;
        }
        res.move = st.best[0];
        res.depth = depth;
        const i32 spent = i32(clock_ms() - start);
        log_iteration(st, lim, score, spent, depth);
        if (stop_load(st)) break;
        // Stop rule.
        if (lim.mode == 0) {
            const bool changed = depth > 1 && (iteration_move[depth - 1].from | iteration_move[depth - 1].to) &&
                                 !same_move(iteration_move[depth - 1], iteration_move[depth]);
            const i32 target =
                iteration_target(tb.t_min, score, prev2, depth, changed, Root.first_move_fraction);
            if (spent > target || spent > i32(tb.t_max * 0.8)) break;
        }
    }
    // A move is always returned: the first legal one if no iteration produced any.
    if (!legal_root_move(pos, res.move)) {
        Move list[MAX_MOVES];
        if (generate_legal_moves(pos, list)) {
            res.move = st.best[0] = list[0];
            st.best[1] = Move{0, 0};
            st.best_promotion = 0;
        }
    }
    res.promotion = st.best_promotion;
    res.reply = st.best[1];
    res.score = score;
    res.elapsed = i32(clock_ms() - start);
    return res;
}
