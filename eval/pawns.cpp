// Pawn structure and the pawn hash.
//
// Every pawn is judged in its own colour's frame: relative rank 0 is its first rank, "in
// front" is towards its promotion rank. Terms:
//   doubled   - each pawn beyond the first on a file;
//   isolated  - no own pawn on an adjacent file;
//   passed    - no enemy pawn in front of it on its own or an adjacent file;
//   candidate - not passed, but the enemy pawns in front on the adjacent files (sentries) are
//               no more than the own pawns beside or behind on those files (supporters);
//   backward  - its stop square is attacked by an enemy pawn and no own pawn on an adjacent
//               file stands level with it or behind it;
//   shape     - a class from the enemy pawns attacking it and the own pawns it defends, the
//               own pawns defending it, and whether its stop square is safe to advance to.
#include "board/bitops.h"
#include "board/geometry.h"
#include "eval/eval.h"
#include "eval/params.h"

namespace {

// Class by 3a + b: a = enemy pawns attacking the pawn, b = own pawns it defends.
constexpr u32 PawnClass[9] = {0, 1, 2, 3, 4, 0, 5, 0, 0};

// Mirrors the ranks of a bitboard (each file is one byte): White's frame for Black's pawns.
inline Bitboard flip_ranks(Bitboard b) {
    b = ((b >> 1) & 0x5555555555555555ull) | ((b & 0x5555555555555555ull) << 1);
    b = ((b >> 2) & 0x3333333333333333ull) | ((b & 0x3333333333333333ull) << 2);
    b = ((b >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((b & 0x0F0F0F0F0F0F0F0Full) << 4);
    return b;
}

inline Bitboard adjacent_files(u32 f) {
    return (f > 0 ? file_mask(f - 1) : 0) | (f < 7 ? file_mask(f + 1) : 0);
}
// Ranks above r, ranks r and above, ranks r and below, rank r; all files (White's frame).
inline Bitboard ranks_above(u32 r) { return RANK_1 * ((0xFFu << (r + 1)) & 0xFF); }
inline Bitboard ranks_from(u32 r) { return RANK_1 * ((0xFFu << r) & 0xFF); }
inline Bitboard ranks_at_or_below(u32 r) { return RANK_1 * ((2u << r) - 1); }
inline Bitboard rank_bb(u32 r) { return r <= 7 ? rank_mask(r) : 0; }

// Scores the pawns `own` against `enemy`, both in the own colour's frame (White's orientation),
// into the side's structure and passed-pawn sums.
void score_side(Bitboard own, Bitboard enemy, i32 structure[2], i32 passed[2]) {
    i32& mid = structure[0];
    i32& end = structure[1];
    for (Bitboard b = own; b;) {
        const u32 s = pop_lsb(b), f = file_of(s), r = rank_of(s);
        const Bitboard adj = adjacent_files(f);
        if (!(own & adj)) {
            mid -= IsolatedPawn[0];
            end -= IsolatedPawn[1];
        }
        const u32 d = popcount(own & adj & rank_bb(r - 1));
        const u32 a = popcount(enemy & adj & rank_bb(r + 1));
        const u32 bd = popcount(own & adj & rank_bb(r + 1));

        const Bitboard front = ranks_above(r);
        if (!((own | enemy) & file_mask(f) & front)) {
            if (!(enemy & (adj | file_mask(f)) & front)) {
                passed[0] += PassedPawn[0][r];
                passed[1] += PassedPawn[1][r];
                if (d > 0) {
                    passed[0] += ProtectedPassed[0];
                    passed[1] += ProtectedPassed[1];
                }
            } else {
                const u32 sentries = popcount(enemy & adj & front);
                const u32 supporters = popcount(own & adj & ranks_from(r - 1));
                if (sentries <= supporters) {
                    mid += CandidatePawn[0][r];
                    end += CandidatePawn[1][r];
                }
            }
        }

        u32 flag = 0;
        if (!((own | enemy) & bit(s + 1))) {
            const u32 sa = popcount(enemy & adj & rank_bb(r + 2));
            const u32 sd = popcount(own & adj & rank_bb(r));
            if (sa > 0 && !(own & adj & ranks_at_or_below(r))) {
                mid -= BackwardPawn[0];
                end -= BackwardPawn[1];
            }
            if (sa <= sd) flag = 1;
        }
        const u32 idx = 2 * (PawnClass[3 * a + bd] + 6 * d) + flag;
        mid += PawnShape[0][idx];
        end += PawnShape[1][idx];
    }
}

}  // namespace

PawnTerms pawn_terms(const Position& pos) {
    PawnTerms t = {};
    const Bitboard wp = pos.pieces[PAWN][0], bp = pos.pieces[PAWN][1];
    for (u32 f = 0; f < 8; ++f) {
        const i32 w = i32(popcount(wp & file_mask(f))), b = i32(popcount(bp & file_mask(f)));
        for (u32 ph = 0; ph < 2; ++ph) {
            t.structure[0][ph] -= DoubledPawn[ph] * (w > 1 ? w - 1 : 0);
            t.structure[1][ph] -= DoubledPawn[ph] * (b > 1 ? b - 1 : 0);
        }
    }
    score_side(wp, bp, t.structure[0], t.passed[0]);
    score_side(flip_ranks(bp), flip_ranks(wp), t.structure[1], t.passed[1]);

    // Central pawn pairs, middlegame only.
    auto has = [](Bitboard b, u32 s) { return (b >> s) & 1; };
    const u32 d4 = 27, e4 = 35, c4 = 19, e3 = 34, f4 = 43, d3 = 26;
    const u32 d5 = 28, e5 = 36, c5 = 20, e6 = 37, f5 = 44, d6 = 29;
    i32& white = t.structure[0][0];
    i32& black = t.structure[1][0];
    if (has(wp, d4) && has(wp, e4)) white += 5;
    if (has(wp, d4) && has(wp, c4)) white += 2;
    if (has(wp, d4) && has(wp, e3)) white += 2;
    if (has(wp, e4) && has(wp, f4)) white += 2;
    if (has(wp, e4) && has(wp, d3)) white += 2;
    if (has(bp, d5) && has(bp, e5)) black += 5;
    if (has(bp, d5) && has(bp, c5)) black += 2;
    if (has(bp, d5) && has(bp, e6)) black += 2;
    if (has(bp, e5) && has(bp, f5)) black += 2;
    if (has(bp, e5) && has(bp, d6)) black += 2;
    return t;
}

PawnScore evaluate_pawns(const Position& pos) {
    const u64 key = pos.side == BLACK ? pos.pawn_key ^ SideKey : pos.pawn_key;
    u64* slot = &PawnHash[key & (PAWN_HASH_ENTRIES - 1)];
    const u64 entry = __atomic_load_n(slot, __ATOMIC_RELAXED);
    if ((entry >> 32) == (key >> 32)) return {i16(u16(entry)), i16(u16(entry >> 16))};

    const PawnScore s = pawn_score(pawn_terms(pos));
    const i32 mid = s.mid, end = s.end;
    const u64 stored = (u64(u16(i16(end))) << 16) | u64(u16(i16(mid))) | ((key >> 32) << 32);
    __atomic_store_n(slot, stored, __ATOMIC_RELAXED);
    return {mid, end};
}
