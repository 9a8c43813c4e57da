// Bit operations on bitboards: population count, lowest set bit.
#pragma once
#include "board/types.h"
#include "platform/build_options.h"

// Population count: the bit-parallel method, or the processor instruction in the popcount build.
inline u32 popcount(Bitboard b) {
    if constexpr (HW_POPCOUNT) {
        return u32(__builtin_popcountll(b));
    } else {
        b = b - ((b >> 1) & 0x5555555555555555ull);
        b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
        b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return u32((b * 0x0101010101010101ull) >> 56);
    }
}

// Population count of a set of at most 15 squares (the moves of a rook, a bishop or a knight,
// a pawn group's targets): the bit-parallel method one step shorter, since the multiplication
// can sum the four-bit counts directly when their total fits in four bits.
inline u32 popcount_max15(Bitboard b) {
    if constexpr (HW_POPCOUNT) {
        return u32(__builtin_popcountll(b));
    } else {
        b = b - ((b >> 1) & 0x5555555555555555ull);
        b = (b & 0x3333333333333333ull) + ((b >> 2) & 0x3333333333333333ull);
        return u32((b * 0x1111111111111111ull) >> 60);
    }
}

// Index of the lowest set bit; b must not be empty.
inline u32 lsb(Bitboard b) { return u32(__builtin_ctzll(b)); }

// Returns the lowest square of b and clears it.
inline u32 pop_lsb(Bitboard& b) {
    u32 s = lsb(b);
    b &= b - 1;
    return s;
}

inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }
