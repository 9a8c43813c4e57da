// Quiescence search: captures, en passant and promotions (all evasions when in check), with
// stand-pat, delta pruning and a material filter on the captures.
#include "search/quiesce.h"
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "search/order.h"
#include "search/tt.h"

namespace {

// Order of captures by [victim type][mover type]; mover 7 is a pawn moving to its last rank.
// clang-format off
constexpr i32 CaptureOrder[7][8] = {
    {0, 34, 100, 100, 100, 100, 100, 7},   // no victim (en passant, quiet promotion)
    {0, 6, 2, 3, 5, 1, 4, 100},            // pawn
    {0, 25, 14, 11, 12, 9, 21, 8},         // knight
    {0, 22, 15, 19, 17, 16, 18, 10},       // bishop
    {0, 30, 24, 23, 20, 13, 28, 27},       // rook
    {0, 36, 33, 35, 31, 26, 29, 32},       // queen
    {0, 0, 0, 0, 0, 0, 0, 0},              // king (never captured)
};
// clang-format on

// Drops captures whose estimated blended score stays below the threshold (unless they give
// check) and orders the rest by CaptureOrder; returns how many are kept.
u32 filter_captures(const SearchState& state, Move* list, u32 n, bool filter_on, i32 threshold,
                    Move tt_move) {
    const Position& pos = state.pos;
    Move kept[MAX_MOVES];
    i32 keys[MAX_MOVES];
    u32 k = 0;
    const u32 c = colour_index(pos.side);
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        const u8 mover = pos.board[m.from], victim = pos.board[m.to];
        const u32 mt = type_of(mover);
        const bool promo = mt == PAWN && promotion_rank(m.to);
        if (filter_on) {
            // The victim of a move to an empty square is taken as a pawn.
            const u8 taken = victim ? victim : make_code(PAWN, other_colour(c));
            // The phase is the one after the move: the victim's weight goes, and a promotion adds
            // 10, so the blend weighs the two game stages as they will then stand.
            const i32 phase = pos.game_phase - PhaseWeight[type_of(taken)] + (promo ? 10 : 0);
            if (blend_after_move(pos, m.from, m.to, taken, phase) < threshold &&
                !gives_check(pos, m.from, m.to))
                continue;
        }
        // The table move's 200 beats the largest table entry, 100, so it comes first. A stored
        // move that is not among the captures is not added.
        const i32 key = same_move(m, tt_move) ? 200 : CaptureOrder[type_of(victim)][promo ? 7 : mt];
        insert_sorted(kept, keys, k++, m, key);
    }
    for (u32 i = 0; i < k; ++i) list[i] = kept[i];
    return k;
}

}  // namespace

// Negamax on the shared position, which every return leaves as it was found. After a stop the
// value means nothing, so the caller must test the stop flag before using it.
i32 quiesce(SearchState& state, i32 ply, i32 alpha, i32 beta, i32 node_type) {
    Position& pos = state.pos;
    note_ply_reached(state, ply);
    TTResult tt;
    tt.move = NO_MOVE;
    // Unlike the main search, stored bounds narrow the window and cut here in PV nodes too.
    if (tt_probe(0, state, tt, ply)) {
        if (tt.upper < beta) {
            beta = tt.upper;
            if (beta <= alpha) return beta;
        }
        if (tt.lower > alpha) {
            alpha = tt.lower;
            if (alpha >= beta) return alpha;
        }
    }
    // Taken after the table has narrowed the window but before stand-pat raises alpha, so the
    // final store can tell a raised score from a fail low.
    const i32 alpha0 = alpha;
    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u32 K = pos.king_square[c];
    // find_attacker gives the checker's square plus 64, so 0 can mean no check even though square
    // 0 exists.
    const u32 checker = find_attacker(pos, K, pos.side);
    const bool in_check = checker != 0;

    Move list[MAX_MOVES];
    u32 n;
    if (in_check) {
        n = generate_evasions(pos, list, K, checker - 64);
        i32 keys[MAX_MOVES];
        for (u32 i = 0; i < n; ++i) {
            const Move m = list[i];
            // The victim's value times 16 outweighs the mover's: the biggest capture comes first,
            // and among equal victims the cheapest capturer.
            insert_sorted(
                list, keys, i, m,
                16 * PieceValue[type_of(pos.board[m.to])] - PieceValue[type_of(pos.board[m.from])]);
        }
    } else {
        const i32 ev = evaluate_position(pos);
        if (ev >= beta) return beta;
        bool filter_on = false;
        const auto& p = pos.pieces;
        // The count includes the king, so margins are used only against three or more pieces
        // besides pawns; with fewer, every capture is looked at.
        if (node_type != NODE_PV && popcount(p[0][e] & ~p[PAWN][e]) >= 4) {
            // The margin follows the largest piece left to win. Against a rook and no queen, with
            // alpha 0, an evaluation of -900 gives -900 + 805 + 50 = -45 and cuts, unless an own
            // pawn is one step from promoting.
            const i32 m = p[QUEEN][e] ? 1647 : p[ROOK][e] ? 805 : 506;
            if (ev + m + 1447 < alpha) return alpha;
            const Bitboard seventh = c == 0 ? rank_mask(6) : rank_mask(1);
            if (ev + m + 50 < alpha && !(p[PAWN][c] & seventh)) return alpha;
            filter_on = ev + 50 < alpha;
        }
        if (ev > alpha) alpha = ev;
        n = generate_captures(pos, list);
        const i32 b = blend(pos.pst_mid, pos.pst_end, pos.game_phase);
        // Equivalent to dropping a capture when ev plus its blend gain plus 100 is below alpha.
        // With ev -300, b -250 and alpha 0 the threshold is -50, so a capture must gain 200.
        n = filter_captures(state, list, n, filter_on, b - ev - 100 + alpha, tt.move);
    }

    u64 nodes = 0;
    bool legal = false;
    Move best = {0, 0};
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        if (m.from == K) {
            // Moves are only pseudo-legal here. A piece not on a line with the king cannot uncover
            // an attack, so the costlier test is skipped for it.
            if (!king_move_safe(pos, K, m.to)) continue;
        } else if (Direction[K][m.from] &&
                   uncovers_attack(pos, m.from, m.to, other_side(pos.side))) {
            continue;
        }
        // Set before the exchange filter, so it records legality and not whether the move was
        // searched.
        legal = true;
        if (!in_check) {
            const u8 victim = pos.board[m.to];
            // Taking a more valuable piece needs no exchange test; other moves must give check or
            // win at least 50.
            if (!(PieceValue[type_of(victim)] > PieceValue[type_of(pos.board[m.from])]) &&
                !gives_check(pos, m.from, m.to) && see(state, m.from, m.to) < 50)
                continue;
        }
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, m.from, m.to, u);
            ++nodes;
            const i32 v = -quiesce(state, ply + 1, -beta, -alpha, node_type);
            unmake_move(pos, u);
            // Tested after unmake_move and before v is used: an aborted child's negated MIN_SCORE
            // would look like a win and reach the table.
            if (stop_load(state)) {
                count_nodes(state, nodes);
                return MIN_SCORE;
            }
            if (v > alpha) {
                if (v >= beta) {
                    tt_store(alpha0, beta, v, &m, 0, state, ply);
                    count_nodes(state, nodes);
                    return v;
                }
                alpha = v;
                best = m;
            }
            if (!(u.kind & KIND_PROMOTION)) break;
        }
    }
    // Mate is certain only in check, where all evasions were generated. The full window and
    // maximum depth let the score serve any later probe; no move was made, so no nodes need
    // counting.
    if (in_check && !legal) {
        const i32 score = ply - MATE;
        tt_store(MIN_SCORE, MAX_SCORE, score, nullptr, TT_MAX_DEPTH, state, ply);
        return score;
    }
    // With no move above alpha, best is still {0, 0} and alpha is the stand-pat score or the
    // incoming bound.
    tt_store(alpha0, beta, alpha, &best, 0, state, ply);
    count_nodes(state, nodes);
    return alpha;
}
