// The search driver: root preparation, trusted start depth, the depth loop with aspiration
// windows (once per principal line when several are wanted), and the stop rule.
#include "search/think.h"
#include <cstring>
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
#include "search/report.h"
#include "search/root.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tablebase/egt.h"

namespace {

// A table entry is trusted as the start of the depth loop when it is exact, at least this deep,
// and its score is no mate nearer than this (such a line is better searched again).
constexpr i32 TRUSTED_MIN_DEPTH = 9;
constexpr i32 TRUSTED_SCORE_LIMIT = 9988;
// A fail high with a score beyond this (a stopped search's) does not become the previous score.
constexpr i32 FAIL_HIGH_SCORE_LIMIT = 10100;
// A completed iteration with a score beyond this keeps the previous iteration's score.
constexpr i32 ITERATION_SCORE_LIMIT = 13100;
// After a search this long the diagnostic log is pushed to its file.
constexpr i32 LONG_SEARCH_MS = 10000;
// The search of a single legal reply: deep enough for a score and the reply it expects.
constexpr i32 SINGLE_REPLY_DEPTH = 2;

// Aspiration half-widths (aspiration_width): wide at shallow depths (WIDTH_AT_0 less
// WIDTH_STEP a ply below WIDTH_DEPTH), then WIDTH_DEEP narrowing by WIDTH_NARROWING a ply for
// up to WIDTH_NARROWING_PLIES more plies; a score beyond WIDE_SCORE widens by a quarter of the
// excess.
constexpr i32 WIDTH_AT_0 = 620;
constexpr i32 WIDTH_STEP = 60;
constexpr i32 WIDTH_DEPTH = 9;
constexpr i32 WIDTH_DEEP = 80;
constexpr i32 WIDTH_NARROWING = 4;
constexpr i32 WIDTH_NARROWING_PLIES = 5;
constexpr i32 WIDE_SCORE = 500;
constexpr i32 WIDE_SCORE_DIVISOR = 4;

inline bool within(i32 score, i32 limit) { return score < limit && score > -limit; }

// The stop gate (think_stop_now): armed while the first iteration runs, holding a stop that came
// meanwhile, or open once that iteration has ended. The front end's thread and the search's
// change it, each by one atomic step.
enum StopGate : i32 { GATE_ARMED, GATE_HOLDING, GATE_OPEN };
i32 Gate = GATE_OPEN;

// The first iteration has ended: stops act at once from now on. Returns whether one waited.
bool open_stop_gate() {
    return __atomic_exchange_n(&Gate, GATE_OPEN, __ATOMIC_SEQ_CST) == GATE_HOLDING;
}

struct MoveText {
    char s[8];
};
MoveText text_of(Move m) {
    MoveText t;
    move_to_text(t.s, m.from, m.to, false, 0);
    return t;
}

bool legal_root_move(const Position& pos, Move m) {
    return is_move(m) && is_listed_move(pos, m.from, m.to);
}

// A principal line and its score.
struct Line {
    Move move;
    u8 promotion;
    Move reply;
    i32 score;
    i32 prev;  // score of the previous iteration: the centre of the aspiration window
    u32 pv_len;
    Move pv[MAX_PV];
};

// What the depth loop keeps between iterations.
struct Driver {
    SearchState& st;
    const SearchLimits& lim;
    u32 start = 0;
    i32 max_depth = MAX_DEPTH;
    i32 start_depth = 1, trusted_depth = 100;  // trusted_depth 100: no trusted entry
    TTResult stored = {};                      // the root's table entry
    // Of the best line: the last two completed scores, and this one.
    i32 prev = MIN_SCORE, prev2 = MIN_SCORE, score = MIN_SCORE;
    i32 depth_done = 0;  // last iteration run
    Move iteration_move[MAX_DEPTH + 1] = {};
    Line good = {};  // the last good best line: a stopped or failed iteration falls back to it
    u32 lines = 1;   // principal lines searched (at most the legal root moves)
    u32 shown = 1;   // of them, the lines the front end shows
    Line line[MAX_MULTI_PV] = {};
    // A limited strength chooses its move among the lines of the last iteration that ended.
    StrengthProfile strength = {};
    u32 complete_lines = 0;
    Line complete[MAX_MULTI_PV] = {};
};

void log_search_line(const Driver& d, const char* head) {
    if (!(DIAG_LOG && log_enabled())) return;
    const u32 now = clock_ms();
    const TimeBudget tb = clock_budget();
    log_write(LOG_SEARCH_CALL, head, d.lim.clock.time_left_ms, i32(now - d.start),
              i32(relaxed_load(Clock.long_timeout) - d.start),
              i32(relaxed_load(Clock.short_timeout) - d.start), tb.t_min, tb.t_max,
              stop_load(d.st));
}

void log_iteration(const Driver& d, i32 spent, i32 depth) {
    if (!(DIAG_LOG && log_enabled())) return;
    const SearchState& st = d.st;
    if (d.lim.mode == MODE_PONDER) log_write("pondering,");
    if (d.score == MIN_SCORE) log_write(LOG_MIN_SCORE, MIN_SCORE, MAX_SCORE);
    log_write(LOG_SUMMARY, d.score / 100.0, spent, depth, (unsigned long long)total_nodes());
    log_write(",%s", text_of(st.root_move).s);
    if (is_move(st.root_reply)) log_write(",%s", text_of(st.root_reply).s);
    log_write("\n");
    if (d.lim.mode == MODE_OWN_MOVE && stop_load(st)) log_write(LOG_TIMEOUT, u32(spent));
    if (spent > LONG_SEARCH_MS) log_flush();
}

// The root's current best line, from the best-move slots and the principal variation.
void take_line(const SearchState& st, Line& l) {
    l.move = st.root_move;
    l.promotion = st.root_promotion;
    l.reply = st.root_reply;
    if (st.pv_len[0] > 0 && same_move(pv_move(st.pv[0][0]), st.root_move)) {
        l.pv_len = st.pv_len[0];
        std::memcpy(l.pv, st.pv[0], l.pv_len * sizeof(Move));
    } else {
        l.pv_len = 0;
        l.pv[l.pv_len++] = pv_entry_of(st.pos, st.root_move, st.root_promotion);
        if (is_move(st.root_reply)) {
            Position after = st.pos;
            MoveUndo u;
            u.promotion = st.root_promotion;
            make_move(after, st.root_move.from, st.root_move.to, u);
            l.pv[l.pv_len++] = pv_entry_of(after, st.root_reply, 0);
        }
    }
}

void restore_line(SearchState& st, const Line& l) {
    st.root_move = l.move;
    st.root_reply = l.reply;
    st.root_promotion = l.promotion;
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

// Step 2: the caches and sums of the root, counters, clock and the best-move slots.
void prepare_root(Driver& d) {
    SearchState& st = d.st;
    Position& pos = st.pos;
    reset_thread_counters();
    if (d.lim.mode == MODE_OWN_MOVE && DIAG_LOG && log_enabled()) {
        char fen[128];
        print_fen(fen, pos);
        log_write("%s", fen);
    }
    d.start = clock_ms();
    st.check_depth = 3;
    st.ply[0] = {};
    st.root_move = st.root_reply = st.ply1_move = NO_MOVE;
    st.pv_len[0] = 0;
    if (Root.piece_count <= EGT_MAX_PIECES) {
        // Tablebase scores depend on the path.
        tt_clear();
        clear_pawn_hash();
    }
}

// Steps 3 and 4: an exact, deep table entry of the root answers its own iteration without a
// search, unless its move walks into a repetition.
void trusted_start(Driver& d) {
    SearchState& st = d.st;
    const Position& pos = st.pos;
    TTResult& r = d.stored;
    d.start_depth = 1;
    d.trusted_depth = 100;
    r.depth = 0;
    r.move = NO_MOVE;
    const bool hit = tt_probe_key(st.tt_log, pos.key, 0, r, 0);
    const bool whole_root = d.lines == 1 && root_unfiltered();
    if (hit && whole_root && r.lower == r.upper && legal_root_move(pos, r.move) &&
        r.depth >= TRUSTED_MIN_DEPTH && within(r.lower, TRUSTED_SCORE_LIMIT)) {
        d.start_depth = d.trusted_depth = r.depth;
    } else if (DIAG_LOG && log_enabled()) {
        log_write(LOG_TT_MISS, r.depth, r.lower > MIN_SCORE + 1 ? r.lower : MIN_SCORE + 1,
                  r.upper < MAX_SCORE - 1 ? r.upper : MAX_SCORE - 1, text_of(r.move).s);
    }
    if (d.lim.mode == MODE_OWN_MOVE && d.start_depth > 10 && r.lower > 20 && pos.halfmove >= 3) {
        d.start_depth = repetition_check(st, r.move, d.start_depth);
        if (d.start_depth != d.trusted_depth) d.trusted_depth = 100;
    }
    if (d.start_depth > d.max_depth) d.start_depth = d.trusted_depth = d.max_depth;
}

// Step 5: the budget of the engine's own move; pondering and analysis have none.
void set_budget(Driver& d) {
    const SearchLimits& lim = d.lim;
    const bool trusted = d.start_depth > 1;
    TimeBudget tb = TimeBudget{UNLIMITED_MS, UNLIMITED_MS};
    if (lim.mode == MODE_OWN_MOVE) {
        tb = move_budget(lim.clock, trusted);
        log_write(LOG_MOVES_REMAINING, lim.clock.moves_to_go, tb.t_min, tb.t_max,
                  lim.clock.standard_move_ms);
    }
    clock_begin_search(d.start, tb, lim.mode == MODE_OWN_MOVE && lim.clock.fixed_time, trusted);
}

// One root search with an aspiration window around prev, widened to the full window on any
// failure (with several threads in steps first). The best line's fail highs keep their legal
// move as the last good one.
i32 aspiration_search(Driver& d, i32 depth, i32 prev, bool best_line) {
    SearchState& st = d.st;
    AspirationWindow win = aspiration_window(prev, depth, thread_count());
    for (;;) {
        const i32 alpha = win.alpha, beta = win.beta;
        log_search_line(d, " Calling");
        const i32 score = search(st, depth, 0, alpha, beta, NODE_PV);
        log_search_line(d, " Returned from");
        const bool stopped = stop_load(st) != STOP_NONE;
        const bool full = alpha == MIN_SCORE && beta == MAX_SCORE;
        if (!within(score, MAX_SCORE) && !stopped) {
            tt_clear();
            clear_pawn_hash();
            log_write(LOG_BAD_SCORE);
        }
        if (score <= alpha) {
            if (!stopped) log_write(LOG_ASP_LOW, depth, alpha, beta, score);
            st.root_move = NO_MOVE;
            if (stopped || full) return score;
        } else if (score < beta) {
            return score;
        } else {
            if (best_line && legal_root_move(st.pos, st.root_move)) {
                if (within(score, FAIL_HIGH_SCORE_LIMIT)) {
                    log_write(LOG_ASP_HIGH_GOOD, depth, alpha, beta, score);
                    d.prev = score;
                } else {
                    log_write(LOG_ASP_HIGH_BAD, depth, alpha, beta, score);
                }
                take_line(st, d.good);
            }
            if (stopped || full) return score;
        }
        aspiration_widen(win, score);
    }
}

// The best line of an iteration: a stopped or failed one keeps the last good move and score.
void finish_best_line(Driver& d, i32 depth) {
    SearchState& st = d.st;
    d.iteration_move[depth] = st.root_move;
    if (legal_root_move(st.pos, st.root_move)) {
        if (within(d.score, ITERATION_SCORE_LIMIT)) {
            d.prev2 = d.prev;
            d.prev = d.score;
        } else {
            d.score = d.prev;
        }
        take_line(st, d.good);
    } else {
        d.score = d.prev;
        restore_line(st, d.good);
    }
}

// Lines 2.. of a depth: each the best root move that the lines before it did not give. False
// when the search stopped first.
bool search_other_lines(Driver& d, i32 depth) {
    SearchState& st = d.st;
    Move firsts[MAX_MULTI_PV];
    for (u32 k = 1; k < d.lines; ++k) {
        firsts[k - 1] = d.line[k - 1].move;
        root_exclude_lines(firsts, k);
        const i32 score = aspiration_search(d, depth, d.line[k].prev, false);
        if (stop_load(st) || !legal_root_move(st.pos, st.root_move)) break;
        Line& l = d.line[k];
        take_line(st, l);
        l.score = within(score, ITERATION_SCORE_LIMIT) ? score : l.prev;
        l.prev = l.score;
    }
    root_exclude_lines(nullptr, 0);
    restore_line(st, d.good);
    return !stop_load(st);
}

// One iteration: the table's answer, or the search of the best line (and of the others).
void run_iteration(Driver& d, i32 depth) {
    SearchState& st = d.st;
    root_begin_iteration(depth);
    clock_begin_iteration(clock_ms());
    if (depth == d.trusted_depth) {
        st.root_move = d.stored.move;
        st.root_reply = NO_MOVE;
        st.root_promotion = 0;
        st.pv[0][0] = pv_entry_of(st.pos, d.stored.move, 0);
        st.pv_len[0] = 1;
        reset_thread_counters();
        relaxed_store(st.nodes, u64(1));
        d.score = d.stored.lower;
        report_root_line(st, d.score, BOUND_EXACT);
    } else {
        d.score = aspiration_search(d, depth, d.prev, true);
    }
    finish_best_line(d, depth);
    if (d.lines == 1) return;
    d.line[0] = d.good;
    d.line[0].score = d.score;
    if (!search_other_lines(d, depth)) return;
    // A line searched with the better moves excluded may still score above one before it: the
    // lines are shown best first, and the best of them is the iteration's move.
    for (u32 k = 1; k < d.lines; ++k)
        for (u32 j = k; j > 0 && d.line[j].score > d.line[j - 1].score; --j) {
            const Line t = d.line[j];
            d.line[j] = d.line[j - 1];
            d.line[j - 1] = t;
        }
    for (u32 k = 0; k < d.lines; ++k) d.line[k].prev = d.line[k].score;
    d.good = d.line[0];
    d.score = d.line[0].score;
    d.iteration_move[depth] = d.good.move;
    restore_line(st, d.good);
    for (u32 k = 0; k < d.shown; ++k)
        report_line(k + 1, d.line[k].score, BOUND_EXACT, d.line[k].pv, d.line[k].pv_len);
    d.complete_lines = d.lines;
    std::memcpy(d.complete, d.line, d.lines * sizeof(Line));
}

// A limited strength plays one of the lines of the last iteration that ended. The front end has
// shown that iteration's lines already: the best one, when it is chosen, stands as shown;
// another is shown again as the first line, followed by the others shown before it, each once.
void choose_line(Driver& d) {
    if (d.strength.lines <= 1 || d.complete_lines < 2) return;
    i32 scores[MAX_MULTI_PV];
    for (u32 k = 0; k < d.complete_lines; ++k) scores[k] = d.complete[k].score;
    const u32 c = strength_choose(scores, d.complete_lines, d.strength.tolerance);
    const Line& chosen = d.complete[c];
    d.good = chosen;
    d.score = chosen.score;
    restore_line(d.st, chosen);
    if (c == 0) return;
    report_line(1, chosen.score, BOUND_EXACT, chosen.pv, chosen.pv_len);
    for (u32 k = 0, shown = 1; k < d.complete_lines && shown < d.shown; ++k) {
        if (k == c) continue;
        const Line& l = d.complete[k];
        report_line(++shown, l.score, BOUND_EXACT, l.pv, l.pv_len);
    }
}

// The stop rule of the engine's own move (not while the budget waits for a ponder hit), and the
// node and mate limits of every search.
bool enough(const Driver& d, i32 depth, u32 now) {
    const SearchLimits& lim = d.lim;
    if (clock_node_limit_reached(total_nodes())) return true;
    if (lim.mate_moves > 0 && d.score >= MATE - (2 * lim.mate_moves - 1)) return true;
    if (lim.mode != MODE_OWN_MOVE) return false;
    const Move before = d.iteration_move[depth - 1];
    const bool changed =
        depth > 1 && (before.from | before.to) && !same_move(before, d.iteration_move[depth]);
    return clock_iteration_done({d.score, d.prev2, depth, changed, Root.first_move_fraction}, now);
}

// The reply the search expects to move, as a principal-variation entry: the line's second move,
// else the reply slot, else the table's move of the position after move (a search stopped early
// may have no line beyond its move); NO_MOVE unless it is legal after move.
Move expected_reply(SearchState& st, Move move, u8 promotion, const SearchResult& res, Move slot) {
    Move reply = NO_MOVE;
    if (res.pv_length >= 2)
        reply = res.pv[1];
    else if (is_move(slot))
        reply = pv_entry(slot, false, 0);
    Position after = st.pos;
    MoveUndo u;
    u.promotion = promotion;
    make_move(after, move.from, move.to, u);
    if (!is_move(pv_move(reply))) {
        TTResult r = {};
        if (tt_probe_key(st.tt_log, after.key, 0, r, 1) && is_move(r.move))
            reply = pv_entry(r.move, false, 0);
    }
    if (!is_move(pv_move(reply))) return NO_MOVE;
    const Move m = pv_move(reply);
    if (!is_listed_move(after, m.from, m.to)) return NO_MOVE;
    Move legal[MAX_MOVES];
    const u32 n = generate_legal_moves(after, legal);
    for (u32 i = 0; i < n; ++i)
        if (same_move(legal[i], m)) return pv_entry_of(after, m, pv_selector(reply));
    return NO_MOVE;
}

// The result: the last good line, or the first legal move if no iteration produced any. A search
// that reported no line yet (a shallow one, or one stopped at once) reports its result's line.
SearchResult result_of(Driver& d) {
    SearchState& st = d.st;
    SearchResult res = {};
    if (!legal_root_move(st.pos, st.root_move)) {
        Move list[MAX_MOVES];
        if (root_filter_moves(list, generate_legal_moves(st.pos, list))) {
            st.root_move = list[0];
            st.root_reply = NO_MOVE;
            st.root_promotion = 0;
        }
        d.good.pv_len = 0;
    }
    res.move = st.root_move;
    res.promotion = st.root_promotion;
    // A search stopped before its first iteration had a score has the root's evaluation.
    res.score = d.score == MIN_SCORE ? evaluate_position(st.pos) : d.score;
    res.depth = d.depth_done;
    res.elapsed = i32(clock_ms() - d.start);
    res.nodes = total_nodes();
    if (d.good.pv_len && same_move(d.good.move, res.move)) {
        res.pv_length = d.good.pv_len;
        std::memcpy(res.pv, d.good.pv, res.pv_length * sizeof(Move));
    } else if (is_move(res.move)) {
        res.pv_length = 1;
    }
    // The move itself as the position spells it (a line taken from the table carries no marks).
    if (is_move(res.move)) res.pv[0] = pv_entry_of(st.pos, res.move, res.promotion);
    res.reply = is_move(res.move) ? expected_reply(st, res.move, res.promotion, res, st.root_reply)
                                  : NO_MOVE;
    if (report_lines_sent() == 0 && is_move(res.move))
        report_line(1, res.score, BOUND_EXACT, res.pv, res.pv_length);
    return res;
}

// A root without a legal move: mated or stalemated, reported as a line of depth 0.
SearchResult no_move_result(const Position& pos) {
    SearchResult res = {};
    res.score = game_state(pos) == CHECKMATE ? -MATE : DRAW_SCORE;
    report_no_move(res.score);
    return res;
}

}  // namespace

i32 aspiration_width(i32 prev, i32 depth) {
    const i32 a = prev < 0 ? -prev : prev;
    if (a >= ASPIRATION_LIMIT) return 0;
    i32 w = depth < WIDTH_DEPTH ? WIDTH_AT_0 - WIDTH_STEP * depth : WIDTH_DEEP;
    if (a > WIDE_SCORE) w += (a - WIDE_SCORE) / WIDE_SCORE_DIVISOR;
    if (depth > WIDTH_DEPTH) {
        const i32 plies = depth - WIDTH_DEPTH;
        w -= WIDTH_NARROWING * (plies < WIDTH_NARROWING_PLIES ? plies : WIDTH_NARROWING_PLIES);
    }
    return w;
}

AspirationWindow aspiration_window(i32 prev, i32 depth, u32 threads) {
    const i32 width = aspiration_width(prev, depth);
    if (!width) return {MIN_SCORE, MAX_SCORE, 0, 0};
    return {prev - width, prev + width, width, threads > 1 ? ASPIRATION_STEPS : 0};
}

void aspiration_widen(AspirationWindow& w, i32 score) {
    const i32 a = score < 0 ? -score : score;
    if (w.steps <= 0 || a >= ASPIRATION_LIMIT) {
        w = {MIN_SCORE, MAX_SCORE, 0, 0};
        return;
    }
    --w.steps;
    w.width *= ASPIRATION_GROWTH;
    if (score <= w.alpha)
        w.alpha = score - w.width > MIN_SCORE ? score - w.width : MIN_SCORE;
    else
        w.beta = score + w.width < MAX_SCORE ? score + w.width : MAX_SCORE;
}

bool think_stop_now() {
    i32 armed = GATE_ARMED;
    if (__atomic_compare_exchange_n(&Gate, &armed, GATE_HOLDING, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST))
        return false;
    return armed == GATE_OPEN;
}

void think_prepare(Position& root) {
    __atomic_store_n(&Gate, GATE_ARMED, __ATOMIC_SEQ_CST);
    think_orient(root);
}

void think_orient(Position& root) {
    // The pawn entries follow the wings the kings stand on; the cached evaluations stay valid
    // while they do not change.
    if (orient_pawn_table(root)) clear_eval_cache();
    root.pst_mid = i16(pst_sum_mid(root));
    root.pst_end = i16(pst_sum_end(root));
}

SearchResult think(SearchState& st, const SearchLimits& lim, const SearchReporter* reporter) {
    register_master(&st);
    root_begin_search(st.pos, lim.mode);
    const u32 choices = root_allow_moves(st.pos, lim.search_moves, lim.search_move_count);
    Driver d{st, lim};
    d.max_depth = lim.max_depth < 1 || lim.max_depth > MAX_DEPTH ? MAX_DEPTH : lim.max_depth;
    // A ponder search looks at the opponent's moves: one line, the move it expects. A limited
    // strength looks at several lines of its own move, to choose among them, and searches no
    // more nodes than its level allows (pondering on its own move too); an analysis, or a
    // search of the opponent's moves, is at full strength.
    const u32 asked = lim.mode == MODE_PONDER ? 1 : lim.multipv;
    const u32 wanted = asked < 1 ? 1 : asked > MAX_MULTI_PV ? MAX_MULTI_PV : asked;
    const bool weakened = lim.mode != MODE_PONDER && !lim.analysis;
    d.strength = weakened ? strength_profile(lim.strength_elo) : StrengthProfile{};
    clock_cap_nodes(d.strength.nodes);
    const u32 searched = wanted > d.strength.lines ? wanted : d.strength.lines;
    d.shown = wanted < choices ? wanted : (choices ? choices : 1);
    d.lines = searched < choices ? searched : (choices ? choices : 1);
    report_begin(reporter, d.lines == 1);
    for (u32 k = 0; k < d.lines; ++k) d.line[k].prev = MIN_SCORE;
    if (choices == 0) {
        open_stop_gate();
        return no_move_result(st.pos);
    }

    // 1. A single legal reply is played at once, after a search just deep enough for its score
    //    and the expected reply.
    if (lim.mode == MODE_OWN_MOVE && choices == 1 && d.max_depth > SINGLE_REPLY_DEPTH)
        d.max_depth = SINGLE_REPLY_DEPTH;
    prepare_root(d);   // 2.
    trusted_start(d);  // 3, 4.
    set_budget(d);     // 5.
    // 6. The depth loop.
    for (i32 depth = d.start_depth; depth <= d.max_depth && !stop_load(st); ++depth) {
        run_iteration(d, depth);
        d.depth_done = depth;
        const u32 now = clock_ms();
        log_iteration(d, i32(now - d.start), depth);
        if (depth == d.start_depth && open_stop_gate()) break;  // a stop waited for it
        if (stop_load(st) || enough(d, depth, now)) break;
    }
    open_stop_gate();
    choose_line(d);
    return result_of(d);
}
