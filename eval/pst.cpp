// Piece-square tables.
#include "eval/pst.h"
#include <initializer_list>
#include "eval/params.h"

i16 PieceSquareMid[6][2][64];
i16 PieceSquareEnd[6][2][64];

// Orientation code of the last re-orientation; 1000 matches no real code.
static u32 LastOrientation = 1000;

void init_piece_square() {
    for (u32 t = PAWN; t <= KING; ++t)
        for (u32 s = 0; s < 64; ++s) {
            const u32 mirror = (s & ~7u) | (7 - (s & 7));  // same file, rank r -> 7 - r
            const i32 m = MaterialMid[t] + PositionMid[t - 1][s];
            const i32 e = MaterialEnd[t] + PositionEnd[t - 1][s];
            PieceSquareMid[t - 1][0][s] = i16(m);
            PieceSquareMid[t - 1][1][mirror] = i16(-m);
            PieceSquareEnd[t - 1][0][s] = i16(e);
            PieceSquareEnd[t - 1][1][mirror] = i16(-e);
        }
    // A pawn on its last rank takes the queen's entry, so a queen promotion needs no table
    // work in make_move; the unused first-rank pawn entries are zero.
    for (i16(*table)[2][64] : {PieceSquareMid, PieceSquareEnd})
        for (u32 f = 0; f < 8; ++f) {
            table[PAWN - 1][0][f * 8 + 7] = table[QUEEN - 1][0][f * 8 + 7];
            table[PAWN - 1][1][f * 8] = table[QUEEN - 1][1][f * 8];
            table[PAWN - 1][0][f * 8] = 0;
            table[PAWN - 1][1][f * 8 + 7] = 0;
        }
    for (u32 t = PAWN; t <= KING; ++t)
        for (u32 c = 0; c < 2; ++c)
            for (u32 s = 0; s < 64; ++s)
                PieceSquare[piece_index(t, c)][s] = {PieceSquareMid[t - 1][c][s],
                                                     PieceSquareEnd[t - 1][c][s]};
    LastOrientation = 1000;
}

// Which king's wing decides a square's pawn entry: 0 White king on a..d (files a..d, ranks
// 1..4), 1 Black king on a..d (files a..d, ranks 5..8), 2 White king on e..h, 3 Black king on e..h.
static u32 wing_select(u32 s) {
    const bool queen_side = file_of(s) < 4, low = rank_of(s) < 4;
    return queen_side ? (low ? 0 : 1) : (low ? 2 : 3);
}
// The square whose stored pawn value s takes: [1] the a..d-half square of the same rank,
// [0] the e..h-half square.
static u32 wing_source(u32 v, u32 s) {
    const u32 f = file_of(s), r = rank_of(s);
    const u32 g = v ? (f < 7 - f ? f : 7 - f) : (f > 7 - f ? f : 7 - f);
    return g * 8 + r;
}

bool orient_pawn_table(const Position& root) {
    u32 flag[4];
    flag[0] = root.king_square[0] < 32;
    flag[2] = 1 - flag[0];
    flag[1] = root.king_square[1] < 32;
    flag[3] = 1 - flag[1];
    const u32 code = 8 * flag[0] + 4 * flag[1] + 2 * flag[2] + flag[3];
    if (code == LastOrientation) return false;
    for (u32 s = 0; s < 64; ++s) {
        const u32 src = wing_source(flag[wing_select(s)], s);
        PieceSquare[piece_index(PAWN, 0)][s].mid = PieceSquareMid[PAWN - 1][0][src];
        PieceSquare[piece_index(PAWN, 1)][s].mid = PieceSquareMid[PAWN - 1][1][src];
    }
    LastOrientation = code;
    return true;
}
