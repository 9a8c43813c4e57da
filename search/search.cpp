// The principal-variation alpha-beta search and its selectivity.
#include "search/search.h"
#include <cmath>
#include <cstdio>
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/game.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/order.h"
#include "search/tablebase_hook.h"
#include "search/tt.h"

std::atomic<u64> NodeCount{0};
i32 IterationDepth = 1;
i32 CheckDepth = 3;
u32 SearchStart = 0;
u32 Deadline = 0;
u32 LongTimeout = 0;
u32 ShortTimeout = 0;
double FirstMoveFraction = 0.0;
u8 BestRootPromotion = 0;
i32 SearchMode = 0;
bool SearchOutput = true;
u32 RootPieceCount = 32;
SearchState* GameStatePtr = nullptr;

static SearchState PreviousRoot;
static u64 RootStatNodes[MAX_MOVES];
static u64 NodesAtRootEnd = 0;

void clear_search_history() {
    clear_killers_history();
    PreviousRoot = {};
}

namespace {

// clang-format off
constexpr i32 Margin[7] = {0, 0, 143, 150, 250, 450, 700};
constexpr u32 LateMoveLimit[10] = {0, 9, 12, 18, 25, 33, 42, 52, 62, 74};
constexpr float Slope[4] = {0.0f, 0.52f, 0.46f, 0.44444f};
constexpr float Offset[4] = {0.0f, -0.6f, -0.5f, 1.33f};
// clang-format on

struct LogTable {
    float v[64];
    LogTable() {
        v[0] = 0.0f;
        for (int k = 1; k < 64; ++k) v[k] = float(std::log(double(k)));
    }
};
const LogTable Log;

inline bool non_pv(i32 node_type) { return node_type == NODE_ALL || node_type == NODE_CUT; }

}  // namespace

// Late-move reduction for move index i at this depth and node type.
i32 reduction(i32 depth, u32 i, i32 node_type) {
    const float r = Log.v[depth < 63 ? depth : 63] * Log.v[i < 63 ? i : 63] * Slope[node_type] +
                    Offset[node_type];
    const i32 t = i32(r);
    return t > 0 ? t : 0;
}

namespace {

// Stops every search thread: this one and the command loop's record.
void stop_all(SearchState& st) {
    stop_store(st, 1);
    if (GameStatePtr) stop_store(*GameStatePtr, 1);
}

// Check extension: every evasion is extended unless the checker can be taken with a clear gain.
bool check_extension(SearchState& st, const Move* list, u32 n, u32 checker, i32 ply) {
    const Position& pos = st.pos;
    if (type_of(pos.board[checker]) == PAWN) return true;
    const u32 K = pos.king_square[pos.side - 1];
    i32 best_weight = 1000;
    Move capture = {0, 0};
    bool found = false;
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        if (m.to != checker) continue;
        if (m.from == K && !king_move_safe(pos, K, checker)) continue;
        const i32 w = PhaseWeight[type_of(pos.board[m.from])];
        if (w < best_weight) {
            best_weight = w;
            capture = m;
            found = true;
        }
    }
    i32 s = 0;
    if (found) {
        s = see(st, capture.from, capture.to);
        if (s < 0) s = 0;
    }
    return s - st.ply[ply].gain < 300;
}

void write_best(SearchState& st, i32 ply, Move m) {
    if (ply == 0) st.best[0] = m;
    else if (ply == 1) st.best[3] = m;
}

}  // namespace

void print_thinking(const SearchState& st, i32 score) {
    if (!SearchOutput) return;
    const Move m = st.best[0], r = st.best[1];
    const u32 cs = (clock_ms() - SearchStart) / 10;
    const unsigned long long nodes = NodeCount.load(std::memory_order_relaxed);
    auto f = [](u32 s) { return char('a' + (s >> 3)); };
    auto k = [](u32 s) { return char('1' + (s & 7)); };
    if (SearchMode == 1)
        send("%u %i %u %llu (%c%c%c%c) %c%c%c%c\n", IterationDepth, -score, cs, nodes, f(m.from),
             k(m.from), f(m.to), k(m.to), f(r.from), k(r.from), f(r.to), k(r.to));
    else
        send("%u %i %u %llu %c%c%c%c %c%c%c%c\n", IterationDepth, score, cs, nodes, f(m.from),
             k(m.from), f(m.to), k(m.to), f(r.from), k(r.from), f(r.to), k(r.to));
}

i32 search(SearchState& st, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type) {
    Position& pos = st.pos;

    // 2. Draws by the fifty-move rule and by repetition.
    const u64 k = history_key(pos.key, pos.side);
    if (ply > 0 && pos.halfmove >= 4) {
        if (pos.halfmove >= 100) return game_state(pos) == 2 ? ply - MATE : 0;
        const i32 low = ply + 100 - i32(pos.halfmove) > 0 ? ply + 100 - i32(pos.halfmove) : 0;
        for (i32 s = ply + 99; s >= low; --s) {
            if (!st.key_history[s]) break;
            if (st.key_history[s] == k) return 0;
        }
    }
    // 3. Mate distance.
    if (alpha < ply - MATE) alpha = ply - MATE;
    if (beta > MATE - 1 - ply) beta = MATE - 1 - ply;
    if (alpha >= beta) return alpha;
    // The key history holds 64 plies: deeper lines are resolved by the quiescence search.
    if (ply >= i32(MAX_PLY) - 1) return quiesce(st, ply, alpha, beta, node_type);
    st.key_history[ply + 100] = k;

    // 4. Horizon.
    if (depth <= 0) return quiesce(st, ply, alpha, beta, node_type);

    // 5. Transposition table.
    TTResult tt;
    tt.move = Move{0, 0};
    tt_probe(depth, st, tt, ply);
    if (node_type > NODE_PV) {
        if (tt.upper < beta) {
            beta = tt.upper;
            if (beta <= alpha) {
                if (ply < 2) write_best(st, ply, tt.move);
                if (ply == 0) st.best[1] = Move{0, 0};
                return beta;
            }
        }
        if (tt.lower > alpha) {
            alpha = tt.lower;
            if (alpha >= beta) {
                if (ply < 2) write_best(st, ply, tt.move);
                if (ply == 0) st.best[1] = Move{0, 0};
                return alpha;
            }
        }
    }
    const i32 alpha0 = alpha, beta0 = beta;

    // 6. Tablebases.
    if (ply > 0) {
        i32 tb_score;
        if (tablebase_probe(st, ply, alpha, beta, tb_score)) return tb_score;
    }

    // 7. Static information.
    const u32 c = pos.side - 1;
    const u32 K = pos.king_square[c];
    const u32 checker = find_attacker(pos, K, pos.side);
    const bool in_check = checker != 0;
    i32 e = evaluate_position(pos);

    // 8. Pruning before move generation.
    bool threat = false;
    if (non_pv(node_type) && !in_check && depth <= 6 && beta < 3000 && beta > -3000) {
        const i32 t = beta + Margin[depth];
        if (quiesce(st, ply, t - 1, t, 0) >= t) return beta;
        if (depth < 4 && e <= alpha - 365 &&
            quiesce(st, ply, alpha - 365, alpha - 364, 0) <= alpha - 365)
            return alpha;
    }
    const auto& p = pos.pieces;
    if (depth >= 2 && non_pv(node_type) && !in_check && !pos.null_move && beta < 3000 &&
        beta > -3000 && (p[QUEEN][c] | p[ROOK][c] | p[BISHOP][c])) {
        if (depth > 7) e = quiesce(st, ply, beta - 1, beta, 0);
        if (e >= beta) {
            const u8 ep = pos.ep_square, clock = pos.halfmove;
            const u64 key = pos.key;
            if (ep != NO_SQUARE) {
                pos.key ^= en_passant_key(ep);
                pos.ep_square = NO_SQUARE;
            }
            pos.halfmove = 0;
            pos.key ^= SideKey;
            if (Prefetch.tt) __builtin_prefetch(Prefetch.tt + (pos.key & Prefetch.tt_cluster_mask) * 32);
            pos.side = u8(3 - pos.side);
            pos.null_move = 1;
            pos.pst_mid = i16(-pos.pst_mid);
            pos.pst_end = i16(-pos.pst_end);
            const i32 v = -search(st, depth - 3, ply, -beta, -beta + 1, ChildType[node_type]);
            pos.null_move = 0;
            pos.side = u8(3 - pos.side);
            pos.key = key;
            pos.ep_square = ep;
            pos.halfmove = clock;
            pos.pst_mid = i16(-pos.pst_mid);
            pos.pst_end = i16(-pos.pst_end);
            if (v >= beta) return v;
            if (v + 700 < alpha) threat = true;
        }
    }
    pos.null_move = 0;

    // 9. Clock.
    if (depth > CheckDepth) {
        const u32 now = clock_ms();
        const i32 left = i32(deadline_load() - now);
        if (left < 0) {
            stop_all(st);
            CheckDepth = 3;
            return MIN_SCORE;
        }
        CheckDepth = left <= 30 ? 3 : left < 100 ? 5 : 6;
    }

    // 10. Root bookkeeping.
    if (ply == 0) {
        CheckDepth = 5;
        const bool same = IterationDepth != 1 && PreviousRoot.pos.pieces[0][0] == p[0][0] &&
                          PreviousRoot.pos.pieces[0][1] == p[0][1];
        age_killers(same ? 3 : 4);
        age_history(same ? 3 : 4);
        BestRootPromotion = 0;
        PreviousRoot = st;
        RootPieceCount = popcount(occupancy(pos));
    }

    // 11. Moves.
    Move list[MAX_MOVES];
    u32 n;
    bool check_ext = false;
    if (in_check) {
        n = generate_evasions(pos, list, K, checker - 64);
        check_ext = check_extension(st, list, n, checker - 64, ply);
    } else {
        n = generate_moves(pos, list);
    }
    const bool pruning = non_pv(node_type) && !in_check && depth < 10;
    const u32 limit = (pruning ? LateMoveLimit[depth] : 128);

    // Enhanced transposition cutoffs: a child already known to refute this node.
    if (depth > 4 && non_pv(node_type) && n) {
        const u64 key = pos.key;
        const u8 ep = pos.ep_square;
        for (u32 i = 0; i < n; ++i) {
            advance_key(pos, list[i].from, list[i].to);
            const u64 child = history_key(pos.key, 3 - pos.side);  // the child has the other side to move
            bool repeated = false;
            if (pos.halfmove >= 3) {
                const i32 low = ply + 100 - i32(pos.halfmove) > 0 ? ply + 100 - i32(pos.halfmove) : 0;
                for (i32 s = ply + 100; s >= low; --s) {
                    if (!st.key_history[s]) break;
                    if (st.key_history[s] == child) {
                        repeated = true;
                        break;
                    }
                }
            }
            if (repeated) {
                pos.key = key;
                pos.ep_square = ep;
                if (beta <= 0) {
                    if (ply < 2) write_best(st, ply, list[i]);
                    return 0;
                }
                continue;
            }
            TTResult r;
            const u64 child_key = pos.key;
            pos.key = key;
            pos.ep_square = ep;
            if (tt_probe_key(child_key, depth - 1, r, ply + 1) && -r.upper >= beta) {
                if (ply < 2) write_best(st, ply, list[i]);
                return -r.upper;
            }
        }
    }

    bool ordered = false;
    i32 exempt = 0;
    u32 first_ordered = 0;
    if (tt.move.from | tt.move.to) {
        for (u32 i = 0; i < n; ++i)
            if (same_move(list[i], tt.move)) {
                list[i] = list[0];
                list[0] = tt.move;
                first_ordered = 1;
                exempt = i32(MAX_MOVES);  // all moves exempt until the rest is ordered
                break;
            }
    }
    if (!first_ordered) {
        exempt = order_moves(st, list, n, depth, ply, limit);
        ordered = true;
    }
    Bitboard threats = 0;
    if (pruning && ordered) threats = opponent_attacks(st);

    // 12. Move loop.
    i32 best = MIN_SCORE;
    Move best_move = {0, 0};
    bool searched = false, first_done = false;
    u64 nodes = 0;
    const i32 b_before = blend(pos.pst_mid, pos.pst_end, pos.game_phase);
    u32 root_started = 0;  // root moves begun, for the node statistics
    for (u32 i = 0; i < n; ++i) {
        if (i == 1 && !ordered) {
            u32 rest = n - 1;
            const i32 killers = order_moves(st, list + 1, rest, depth, ply, limit > 1 ? limit - 1 : 1);
            n = rest + 1;
            exempt = killers + 1;
            ordered = true;
            if (pruning) threats = opponent_attacks(st);
        }
        const Move m = list[i];
        if (ply == 0) {
            const u64 now_nodes = NodeCount.load(std::memory_order_relaxed);
            if (root_started) RootStatNodes[root_started - 1] = now_nodes - RootStatNodes[root_started - 1];
            RootStatNodes[root_started++] = now_nodes;
        }
        const u8 mover = pos.board[m.from], victim = pos.board[m.to];
        if (m.from == K) {
            if (!king_move_safe(pos, K, m.to)) continue;
        } else if (pruning && ordered && depth <= 6 && (threats & bit(m.to))) {
            // SEE pruning of a valuable piece moving into an attacked square.
            const i32 end_value = PieceSquare[piece_index(mover)][m.from].end;
            if ((end_value > 200 || end_value < -200) &&
                PieceValue[type_of(victim)] < PieceValue[type_of(mover)] &&
                !gives_check(pos, m.from, m.to) && see(st, m.from, m.to) < -200) {
                searched = true;
                continue;
            }
        }
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, m.from, m.to, u);
            ++nodes;
            PlyRecord& rec = st.ply[ply + 1];
            rec.extended = 0;
            rec.gain = -(blend(pos.pst_mid, pos.pst_end, pos.game_phase) + b_before);
            rec.captured = u.captured ? PhaseWeight[type_of(u.captured)] : 0;
            rec.balance = rec.captured - st.ply[ply].balance;
            // Extensions.
            i32 d = depth - 1;
            if (check_ext ||
                (rec.captured > 0 && rec.balance >= -2 && rec.balance <= 2 &&
                 rec.captured >= PhaseWeight[type_of(pos.board[m.to])]) ||
                (threat && !st.ply[ply].extended && depth < 4)) {
                d = depth;
                rec.extended = 1;
            }
            // Late-move reduction.
            i32 R = 0;
            if (depth > 3 && i32(i) >= exempt && !in_check && u.kind != KIND_CASTLING &&
                !(u.kind & KIND_PROMOTION))
                R = reduction(depth, i, node_type);
            i32 v;
            if (node_type == NODE_PV && !first_done) {
                v = -search(st, d, ply + 1, -beta, -alpha, NODE_PV);
            } else {
                const i32 child = ChildType[node_type];
                v = -search(st, d - R, ply + 1, -alpha - 1, -alpha, child);
                if (R > 0 && v > alpha) v = -search(st, d, ply + 1, -alpha - 1, -alpha, child);
                if (node_type == NODE_PV && v > alpha) {
                    v = -search(st, d, ply + 1, -alpha - 1, -alpha, NODE_PV);
                    if (v > alpha && v < beta) {
                        const i32 w = v == alpha + 1 ? alpha : v;
                        v = -search(st, d, ply + 1, -beta, -w, NODE_PV);
                    }
                }
            }
            unmake_move(pos, u);
            searched = true;
            first_done = true;
            if (stop_load(st)) break;
            if (ply == 0 && i32(deadline_load() - LongTimeout) < 0) deadline_store(LongTimeout);
            if (u.kind < KIND_CAPTURE) History[piece_index(mover)][m.to].tried += depth * depth;
            if (v > best) {
                best = v;
                best_move = m;
                if (ply == 0) {
                    st.best[0] = m;
                    if (IterationDepth >= 2 && st.best[3].from != st.best[3].to) st.best[1] = st.best[3];
                    BestRootPromotion = u.promotion;
                    if (depth > 2) print_thinking(st, v);
                } else if (ply == 1) {
                    st.best[3] = m;
                }
                if (v > alpha) alpha = v;
            }
            if (alpha >= beta) {
                if (u.kind < KIND_CAPTURE) {
                    if (depth > 1) update_killers(ply, m);
                    History[piece_index(mover)][m.to].good += depth * depth;
                    for (u32 j = 0; j < i; ++j)
                        if (!pos.board[list[j].to])
                            History[piece_index(pos.board[list[j].from])][list[j].to].good -= (depth * depth) >> 3;
                }
                break;
            }
            if (!(u.kind & KIND_PROMOTION)) break;
        }
        if (stop_load(st) || alpha >= beta) break;
    }

    // 13. End of node.
    if (ply == 0) {
        const u64 now_nodes = NodeCount.load(std::memory_order_relaxed) + nodes;
        if (root_started)
            RootStatNodes[root_started - 1] = now_nodes - RootStatNodes[root_started - 1];
        if (root_started && now_nodes > NodesAtRootEnd)
            FirstMoveFraction = double(RootStatNodes[0]) / double(now_nodes - NodesAtRootEnd);
        NodesAtRootEnd = now_nodes;
    }
    if (stop_load(st)) {
        NodeCount.fetch_add(nodes, std::memory_order_relaxed);
        return best;
    }
    if (!searched) {
        const i32 score = in_check ? ply - MATE : 0;
        tt_store(-20000, 20000, score, nullptr, 63, st, ply);
        return score;
    }
    tt_store(alpha0, beta0, best, &best_move, depth, st, ply);
    NodeCount.fetch_add(nodes, std::memory_order_relaxed);
    return best;
}
