// Unstoppable passed pawns. The rules are written for one colour in its own frame: "up" is
// towards the promotion rank, rank numbers are relative; Black's pawns use the mirrored rules.
#include "eval/passers.h"
#include <algorithm>
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "eval/params.h"

namespace {

struct Frame {
    u32 c;   // colour of the pawns examined
    int up;  // +1 White, -1 Black
    // Real square of (file, relative rank); -1 off the board.
    int square(int f, int rr) const {
        if (f < 0 || f > 7 || rr < 0 || rr > 7) return -1;
        return f * 8 + (c == 0 ? rr : 7 - rr);
    }
    u32 rel(u32 s) const { return c == 0 ? rank_of(s) : 7 - rank_of(s); }
    // All squares of relative rank above rr (0..6).
    Bitboard ranks_above(u32 rr) const {
        return RANK_1 * (c == 0 ? (0xFEu << rr) & 0xFF : (0x7Fu >> rr));
    }
};

inline i32 dist(u32 a, u32 b) { return Distance[a][b]; }
inline bool occupied(const Position& pos, int s) { return s >= 0 && pos.board[s]; }

// One pawn; returns the race count when it is unstoppable, else 0. Adds the bonus to `bonus`.
i32 examine(const Position& pos, const Frame& fr, u32 sq, Bitboard defended, i32 enemy_material,
            i32& bonus) {
    const u32 c = fr.c, e = other_colour(c);
    const Bitboard occ = occupancy(pos);
    const int f = int(file_of(sq)), r = int(fr.rel(sq));
    const u32 own_king = pos.king_square[c], enemy_king = pos.king_square[e];
    const u32 P = u32(fr.square(f, 7)), S7 = u32(fr.square(f, 6));
    const i32 togo = 7 - r;
    const bool to_move = pos.side == c + 1;

    // 1. Start square: one step ahead when the pawn's side moves and the way is free.
    int from_r = r, k = 0;
    if (to_move && !pos.board[fr.square(f, r + 1)]) from_r = r + 1, k = -1;
    // 3. (First, being the cheapest test.) Against a piece only pawns one move from promotion
    // are examined.
    const i32 n = k + togo;
    if (enemy_material != 0 && n > 1) return 0;
    // 2. Passed from the start square, and no own pawn in front of it on its file.
    const Bitboard files = file_mask(u32(f)) | (f > 0 ? file_mask(u32(f - 1)) : 0) |
                           (f < 7 ? file_mask(u32(f + 1)) : 0);
    if (pos.pieces[PAWN][e] & files & fr.ranks_above(u32(from_r))) return 0;
    if (pos.pieces[PAWN][c] & file_mask(u32(f)) & fr.ranks_above(u32(r))) return 0;
    // 4. Distance bonus.
    const i32 idx = 4 * std::min(3, dist(own_king, sq) - 1) + std::min(3, dist(enemy_king, sq) - 1);
    const i32 b = (enemy_material == 0 ? PawnEndingPasser : PieceEndingPasser)[idx];
    bonus += b;

    const auto& p = pos.pieces;
    const bool P_defended = defended & bit(P), S7_defended = defended & bit(S7);
    const Bitboard enemy_pieces = p[0][e];
    i32 count = -1;  // set by the rook patterns
    // 5. Stopper tests for the enemy's single piece.
    if (n == 0 && (p[BISHOP][e] | p[KNIGHT][e] | p[ROOK][e])) {
        if (pos.board[P]) return 0;
        if (bishop_attacks(P, occ) & p[BISHOP][e]) return 0;
        if (KnightAttacks[P] & p[KNIGHT][e]) return 0;
        if (rook_attacks(P, occ & ~bit(S7)) & p[ROOK][e]) return 0;
    } else if (n >= 1 && p[BISHOP][e]) {
        const u32 bsq = lsb(p[BISHOP][e]);
        const Bitboard colour = (p[BISHOP][e] & DARK_SQUARES) ? DARK_SQUARES : ~DARK_SQUARES;
        if (!(colour & bit(P))) {
            const u32 d = Direction[S7][bsq];
            if ((d == 7 || d == 9) && !(Between[S7][bsq] & occ) && !S7_defended) return 0;
        } else {
            const Bitboard Rb = (bishop_attacks(bsq, occ) & ~enemy_pieces) | bit(bsq);
            const Bitboard Rp = (bishop_attacks(P, occ) & ~enemy_pieces) | bit(P);
            if ((Rb & Rp) && !P_defended) return 0;
        }
    } else if (n >= 1 && p[KNIGHT][e]) {
        const Bitboard N = KnightAttacks[lsb(p[KNIGHT][e])];
        if (N & bit(S7)) {
            if (!S7_defended) return 0;
        } else if (N & bit(P)) {
            if (!P_defended) return 0;
        } else if ((N & KnightAttacks[P] & ~enemy_pieces) && !P_defended) {
            return 0;
        }
    } else if (n >= 1 && p[ROOK][e]) {
        // A pawn supported from beside or behind by a neighbour that the enemy king cannot
        // reach in time goes through against a lone rook.
        auto pattern = [&](int side, int rank) {
            const int nf = f + side;
            if (nf < 0 || nf > 7) return false;
            const int support = fr.square(nf, rank - 1);
            if (support < 0 || pos.board[support] != make_code(PAWN, c)) return false;
            if (occupied(pos, fr.square(nf, rank))) return false;
            if (occupied(pos, fr.square(nf + side, rank))) return false;
            return dist(S7, enemy_king) > 2 && dist(u32(fr.square(nf, 5)), enemy_king) > 2;
        };
        if (pattern(-1, r) || pattern(1, r) ||
            (k == -1 && (pattern(-1, r + 1) || pattern(1, r + 1)))) {
            count = togo + 1;
        } else {
            const Bitboard R = rook_attacks(lsb(p[ROOK][e]), occ);
            if ((R & bit(S7)) && !S7_defended) return 0;
            if ((R & bit(P)) && !P_defended) {
                if (dist(own_king, P) > 1 || dist(enemy_king, P) <= 2) return 0;
            }
            const Bitboard Rp = rook_attacks(P, occ) & ~enemy_pieces;
            if ((R & Rp) && !P_defended) {
                if (dist(own_king, P) > 1 || dist(enemy_king, P) == 1) return 0;
            }
        }
    }
    if (count < 0) {
        // 6. The king race: own pieces in front of the pawn must step aside first.
        i32 togo2 = togo;
        for (int rr = r + 1; rr <= 7; ++rr)
            if (p[0][c] & bit(u32(fr.square(f, rr)))) ++togo2;
        const i32 s = to_move ? 0 : 1;
        const i32 t = togo2 + s;
        const i32 dP = dist(enemy_king, P);
        bool unstoppable = false;
        if (dP > t) {
            unstoppable = true;
        } else if (fr.rel(enemy_king) == 7 && dP == t &&
                   occupied(pos, fr.square(int(file_of(enemy_king)) < f ? f - 1 : f + 1, 6))) {
            unstoppable = true;
        } else if (dist(own_king, sq) == 1 && dist(own_king, P) == 1 &&
                   !(int(file_of(own_king)) == f && (f == 0 || f == 7))) {
            unstoppable = true;
        } else if (dist(own_king, P) + s < dP && dist(own_king, sq) + s < dist(enemy_king, sq)) {
            unstoppable = true;
        }
        if (!unstoppable) return 0;
        count = togo2;
    }
    // 7. Unstoppable: the race replaces the distance bonus.
    bonus -= b;
    return count;
}

i32 examine_side(const Position& pos, u32 c, Bitboard defended, i32 enemy_material, i32& bonus) {
    i32 best = 99;
    if (enemy_material > 5) return best;
    const Frame fr{c, c == 0 ? 1 : -1};
    Bitboard pawns = pos.pieces[PAWN][c];
    // Against a piece only a pawn one move from promotion counts (step 3 of examine): one on
    // the seventh rank, or on the sixth when its side is to move.
    if (enemy_material != 0) pawns &= fr.ranks_above(pos.side == c + 1 ? 4 : 5);
    for (Bitboard b = pawns; b;) {
        const i32 count = examine(pos, fr, pop_lsb(b), defended, enemy_material, bonus);
        if (count > 0 && count < best) best = count;
    }
    return best;
}

}  // namespace

RaceCounts unstoppable_passers(const Position& pos, Bitboard white_pawn_att,
                               Bitboard black_pawn_att, const i32 material[2], i32& fixed) {
    i32 wbonus = 0, bbonus = 0;
    RaceCounts rc;
    rc.white = examine_side(pos, 0, white_pawn_att, material[1], wbonus);
    rc.black = examine_side(pos, 1, black_pawn_att, material[0], bbonus);
    fixed += wbonus - bbonus;
    return rc;
}
