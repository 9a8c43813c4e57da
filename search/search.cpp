// The principal-variation alpha-beta search: the steps of one node, its move loop and its end.
// A helper thread enters the same move loop through search_split_point.
#include "search/search.h"
#include <cstring>
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/order.h"
#include "search/parallel.h"
#include "search/prune.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/root.h"
#include "search/tablebase_hook.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

// Nodes deeper than the check depth read the clock. It starts at 3, is 5 at every root entry,
// and after each reading follows the time left: the nearer the deadline, the more often.
constexpr i32 CHECK_DEPTH_NEAR = 3;  // 30 ms or less left
constexpr i32 CHECK_DEPTH_ROOT = 5;  // at the root; less than 100 ms left
constexpr i32 CHECK_DEPTH_FAR = 6;

// ---- One node's move loop ----

// The node's line becomes m followed by the child's line.
void update_pv(SearchState& st, i32 ply, Move entry) {
    st.pv[ply][ply] = entry;
    u32 len = u32(ply) + 1;
    if (ply + 1 <= i32(MAX_PLY)) {
        const u32 child_len = st.pv_len[ply + 1];
        for (u32 j = u32(ply) + 1; j < child_len; ++j) st.pv[ply][len++] = st.pv[ply + 1][j];
    }
    st.pv_len[ply] = u8(len);
}

// Orders the moves from `from` on: the stored move went first unordered, and the rest is ordered
// before the next move is taken (with the late-move limit, or all of them at a split point).
void order_rest(SearchState& st, NodeState& ns, u32 from, u32 limit) {
    u32 rest = ns.count - from;
    const i32 killers = order_moves(st, ns.list + from, rest, ns.depth, ns.ply, limit);
    ns.count = from + rest;
    ns.exempt = killers + 1;
    ns.ordered = true;
    if (ns.pruning) ns.threats = opponent_attacks(st);
}

// Values every move loop starts from: the node's own, and a helper's at a split point.
void begin_move_loop(SearchState& st, NodeState& ns) {
    ns.best = MIN_SCORE;
    ns.best_move = NO_MOVE;
    ns.best_promotion = 0;
    ns.next = 0;
    ns.root_started = 0;
    ns.nodes = 0;
    ns.blend_before = blend(st.pos.pst_mid, st.pos.pst_end, st.pos.game_phase);
    st.pv_len[ns.ply] = u8(ns.ply);
}

// Takes the next move: from the split point, or from the list, which may become a split point
// (ordered completely first) or is ordered behind the stored move before the second move.
bool take_move(SearchState& st, NodeState& ns, SplitPoint*& sp, u32& i) {
    if (sp) return split_take_move(*sp, ns, i);
    if (ns.next >= ns.count) return false;
    if (split_allowed(ns)) {
        if (!ns.ordered) order_rest(st, ns, ns.next > 1 ? ns.next : 1, ORDER_ALL);
        if (ns.count - ns.next > 2) sp = split_create(st, ns);
    } else if (ns.next == 1 && !ns.ordered) {
        order_rest(st, ns, 1, ns.limit > 1 ? ns.limit - 1 : 1);
    }
    i = ns.next++;
    return true;
}

// Principal variation search of a made move at new depth d with reduction R.
i32 search_child(SearchState& st, const NodeState& ns, i32 d, i32 R) {
    const i32 ply = ns.ply, alpha = ns.alpha, beta = ns.beta;
    if (ns.node_type == NODE_PV && !ns.searched)
        return -search(st, d, ply + 1, -beta, -alpha, NODE_PV);
    const i32 child = ChildType[ns.node_type];
    i32 v = -search(st, d - R, ply + 1, -alpha - 1, -alpha, child);
    if (R > 0 && v > alpha) v = -search(st, d, ply + 1, -alpha - 1, -alpha, child);
    if (ns.node_type == NODE_PV && v > alpha) {
        v = -search(st, d, ply + 1, -alpha - 1, -alpha, NODE_PV);
        if (v > alpha && v < beta) {
            const i32 w = v == alpha + 1 ? alpha : v;
            v = -search(st, d, ply + 1, -beta, -w, NODE_PV);
        }
    }
    return v;
}

// Killers and history after a quiet move failed high.
void cutoff_bookkeeping(const NodeState& ns, u32 i, Move m, u8 mover, const Position& pos) {
    const i32 dd = ns.depth * ns.depth;
    if (ns.depth > 1) update_killers(ns.ply, m);
    history_good(piece_index(mover), m.to, dd);
    for (u32 j = 0; j < i; ++j)
        if (!pos.board[ns.list[j].to])
            history_good(piece_index(pos.board[ns.list[j].from]), ns.list[j].to, -(dd >> 3));
}

// The root's best move with its promotion and the reply expected to it (once the iteration is
// deep enough for ply 1 to have one).
void set_root_move(SearchState& st, Move m, u8 promotion) {
    st.root_move = m;
    if (Root.iteration_depth >= 2 && is_move(st.ply1_move)) st.root_reply = st.ply1_move;
    st.root_promotion = promotion;
}

// A root improvement of this thread. Shared by helpers, the root has a best of all threads: only
// a result that beats it becomes the root's best and is reported, so that the last line reported
// shows the move that will be played.
void root_improvement(SearchState& st, const NodeState& ns, SplitPoint* sp, i32 v, u32 bound) {
    if (!sp) {
        set_root_move(st, ns.best_move, ns.best_promotion);
        if (ns.depth > 2) report_root_line(st, v, bound);
        return;
    }
    split_lock_moves(*sp);
    if (v > sp->best) {
        set_root_move(st, ns.best_move, ns.best_promotion);
        split_publish_best(*sp, st, ns);
        if (ns.depth > 2) report_root_line(st, v, bound);
    }
    split_unlock_moves(*sp);
}

// A move scored above the node's best.
void improvement(SearchState& st, NodeState& ns, SplitPoint* sp, Move m, const MoveUndo& u, i32 v) {
    const u32 bound = v >= ns.beta ? BOUND_LOWER : v <= ns.alpha ? BOUND_UPPER : BOUND_EXACT;
    ns.best = v;
    ns.best_move = m;
    ns.best_promotion = u.promotion;
    if (ns.node_type == NODE_PV)
        update_pv(st, ns.ply,
                  pv_entry(m, u.kind & KIND_PROMOTION, u.promotion, u.kind == KIND_CASTLING,
                           st.pos.chess960));
    if (ns.ply == 0)
        root_improvement(st, ns, sp, v, bound);
    else if (ns.ply == 1)
        st.ply1_move = m;
    if (v > ns.alpha) ns.alpha = v;
}

// The per-ply record of the move just made: its gain, capture and exchange balance.
PlyRecord& record_move(SearchState& st, const NodeState& ns, const MoveUndo& u) {
    const Position& pos = st.pos;
    PlyRecord& rec = st.ply[ns.ply + 1];
    rec.extended = 0;
    rec.gain = -(blend(pos.pst_mid, pos.pst_end, pos.game_phase) + ns.blend_before);
    rec.captured = u.captured ? PhaseWeight[type_of(u.captured)] : 0;
    rec.balance = rec.captured - st.ply[ns.ply].balance;
    return rec;
}

// Searches move i: every promotion piece in turn, each extended or reduced as the rules say.
void search_move(SearchState& st, NodeState& ns, SplitPoint* sp, u32 i) {
    Position& pos = st.pos;
    const Move m = ns.list[i];
    const u8 mover = pos.board[m.from];
    if (m.from == ns.king) {
        // The generator has already checked the king's path of a castling move.
        if (!is_castling_960(pos, m.from, m.to) && !king_move_safe(pos, ns.king, m.to)) return;
    } else if (see_prune(st, ns, m)) {
        ns.searched = true;
        return;
    }
    MoveUndo u;
    for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
        make_move(pos, m.from, m.to, u);
        ++ns.nodes;
        PlyRecord& rec = record_move(st, ns, u);
        i32 d = ns.depth - 1;
        if (extend_move(st, ns, rec, m.to)) {
            d = ns.depth;
            rec.extended = 1;
        }
        const i32 R = reduction_allowed(ns, i, u.kind) ? reduction(ns.depth, i, ns.node_type) : 0;
        const i32 v = search_child(st, ns, d, R);
        unmake_move(pos, u);
        ns.searched = true;
        if (stop_load(st)) return;
        if (ns.ply == 0) clock_first_move_done();
        if (u.kind < KIND_CAPTURE) history_tried(piece_index(mover), m.to, ns.depth * ns.depth);
        if (v > ns.best) improvement(st, ns, sp, m, u, v);
        if (ns.alpha >= ns.beta) {
            if (u.kind < KIND_CAPTURE) cutoff_bookkeeping(ns, i, m, mover, pos);
            return;
        }
        if (!(u.kind & KIND_PROMOTION)) return;
    }
}

// The master tells the front end which root move it begins.
void report_root_move(const SearchState& st, const NodeState& ns, u32 i) {
    const Move m = ns.list[i];
    report_root_move_begun(pv_entry_of(st.pos, m, 0), ns.root_started);
}

// Searches the moves of a node: all of them, or, for a helper (sp set), those the split point
// hands out. Leaves best, best_move and alpha in ns.
void search_moves(SearchState& st, NodeState& ns, SplitPoint* sp) {
    const bool slave = sp != nullptr;
    u32 i;
    while (take_move(st, ns, sp, i)) {
        if (ns.ply == 0 && !slave) {
            root_move_started(ns.root_started);
            report_root_move(st, ns, i);
        }
        search_move(st, ns, sp, i);
        if (sp) split_after_move(st, *sp, ns, i, slave);
        if (stop_load(st) || ns.alpha >= ns.beta) break;
    }
    if (sp) {
        if (slave)
            split_finish_slave(st, *sp, ns);
        else
            split_finish_master(st, *sp, ns);
    }
}

// ---- The steps of a node before its move loop ----

// Step 5: a stored bound that decides the window outside PV nodes (its move goes to the
// best-move slot of ply 0 or 1). The window shrinks to what the bounds leave.
bool table_cutoff(SearchState& st, const TTResult& tt, i32 ply, i32& alpha, i32& beta, i32& score) {
    if (tt.upper < beta) {
        beta = tt.upper;
        if (beta <= alpha) score = beta;
    }
    if (beta > alpha && tt.lower > alpha) {
        alpha = tt.lower;
        if (alpha >= beta) score = alpha;
    }
    if (alpha < beta) return false;
    set_best_slot(st, ply, tt.move);
    if (ply == 0) st.root_reply = NO_MOVE;
    return true;
}

// Step 8: the quiescence-verified cuts and the null move, before any move is generated. A
// failed null move that loses by a margin marks a threat.
bool prune_before_moves(SearchState& st, NodeState& ns, i32 e, i32& score) {
    Position& pos = st.pos;
    const i32 depth = ns.depth, ply = ns.ply, alpha = ns.alpha, beta = ns.beta;
    if (verified_pruning_allowed(ns.node_type, ns.in_check, depth, beta)) {
        if (verified_fail_high(st, ply, depth, beta)) return score = beta, true;
        if (verified_fail_low(st, ply, depth, alpha, e)) return score = alpha, true;
    }
    ns.threat = false;
    if (null_move_allowed(pos, depth, ns.node_type, ns.in_check, beta)) {
        if (depth > 7) e = quiesce(st, ply, beta - 1, beta, NODE_VERIFY);
        if (e >= beta) {
            NullUndo nu;
            make_null_move(pos, nu);
            const i32 v = -search(st, depth - 3, ply, -beta, -beta + 1, ChildType[ns.node_type]);
            unmake_null_move(pos, nu);
            if (v >= beta) return score = v, true;
            if (v + THREAT_MARGIN < alpha) ns.threat = true;
        }
    }
    pos.null_move = 0;
    return false;
}

void stop_everyone(SearchState& st) {
    stop_store(st, STOP_SEARCH);
    stop_all_threads();
    st.check_depth = CHECK_DEPTH_NEAR;
}

// Step 9: nodes deeper than the check depth read the clock and count the nodes against a limit;
// past the deadline or the limit every thread stops. Every node of an iteration after the first
// (which always ends) counts them against the limit's ceiling.
bool out_of_time(SearchState& st, i32 depth) {
    const bool limited = clock_has_node_limit();
    if (limited && Root.iteration_depth > 1 && clock_node_ceiling_reached(total_nodes())) {
        stop_everyone(st);
        return true;
    }
    if (depth <= st.check_depth) return false;
    const i32 left = i32(deadline_load() - clock_ms());
    if (left < 0 || (limited && clock_node_limit_reached(total_nodes()))) {
        stop_everyone(st);
        return true;
    }
    st.check_depth = left <= 30   ? CHECK_DEPTH_NEAR
                     : left < 100 ? CHECK_DEPTH_ROOT
                                  : CHECK_DEPTH_FAR;
    return false;
}

// Step 10: the root ages the ordering tables (less when the same position is searched again)
// and records what the tablebase probes need.
void begin_root(SearchState& st) {
    st.check_depth = CHECK_DEPTH_ROOT;
    const bool same = root_enter(st.pos);
    age_killers(same ? 3 : 4);
    age_history(same ? 3 : 4);
    st.root_promotion = 0;
}

// Step 11: the moves, with the check extension decided for evasions; the root keeps the moves
// it may choose. The stored move goes first unordered; without it the list is ordered (and may
// be shortened) at once. Enhanced transposition cutoffs may end the node.
bool generate_node_moves(SearchState& st, NodeState& ns, u32 checker, Move stored, i32& score) {
    const Position& pos = st.pos;
    ns.check_ext = false;
    if (ns.in_check) {
        ns.count = generate_evasions(pos, ns.list, ns.king, checker - 64);
        ns.check_ext = check_extension(st, ns.list, ns.count, checker - 64, ns.ply);
    } else {
        ns.count = generate_moves(pos, ns.list);
    }
    if (ns.ply == 0) ns.count = root_filter_moves(ns.list, ns.count);
    ns.pruning = pruning_node(ns.node_type, ns.in_check, ns.depth);
    ns.limit = late_move_limit(ns.pruning, ns.depth);
    if (etc_allowed(ns.depth, ns.node_type, ns.count) && enhanced_cutoff(st, ns, score))
        return true;
    ns.ordered = false;
    ns.exempt = 0;
    bool stored_first = false;
    if (is_move(stored)) {
        for (u32 i = 0; i < ns.count; ++i)
            if (same_move(ns.list[i], stored)) {
                ns.list[i] = ns.list[0];
                ns.list[0] = stored;
                stored_first = true;
                ns.exempt = i32(MAX_MOVES);  // all moves exempt until the rest is ordered
                break;
            }
    }
    if (!stored_first) {
        ns.exempt = order_moves(st, ns.list, ns.count, ns.depth, ns.ply, ns.limit);
        ns.ordered = true;
    }
    ns.threats = ns.pruning && ns.ordered ? opponent_attacks(st) : 0;
    return false;
}

// Step 13: the node's result goes to the table, unless the search stopped or the root chose
// among a part of its moves only. A node without a legal move is mate or stalemate.
i32 end_node(SearchState& st, NodeState& ns) {
    const i32 ply = ns.ply;
    if (ply == 0) root_search_ended(ns.root_started, ns.nodes);
    if (stop_load(st)) {
        count_nodes(st, ns.nodes);
        return ns.best;
    }
    const bool store = ply > 0 || root_unfiltered();
    if (!ns.searched) {
        const i32 score = ns.in_check ? ply - MATE : DRAW_SCORE;
        if (store) tt_store(MIN_SCORE, MAX_SCORE, score, nullptr, TT_MAX_DEPTH, st, ply);
        return score;
    }
    if (store) tt_store(ns.alpha0, ns.beta0, ns.best, &ns.best_move, ns.depth, st, ply);
    count_nodes(st, ns.nodes);
    return ns.best;
}

}  // namespace

i32 search(SearchState& st, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type) {
    Position& pos = st.pos;
    st.pv_len[ply] = u8(ply);
    note_ply_reached(st, ply);

    // 2. Draws by the fifty-move rule and by repetition (not at the root, which is played).
    const u64 k = history_key(pos.key, pos.side);
    i32 score;
    if (ply > 0 && draw_by_rule(st, ply, k, score)) return score;
    // 3. Mate distance: no line from here can beat a mate found nearer the root.
    if (alpha < ply - MATE) alpha = ply - MATE;
    if (beta > MATE - 1 - ply) beta = MATE - 1 - ply;
    if (alpha >= beta) return alpha;
    // The key history holds MAX_PLY plies: deeper lines are resolved by the quiescence search.
    if (ply >= i32(MAX_PLY) - 1) return quiesce(st, ply, alpha, beta, node_type);
    st.key_history[search_slot(ply)] = k;

    // 4. Horizon: only captures (and evasions) from here.
    if (depth <= 0) return quiesce(st, ply, alpha, beta, node_type);

    // 5. Transposition table: bounds cut only outside PV nodes; the move is searched first.
    TTResult tt;
    tt.move = NO_MOVE;
    tt_probe(depth, st, tt, ply);
    if (node_type > NODE_PV && table_cutoff(st, tt, ply, alpha, beta, score)) return score;

    // 6. Tablebases: a position with few pieces has a known value.
    if (ply > 0 && tablebase_probe(st, ply, alpha, beta, score)) return score;

    // 7. Static information: check and evaluation.
    NodeState ns;
    ns.depth = depth;
    ns.ply = ply;
    ns.node_type = node_type;
    ns.alpha = ns.alpha0 = alpha;
    ns.beta = ns.beta0 = beta;
    ns.king = own_king(pos);
    const u32 checker = find_attacker(pos, ns.king, pos.side);
    ns.in_check = checker != 0;
    const i32 e = evaluate_position(pos);

    // 8. Pruning before move generation.
    if (prune_before_moves(st, ns, e, score)) return score;

    // 9. Clock.
    if (out_of_time(st, depth)) return MIN_SCORE;

    // 10. Root bookkeeping (only the master enters the root).
    if (ply == 0) begin_root(st);

    // 11. Moves and their order.
    if (generate_node_moves(st, ns, checker, tt.move, score)) return score;

    // 12. Move loop.
    ns.searched = false;
    begin_move_loop(st, ns);
    search_moves(st, ns, nullptr);

    // 13. End of node.
    return end_node(st, ns);
}

void search_split_point(SearchState& st, SplitPoint& sp) {
    NodeState ns;
    ns.depth = sp.depth;
    ns.ply = sp.ply;
    ns.node_type = sp.node_type;
    ns.alpha = ns.alpha0 = relaxed_load(sp.alpha);
    ns.beta = ns.beta0 = sp.beta;
    ns.king = own_king(st.pos);
    ns.in_check = sp.in_check;
    ns.check_ext = sp.check_extension;
    ns.threat = sp.threat;
    ns.pruning = pruning_node(ns.node_type, ns.in_check, ns.depth);
    ns.ordered = true;
    ns.searched = relaxed_load(sp.searched) != 0;
    ns.exempt = sp.exempt;
    ns.count = u32(sp.move_count);
    ns.limit = ORDER_ALL;
    std::memcpy(ns.list, sp.moves, ns.count * sizeof(Move));
    ns.threats = ns.pruning ? opponent_attacks(st) : 0;
    begin_move_loop(st, ns);
    if (ns.ply == 0) st.ply1_move = st.root_reply = NO_MOVE;
    st.active_split = &sp;
    search_moves(st, ns, &sp);
}
