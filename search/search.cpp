// The principal-variation alpha-beta search: one node's steps, its move loop and its end.
#include "search/search.h"
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "search/order.h"
#include "search/parallel.h"
#include "search/prune.h"
#include "search/tablebase_hook.h"
#include "search/tt.h"

u32 SearchStart = 0;
u32 Deadline = 0;
u32 LongTimeout = 0;
u32 ShortTimeout = 0;
RootRecord Root = {};
bool SearchOutput = true;

void clear_search_history() {
    clear_killers_history();
    Root.previous_occupancy[0] = Root.previous_occupancy[1] = 0;
}

i32 score_for_display(i32 score) {
    if (score > MATE_BOUND && score <= MATE) return 100000 + (MATE - score + 1) / 2;
    if (score < -MATE_BOUND && score >= -MATE) return -100000 - (MATE + score) / 2;
    return score;
}

void print_thinking(const SearchState& st, i32 score) {
    if (!relaxed_load(SearchOutput)) return;
    char line[MAX_PLY * 6 + 8];
    u32 n = 0;
    for (u32 i = 0; i < st.pv_len[0]; ++i) {
        const Move m = st.pv[0][i];
        if (Root.mode == 1 && i == 0) line[n++] = '(';
        n += move_to_text(line + n, m.from & 63, m.to & 63, m.from & 0x80, m.to >> 6);
        if (Root.mode == 1 && i == 0) line[n++] = ')';
        line[n++] = ' ';
    }
    if (n) --n;
    line[n] = '\0';
    // Pondering searches the opponent's move: its score is shown from the engine's side.
    const i32 shown = score_for_display(Root.mode == 1 ? -score : score);
    const u32 cs = (clock_ms() - relaxed_load(SearchStart)) / 10;
    send("%d %d %u %llu %s\n", Root.iteration_depth, shown, cs, (unsigned long long)total_nodes(),
         line);
}

namespace {

// A principal-variation entry keeps the promotion: bit 7 of from marks a promotion, bits 6-7
// of to hold its selector.
inline Move pv_entry(Move m, bool promotion, u32 selector) {
    return Move{u8(m.from | (promotion ? 0x80 : 0)), u8(m.to | (selector << 6))};
}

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

void write_best_slot(SearchState& st, i32 ply, Move m) {
    if (ply == 0) st.best[0] = m;
    else if (ply == 1) st.best[3] = m;
}

// Before the second move: orders the moves after the stored move, which went first unordered.
void order_rest(SearchState& st, NodeState& ns) {
    u32 rest = ns.count - 1;
    const i32 killers = order_moves(st, ns.list + 1, rest, ns.depth, ns.ply,
                                    ns.limit > 1 ? ns.limit - 1 : 1);
    ns.count = rest + 1;
    ns.exempt = killers + 1;
    ns.ordered = true;
    if (ns.pruning) ns.threats = opponent_attacks(st);
}

// Root statistics of the master: the nodes spent on each root move.
void root_move_started(NodeState& ns) {
    const u64 now = total_nodes();
    if (ns.root_started)
        Root.move_nodes[ns.root_started - 1] = now - Root.move_nodes[ns.root_started - 1];
    Root.move_nodes[ns.root_started++] = now;
}

void root_search_ended(const NodeState& ns) {
    const u64 now = total_nodes() + ns.nodes;
    if (ns.root_started) Root.move_nodes[ns.root_started - 1] = now - Root.move_nodes[ns.root_started - 1];
    if (ns.root_started && now > Root.nodes_at_end)
        Root.first_move_fraction = double(Root.move_nodes[0]) / double(now - Root.nodes_at_end);
    Root.nodes_at_end = now;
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

}  // namespace

void search_moves(SearchState& st, NodeState& ns, SplitPoint* sp) {
    Position& pos = st.pos;
    const bool slave = sp != nullptr;
    const i32 ply = ns.ply;
    for (;;) {
        // Take the next move: from the split point, or from the list (which may become one).
        u32 i;
        if (sp) {
            if (!split_take_move(st, *sp, ns, i)) break;
        } else {
            if (ns.next >= ns.count) break;
            if (split_allowed(ns)) sp = split_create(st, ns);
            else if (ns.next == 1 && !ns.ordered) order_rest(st, ns);
            i = ns.next++;
        }
        if (ply == 0 && !slave) root_move_started(ns);

        const Move m = ns.list[i];
        const u8 mover = pos.board[m.from];
        if (m.from == ns.king) {
            if (!king_move_safe(pos, ns.king, m.to)) {
                if (sp) split_after_move(st, *sp, ns, i, slave);
                continue;
            }
        } else if (see_prune(st, ns, m)) {
            ns.searched = true;
            if (sp) split_after_move(st, *sp, ns, i, slave);
            continue;
        }
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, m.from, m.to, u);
            ++ns.nodes;
            PlyRecord& rec = st.ply[ply + 1];
            rec.extended = 0;
            rec.gain = -(blend(pos.pst_mid, pos.pst_end, pos.game_phase) + ns.blend_before);
            rec.captured = u.captured ? PhaseWeight[type_of(u.captured)] : 0;
            rec.balance = rec.captured - st.ply[ply].balance;
            i32 d = ns.depth - 1;
            if (extend_move(st, ns, rec, m.to)) {
                d = ns.depth;
                rec.extended = 1;
            }
            const i32 R = reduction_allowed(ns, i, u.kind) ? reduction(ns.depth, i, ns.node_type) : 0;
            const i32 v = search_child(st, ns, d, R);
            unmake_move(pos, u);
            ns.searched = true;
            if (stop_load(st)) break;
            // Once the first root move has a result, the iteration may run to the long timeout.
            if (ply == 0 && i32(deadline_load() - long_timeout_load()) < 0)
                deadline_store(long_timeout_load());
            if (u.kind < KIND_CAPTURE) history_tried(piece_index(mover), m.to, ns.depth * ns.depth);
            if (v > ns.best) {
                ns.best = v;
                ns.best_move = m;
                ns.best_promotion = u.promotion;
                if (ns.node_type == NODE_PV) update_pv(st, ply, pv_entry(m, u.kind & KIND_PROMOTION, u.promotion));
                if (ply == 0) {
                    st.best[0] = m;
                    if (Root.iteration_depth >= 2 && st.best[3].from != st.best[3].to) st.best[1] = st.best[3];
                    st.best_promotion = u.promotion;
                    if (ns.depth > 2) print_thinking(st, v);
                } else if (ply == 1) {
                    st.best[3] = m;
                }
                if (v > ns.alpha) ns.alpha = v;
            }
            if (ns.alpha >= ns.beta) {
                if (u.kind < KIND_CAPTURE) cutoff_bookkeeping(ns, i, m, mover, pos);
                break;
            }
            if (!(u.kind & KIND_PROMOTION)) break;
        }
        if (sp) split_after_move(st, *sp, ns, i, slave);
        if (stop_load(st) || ns.alpha >= ns.beta) break;
    }
    if (sp) {
        if (slave) split_finish_slave(st, *sp, ns);
        else split_finish_master(st, *sp, ns);
    }
}

i32 search(SearchState& st, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type) {
    // 1. A slave handed work resumes a split point's move loop.
    if (st.resume) {
        st.resume = 0;
        return resume_split(st);
    }
    Position& pos = st.pos;
    st.pv_len[ply] = u8(ply);

    // 2. Draws by the fifty-move rule and by repetition.
    const u64 k = history_key(pos.key, pos.side);
    i32 score;
    if (ply > 0 && draw_by_rule(st, ply, k, score)) return score;
    // 3. Mate distance.
    if (alpha < ply - MATE) alpha = ply - MATE;
    if (beta > MATE - 1 - ply) beta = MATE - 1 - ply;
    if (alpha >= beta) return alpha;
    // The key history holds 64 plies: deeper lines are resolved by the quiescence search.
    if (ply >= i32(MAX_PLY) - 1) return quiesce(st, ply, alpha, beta, node_type);
    st.key_history[ply + 100] = k;

    // 4. Horizon.
    if (depth <= 0) return quiesce(st, ply, alpha, beta, node_type);

    // 5. Transposition table: bounds cut only outside PV nodes.
    TTResult tt;
    tt.move = Move{0, 0};
    tt_probe(depth, st, tt, ply);
    if (node_type > NODE_PV) {
        if (tt.upper < beta) {
            beta = tt.upper;
            if (beta <= alpha) {
                write_best_slot(st, ply, tt.move);
                if (ply == 0) st.best[1] = Move{0, 0};
                return beta;
            }
        }
        if (tt.lower > alpha) {
            alpha = tt.lower;
            if (alpha >= beta) {
                write_best_slot(st, ply, tt.move);
                if (ply == 0) st.best[1] = Move{0, 0};
                return alpha;
            }
        }
    }

    // 6. Tablebases.
    if (ply > 0 && tablebase_probe(st, ply, alpha, beta, score)) return score;

    // 7. Static information.
    NodeState ns;
    ns.depth = depth;
    ns.ply = ply;
    ns.node_type = node_type;
    ns.alpha = ns.alpha0 = alpha;
    ns.beta = ns.beta0 = beta;
    const u32 c = colour_index(pos.side);
    ns.king = pos.king_square[c];
    const u32 checker = find_attacker(pos, ns.king, pos.side);
    ns.in_check = checker != 0;
    i32 e = evaluate_position(pos);

    // 8. Pruning before move generation.
    if (verified_pruning_allowed(node_type, ns.in_check, depth, beta)) {
        if (verified_fail_high(st, ply, depth, beta)) return beta;
        if (verified_fail_low(st, ply, depth, alpha, e)) return alpha;
    }
    ns.threat = false;
    if (null_move_allowed(pos, depth, node_type, ns.in_check, beta)) {
        if (depth > 7) e = quiesce(st, ply, beta - 1, beta, 0);
        if (e >= beta) {
            NullUndo nu;
            make_null_move(pos, nu);
            const i32 v = -search(st, depth - 3, ply, -beta, -beta + 1, ChildType[node_type]);
            unmake_null_move(pos, nu);
            if (v >= beta) return v;
            if (v + THREAT_MARGIN < alpha) ns.threat = true;
        }
    }
    pos.null_move = 0;

    // 9. Clock.
    if (depth > st.check_depth) {
        const i32 left = i32(deadline_load() - clock_ms());
        if (left < 0) {
            stop_store(st, 1);
            stop_all_threads();
            st.check_depth = 3;
            return MIN_SCORE;
        }
        st.check_depth = left <= 30 ? 3 : left < 100 ? 5 : 6;
    }

    // 10. Root bookkeeping (only the master enters the root).
    if (ply == 0) {
        st.check_depth = 5;
        const bool same = Root.iteration_depth != 1 && Root.previous_occupancy[0] == pos.pieces[0][0] &&
                          Root.previous_occupancy[1] == pos.pieces[0][1];
        age_killers(same ? 3 : 4);
        age_history(same ? 3 : 4);
        st.best_promotion = 0;
        Root.previous_occupancy[0] = pos.pieces[0][0];
        Root.previous_occupancy[1] = pos.pieces[0][1];
        Root.piece_count = popcount(occupancy(pos));
    }

    // 11. Moves.
    ns.check_ext = false;
    if (ns.in_check) {
        ns.count = generate_evasions(pos, ns.list, ns.king, checker - 64);
        ns.check_ext = check_extension(st, ns.list, ns.count, checker - 64, ply);
    } else {
        ns.count = generate_moves(pos, ns.list);
    }
    ns.pruning = non_pv(node_type) && !ns.in_check && depth < 10;
    ns.limit = late_move_limit(ns.pruning, depth);
    if (etc_allowed(depth, node_type, ns.count) && enhanced_cutoff(st, ns, score)) return score;

    // The stored move goes first; the rest is ordered before the second move.
    ns.ordered = false;
    ns.exempt = 0;
    bool stored_first = false;
    if (tt.move.from | tt.move.to) {
        for (u32 i = 0; i < ns.count; ++i)
            if (same_move(ns.list[i], tt.move)) {
                ns.list[i] = ns.list[0];
                ns.list[0] = tt.move;
                stored_first = true;
                ns.exempt = i32(MAX_MOVES);  // all moves exempt until the rest is ordered
                break;
            }
    }
    if (!stored_first) {
        ns.exempt = order_moves(st, ns.list, ns.count, depth, ply, ns.limit);
        ns.ordered = true;
    }
    ns.threats = ns.pruning && ns.ordered ? opponent_attacks(st) : 0;

    // 12. Move loop.
    ns.best = MIN_SCORE;
    ns.best_move = Move{0, 0};
    ns.best_promotion = 0;
    ns.searched = false;
    ns.next = 0;
    ns.root_started = 0;
    ns.nodes = 0;
    ns.blend_before = blend(pos.pst_mid, pos.pst_end, pos.game_phase);
    st.pv_len[ply] = u8(ply);
    search_moves(st, ns, nullptr);

    // 13. End of node.
    if (ply == 0) root_search_ended(ns);
    if (stop_load(st)) {
        count_nodes(st, ns.nodes);
        return ns.best;
    }
    if (!ns.searched) {
        score = ns.in_check ? ply - MATE : 0;
        tt_store(-20000, 20000, score, nullptr, 63, st, ply);
        return score;
    }
    tt_store(ns.alpha0, ns.beta0, ns.best, &ns.best_move, depth, st, ply);
    count_nodes(st, ns.nodes);
    return ns.best;
}
