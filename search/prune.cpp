// Selective rules of the search, each as a small predicate.
#include "search/prune.h"
#include <cmath>
#include "board/attacks.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "search/order.h"
#include "search/quiesce.h"
#include "search/tt.h"

namespace {

// Quiescence-verified fail high: a node whose captures alone beat beta by the depth's margin will
// not fall below beta in the plies left (the margin grows with them).
// clang-format off
constexpr i32 Margin[7] = {0, 0, 143, 150, 250, 450, 700};                 // by depth
// Late-move pruning: moves ordered beyond this many are not searched at a shallow non-PV node;
// the deeper the node, the more its late moves may still matter.
constexpr u32 LateMoveLimit[10] = {0, 9, 12, 18, 25, 33, 42, 52, 62, 74};  // by depth
// Late-move reduction, log(depth) x log(move index) x slope + offset: expected cut nodes reduce
// most, since a late move there rarely changes the result.
constexpr float Slope[4] = {0.0f, 0.52f, 0.46f, 0.44444f};                 // by node type
constexpr float Offset[4] = {0.0f, -0.6f, -0.5f, 1.33f};                   // by node type
// clang-format on
// Quiescence-verified fail low: a shallow node evaluated this far below alpha, whose captures do
// not bring it back within the margin either, is cut at alpha.
constexpr i32 FAIL_LOW_MARGIN = 365;
constexpr i32 FAIL_LOW_MAX_DEPTH = 3;
// In check, evasions are not extended when the checker can be taken with this much gain beyond
// what the checking move gained: the check was a blunder, not a threat.
constexpr i32 CHECK_EXTENSION_GAIN = 300;
// Exchange pruning: a piece worth more than this (endgame piece-square value) moving into an
// attacked square where it loses more than this by exchange is not searched at shallow depth.
constexpr i32 SEE_PRUNE_PIECE = 200;
constexpr i32 SEE_PRUNE_LOSS = 200;
constexpr i32 SEE_PRUNE_MAX_DEPTH = 6;
// A recapture that keeps the exchange balance within this many phase units is extended: it
// restores the material and is not a new idea the search would cut short.
constexpr i32 RECAPTURE_BALANCE = 2;
// The null move's threat extends its node's moves only near the horizon.
constexpr i32 THREAT_EXTENSION_MAX_DEPTH = 3;

// Natural logarithms of 0..63 as 32-bit floats (entry 0 is 0).
struct LogTable {
    float v[64];
    LogTable() {
        v[0] = 0.0f;
        for (int k = 1; k < 64; ++k) v[k] = float(std::log(double(k)));
    }
};
const LogTable Log;

}  // namespace

i32 history_matches(const SearchState& st, i32 top, i32 count, u64 key, bool first_only) {
    i32 found = 0;
    for (i32 s = top; s >= 0 && count > 0; --s, --count) {
        const u64 slot = st.key_history[s];
        if (!slot) break;
        if (slot == key) {
            ++found;
            if (first_only) break;
        }
    }
    return found;
}

bool draw_by_rule(const SearchState& st, i32 ply, u64 key, i32& score) {
    const Position& pos = st.pos;
    if (pos.halfmove < 4) return false;
    if (pos.halfmove >= FIFTY_MOVE_PLIES) {
        score = game_state(pos) == CHECKMATE ? ply - MATE : DRAW_SCORE;
        return true;
    }
    // Every earlier position within the clock counts, whoever was to move in it.
    score = 0;
    return history_matches(st, i32(search_slot(ply)) - 1, pos.halfmove, key, true) > 0;
}

bool pruning_node(i32 node_type, bool in_check, i32 depth) {
    return non_pv(node_type) && !in_check && depth < 10;
}

static bool inside_pruning_band(i32 beta) {
    return beta < PRUNING_SCORE_LIMIT && beta > -PRUNING_SCORE_LIMIT;
}

bool verified_pruning_allowed(i32 node_type, bool in_check, i32 depth, i32 beta) {
    return non_pv(node_type) && !in_check && depth <= 6 && inside_pruning_band(beta);
}

bool verified_fail_high(SearchState& st, i32 ply, i32 depth, i32 beta) {
    const i32 t = beta + Margin[depth];
    return quiesce(st, ply, t - 1, t, NODE_VERIFY) >= t;
}

bool verified_fail_low(SearchState& st, i32 ply, i32 depth, i32 alpha, i32 eval) {
    // A null-window quiescence search just below alpha less the margin confirms the evaluation.
    const i32 t = alpha - FAIL_LOW_MARGIN;
    return depth <= FAIL_LOW_MAX_DEPTH && eval <= t && quiesce(st, ply, t, t + 1, NODE_VERIFY) <= t;
}

bool null_move_allowed(const Position& pos, i32 depth, i32 node_type, bool in_check, i32 beta) {
    const u32 c = colour_index(pos.side);
    const auto& p = pos.pieces;
    return depth >= 2 && non_pv(node_type) && !in_check && !pos.null_move &&
           inside_pruning_band(beta) && (p[QUEEN][c] | p[ROOK][c] | p[BISHOP][c]);
}

void make_null_move(Position& pos, NullUndo& u) {
    u.key = pos.key;
    u.ep_square = pos.ep_square;
    u.halfmove = pos.halfmove;
    if (pos.ep_square != NO_SQUARE) {
        pos.key ^= en_passant_key(pos.ep_square);
        pos.ep_square = NO_SQUARE;
    }
    pos.halfmove = 0;
    pos.key ^= SideKey;
    prefetch_tt_cluster(pos.key);
    pos.side = u8(other_side(pos.side));
    pos.null_move = 1;
    pos.pst_mid = i16(-pos.pst_mid);
    pos.pst_end = i16(-pos.pst_end);
}

void unmake_null_move(Position& pos, const NullUndo& u) {
    pos.null_move = 0;
    pos.side = u8(other_side(pos.side));
    pos.key = u.key;
    pos.ep_square = u.ep_square;
    pos.halfmove = u.halfmove;
    pos.pst_mid = i16(-pos.pst_mid);
    pos.pst_end = i16(-pos.pst_end);
}

bool check_extension(SearchState& st, const Move* list, u32 n, u32 checker, i32 ply) {
    const Position& pos = st.pos;
    if (type_of(pos.board[checker]) == PAWN) return true;
    // The cheapest piece that can take the checker (a king only where the square is safe).
    const u32 K = own_king(pos);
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
    return s - st.ply[ply].gain < CHECK_EXTENSION_GAIN;
}

bool etc_allowed(i32 depth, i32 node_type, u32 count) {
    return depth > 4 && non_pv(node_type) && count > 0;
}

bool enhanced_cutoff(SearchState& st, const NodeState& ns, i32& score) {
    Position& pos = st.pos;
    const u64 key = pos.key;
    const u8 ep = pos.ep_square;
    const i32 ply = ns.ply;
    for (u32 i = 0; i < ns.count; ++i) {
        const Move m = ns.list[i];
        advance_key(pos, m.from, m.to);
        const u64 child_key = pos.key;
        pos.key = key;
        pos.ep_square = ep;
        // A child that repeats an earlier position is a draw.
        if (pos.halfmove >= 3 &&
            history_matches(st, i32(search_slot(ply)), pos.halfmove + 1,
                            history_key(child_key, other_side(pos.side)), true)) {
            if (ns.beta <= DRAW_SCORE) {
                set_best_slot(st, ply, m);
                score = DRAW_SCORE;
                return true;
            }
            continue;
        }
        TTResult r;
        if (tt_probe_key(st.tt_log, child_key, ns.depth - 1, r, ply + 1) && -r.upper >= ns.beta) {
            set_best_slot(st, ply, m);
            score = -r.upper;
            return true;
        }
    }
    return false;
}

u32 late_move_limit(bool pruning, i32 depth) { return pruning ? LateMoveLimit[depth] : ORDER_ALL; }

bool see_prune(const SearchState& st, const NodeState& ns, Move m) {
    if (!(ns.pruning && ns.ordered && ns.depth <= SEE_PRUNE_MAX_DEPTH && (ns.threats & bit(m.to))))
        return false;
    const Position& pos = st.pos;
    const u8 mover = pos.board[m.from], victim = pos.board[m.to];
    const i32 end_value = PieceSquare[piece_index(mover)][m.from].end;
    // A valuable piece that takes something cheaper, gives no check and loses the exchange.
    return (end_value > SEE_PRUNE_PIECE || end_value < -SEE_PRUNE_PIECE) &&
           PieceValue[type_of(victim)] < PieceValue[type_of(mover)] &&
           !gives_check(pos, m.from, m.to) && see(st, m.from, m.to) < -SEE_PRUNE_LOSS;
}

bool extend_move(const SearchState& st, const NodeState& ns, const PlyRecord& child, u32 to) {
    if (ns.check_ext) return true;
    // A recapture that restores the material balance.
    if (child.captured > 0 && child.balance >= -RECAPTURE_BALANCE &&
        child.balance <= RECAPTURE_BALANCE &&
        child.captured >= PhaseWeight[type_of(st.pos.board[to])])
        return true;
    // A threat found by the null move, unless the move into this node was extended.
    return ns.threat && !st.ply[ns.ply].extended && ns.depth <= THREAT_EXTENSION_MAX_DEPTH;
}

bool reduction_allowed(const NodeState& ns, u32 i, u32 kind) {
    return ns.depth > 3 && i32(i) >= ns.exempt && !ns.in_check && kind != KIND_CASTLING &&
           !(kind & KIND_PROMOTION);
}

i32 reduction(i32 depth, u32 i, i32 node_type) {
    const float r = Log.v[depth < 63 ? depth : 63] * Log.v[i < 63 ? i : 63] * Slope[node_type] +
                    Offset[node_type];
    const i32 t = i32(r);
    return t > 0 ? t : 0;
}
