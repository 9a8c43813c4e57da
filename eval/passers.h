// Unstoppable passed pawns in pawn and light-piece endings.
#pragma once
#include "board/position.h"

struct RaceCounts {
    i32 white, black;  // fewest moves to promote an unstoppable pawn, 99 for none
};

// Examines the passed pawns of each side whose opponent has at most one minor piece or rook:
// adds the king-distance bonuses to `fixed`, takes them back for unstoppable pawns, and
// returns the race counts. pawn_att are the two sides' pawn attacks; material the two sides'
// piece material (3 per minor, 5 per rook, 10 per queen).
RaceCounts unstoppable_passers(const Position& pos, Bitboard white_pawn_att,
                               Bitboard black_pawn_att, const i32 material[2], i32& fixed);
