// Hash keys and geometry tables.
#include "board/geometry.h"
#include <algorithm>
#include <cstdlib>

// Builds the hash keys and the board geometry that lookups elsewhere read. Squares are numbered
// file * 8 + rank, so a1 is 0, a8 is 7 and h1 is 56. init_keys has to run before init_geometry,
// which derives the castling keys from the pawn keys. Within init_geometry, Direction is filled
// first because Between and LineMask are computed from it.
u64 PieceKey[12][64];
u64 SideKey;
u64 CastleKey[16];
u8 Distance[64][64];
u8 Direction[64][64];
Bitboard Between[64][64];
Bitboard LineMask[5][64];
Bitboard KingAttacks[64];
Bitboard KnightAttacks[64];
Bitboard BishopRays[64];
Bitboard RookRays[64];
u32 CastleMask[64];

// 15-bit linear congruential generator; five outputs make one 64-bit key, so only the low
// four bits of the first output survive (bits 60..63).
static u32 key_state = 0x640D16F5u;
static u32 next15() {
    key_state = key_state * 214013u + 2531011u;
    return (key_state >> 16) & 0x7FFF;
}
static u64 next_key() {
    u64 k = next15();
    for (int i = 0; i < 4; ++i) k = (k << 15) ^ next15();
    return k;
}

void init_keys() {
    for (auto& row : PieceKey)
        for (u64& k : row) k = 0;
    // The keys are drawn from one running generator, so the order of these loops decides which key
    // each piece and square gets. A second call would continue the sequence and produce different
    // keys.
    for (u32 colour = 0; colour < 2; ++colour)
        for (u32 type = PAWN; type <= KING; ++type)
            for (u32 s = 0; s < 64; ++s) PieceKey[piece_index(type, colour)][s] = next_key();
    // A pawn on its promotion rank hashes as a queen, so a queen promotion needs no key work.
    for (u32 f = 0; f < 8; ++f) {
        PieceKey[0][f * 8 + 7] = PieceKey[8][f * 8 + 7];
        PieceKey[1][f * 8] = PieceKey[9][f * 8];
    }
    SideKey = next_key();
}

static bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

void init_geometry() {
    // ANDing castling rights with a square's entry drops the rights tied to that square: 15 with
    // the e1 entry leaves 12, Black's two.
    for (u32& m : CastleMask) m = 15;
    CastleMask[0] &= 14;   // a1
    CastleMask[56] &= 13;  // h1
    CastleMask[7] &= 11;   // a8
    CastleMask[63] &= 7;   // h8
    CastleMask[32] &= 12;  // e1
    CastleMask[39] &= 3;   // e8

    // Base keys of the four rights: White pawns on a1, b1, c1, d1, where no pawn can stand.
    const u64 base[4] = {PieceKey[0][0], PieceKey[0][8], PieceKey[0][16], PieceKey[0][24]};
    // Each entry is the XOR of its rights' base keys, so entry 5 is base[0] ^ base[2], and no
    // rights give 0.
    for (u32 i = 0; i < 16; ++i) {
        CastleKey[i] = 0;
        for (u32 b = 0; b < 4; ++b)
            if (i & (1u << b)) CastleKey[i] ^= base[b];
    }

    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            // Direction holds the index step between neighbours on the common line, without sign,
            // and 0 when there is none. For a1 and c3 both differences are -2, so the step is 9.
            int df = (i >> 3) - (j >> 3), dr = (i & 7) - (j & 7);
            Distance[i][j] = u8(std::max(std::abs(df), std::abs(dr)));
            u8 d = 0;
            if (i != j) {
                if (dr == 0)
                    d = 8;
                else if (df == 0)
                    d = 1;
                else if (df == dr)
                    d = 9;
                else if (df == -dr)
                    d = 7;
            }
            Direction[i][j] = d;
        }

    const int knight[8][2] = {{1, 2}, {1, -2}, {-1, 2}, {-1, -2},
                              {2, 1}, {2, -1}, {-2, 1}, {-2, -1}};
    const int king[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int s = 0; s < 64; ++s) {
        int f = s >> 3, r = s & 7;
        KnightAttacks[s] = KingAttacks[s] = BishopRays[s] = RookRays[s] = 0;
        for (auto& o : knight)  // offsets are (drank, dfile)
            if (on_board(f + o[1], r + o[0]))
                KnightAttacks[s] |= bit(u32((f + o[1]) * 8 + r + o[0]));
        for (int k = 0; k < 8; ++k) {
            int dr = king[k][0], df = king[k][1];
            if (on_board(f + df, r + dr)) KingAttacks[s] |= bit(u32((f + df) * 8 + r + dr));
            // This relies on the order of king: its first four offsets are diagonal, the last four
            // straight.
            Bitboard& rays = k < 4 ? BishopRays[s] : RookRays[s];
            for (int nf = f + df, nr = r + dr; on_board(nf, nr); nf += df, nr += dr)
                rays |= bit(u32(nf * 8 + nr));
        }
    }

    for (u32 i = 0; i < 64; ++i)
        for (u32 j = 0; j < 64; ++j) {
            Between[i][j] = 0;
            u32 d = Direction[i][j];
            if (!d) continue;
            u32 lo = std::min(i, j), hi = std::max(i, j);
            // Both ends are excluded. For a3 (2) and c1 (16) the step is 7, so only 9, b2, is set;
            // adjacent squares give an empty set.
            for (u32 s = lo + d; s < hi; s += d) Between[i][j] |= bit(s);
        }

    const u32 row_step[5] = {0, 1, 7, 8, 9};
    for (u32 s = 0; s < 64; ++s)
        for (u32 row = 0; row < 5; ++row) {
            Bitboard m = ~0ull;
            for (u32 j = 0; j < 64; ++j) {
                u32 d = Direction[s][j];
                // Row 0 keeps the squares on any line through s, the other rows those on one line.
                // s itself has direction 0 and so drops out of every row.
                if (row == 0 ? d == 0 : d != row_step[row]) m &= ~bit(j);
            }
            LineMask[row][s] = m;
        }
}
