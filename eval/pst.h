// Piece-square tables: material plus positional values, and the pawn re-orientation.
#pragma once
#include "board/position.h"

constexpr i32 MaterialMid[7] = {0, 127, 411, 420, 566, 1034, 0};
constexpr i32 MaterialEnd[7] = {0, 129, 485, 506, 805, 1647, 0};

// [type - 1][colour][square], the same numbers as PieceSquare separated by phase.
extern i16 PieceSquareMid[6][2][64];
extern i16 PieceSquareEnd[6][2][64];

void init_piece_square();
// Mirrors the pawn middlegame entries of files a..d, ranks 1..4 (and the Black equivalent)
// to the wing of each side's king; does nothing when the kings' wings are unchanged. Returns
// whether the entries changed.
bool orient_pawn_table(const Position& root);
