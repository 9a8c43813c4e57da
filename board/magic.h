// Sliding-piece attacks by fixed-shift magic multiplication.
#pragma once
#include "board/types.h"

extern Bitboard RookMask[64], BishopMask[64];
extern u32 RookShift[64], BishopShift[64];
extern u64 RookMagic[64], BishopMagic[64];
extern Bitboard* RookAttacks[64];
extern Bitboard* BishopAttacks[64];

constexpr u32 ROOK_TABLE_ENTRIES = 102400;
constexpr u32 BISHOP_TABLE_ENTRIES = 5248;
constexpr u32 SLIDER_TABLE_BYTES = (ROOK_TABLE_ENTRIES + BISHOP_TABLE_ENTRIES) * 8;

// Builds the masks and the packed attack tables into `area` (SLIDER_TABLE_BYTES bytes).
// Returns the number of magic collisions that needed a new multiplier (0 with the stored set).
u32 init_magics(Bitboard* area);

inline Bitboard rook_attacks(u32 s, Bitboard occ) {
    return RookAttacks[s][((occ & RookMask[s]) * RookMagic[s]) >> RookShift[s]];
}
inline Bitboard bishop_attacks(u32 s, Bitboard occ) {
    return BishopAttacks[s][((occ & BishopMask[s]) * BishopMagic[s]) >> BishopShift[s]];
}
inline Bitboard queen_attacks(u32 s, Bitboard occ) {
    return rook_attacks(s, occ) | bishop_attacks(s, occ);
}
