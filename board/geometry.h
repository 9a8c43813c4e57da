// Hash keys and geometry tables, built once at start-up and read-only afterwards.
#pragma once
#include <array>
#include "board/types.h"

extern u64 PieceKey[12][64];  // by piece index and square
extern u64 SideKey;           // XORed in when Black is to move
extern u64 CastleKey[16];     // by castling-rights value

// Key of an en passant square on file f: the key of a White king on f's eighth-rank square.
inline u64 en_passant_key(u32 ep_square) { return PieceKey[10][file_of(ep_square) * 8 + 7]; }

extern u8 Distance[64][64];   // king distance
extern u8 Direction[64][64];  // unsigned step 1, 7, 8 or 9 between aligned squares, else 0
extern Bitboard Between[64][64];
extern Bitboard LineMask[5]
                        [64];  // 0 all lines, 1 file, 2 step-7 diagonal, 3 rank, 4 step-9 diagonal
extern Bitboard KingAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard BishopRays[64];
extern Bitboard RookRays[64];
extern u32 CastleMask[64];

// LineMask row of a Direction value: 1 -> 1, 7 -> 2, 8 -> 3, 9 -> 4, everything else -> 0.
constexpr u32 LineOfStep[10] = {0, 1, 0, 0, 0, 0, 0, 2, 3, 4};

// [c][s]: squares from which a pawn of colour c attacks s (off-board squares omitted).
constexpr std::array<std::array<Bitboard, 64>, 2> make_pawn_attacks() {
    std::array<std::array<Bitboard, 64>, 2> p{};
    for (u32 s = 0; s < 64; ++s) {
        int f = int(s >> 3), r = int(s & 7);
        for (int df = -1; df <= 1; df += 2) {
            int nf = f + df;
            if (nf < 0 || nf > 7) continue;
            if (r - 1 >= 0) p[0][s] |= bit(u32(nf * 8 + r - 1));
            if (r + 1 <= 7) p[1][s] |= bit(u32(nf * 8 + r + 1));
        }
    }
    return p;
}
inline constexpr std::array<std::array<Bitboard, 64>, 2> PawnAttacks = make_pawn_attacks();

// Squares attacked by the pawns of a colour index (0 White: one rank up, 1 Black: one rank
// down; a file step to either side).
constexpr Bitboard pawn_attacks_of(Bitboard pawns, u32 colour) {
    return colour == 0 ? (pawns << 9) | (pawns >> 7) : (pawns << 7) | (pawns >> 9);
}

// Key of a position with the side-to-move component removed, as history lists keep it.
inline u64 history_key(u64 key, u32 side) { return side == BLACK ? key ^ SideKey : key; }

void init_keys();
void init_geometry();
