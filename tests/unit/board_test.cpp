// Board representation: squares, geometry, keys, magic tables.
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "board/makemove.h"
#include "test_main.h"

TEST(Squares, NumberingAndMasks) {
    EXPECT_EQ(sq("e4"), 35u);
    EXPECT_EQ(sq("h8"), 63u);
    EXPECT_EQ(sq("a2"), 1u);
    EXPECT_EQ(sq("e1"), 32u);
    EXPECT_EQ(rank_mask(1), 0x0202020202020202ull);
    EXPECT_EQ(file_mask(7), 0xFF00000000000000ull);
}

TEST(Squares, PopulationCounts) {
    // Both counts against counting bit by bit: popcount for any set, popcount_max15 for sets of
    // up to 15 squares, among them the largest the move counter gives it (a rook's 14 moves from
    // a corner, a bishop's 13 from the centre).
    auto naive = [](Bitboard b) {
        u32 n = 0;
        for (u32 s = 0; s < 64; ++s) n += (b >> s) & 1;
        return n;
    };
    u64 state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 5000; ++i) {
        const Bitboard any = xorshift(state);
        EXPECT_EQ(popcount(any), naive(any));
        Bitboard few = 0;
        for (u32 k = 0, n = u32(i % 16); k < n; ++k) few |= bit(u32(xorshift(state) & 63));
        EXPECT_EQ(popcount_max15(few), naive(few));
    }
    const Bitboard rook_a1 = (file_mask(0) | rank_mask(0)) & ~bit(0);
    EXPECT_EQ(popcount_max15(rook_a1), 14u);
    EXPECT_EQ(popcount_max15(0x7FFFull << 40), 15u);
    EXPECT_EQ(popcount_max15(0), 0u);
    EXPECT_EQ(popcount(~0ull), 64u);
}

TEST(Geometry, DirectionBetweenDistance) {
    struct Case {
        const char *a, *b;
        u32 direction;
    } cases[] = {{"a1", "h8", 9}, {"h1", "a8", 7}, {"a1", "a8", 1}, {"a1", "h1", 8},
                 {"a1", "b3", 0}, {"e4", "e4", 0}, {"c3", "a5", 7}, {"h8", "a1", 9}};
    for (const Case& c : cases) EXPECT_EQ(Direction[sq(c.a)][sq(c.b)], c.direction) << c.a << c.b;
    Bitboard a2_a7 = 0;
    for (u32 r = 1; r <= 6; ++r) a2_a7 |= bit(r);
    EXPECT_EQ(Between[sq("a1")][sq("a8")], a2_a7);
    EXPECT_EQ(Between[sq("a8")][sq("a1")], a2_a7);
    EXPECT_EQ(Between[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(Between[sq("c1")][sq("f4")], bit(sq("d2")) | bit(sq("e3")));
    EXPECT_EQ(Distance[sq("a1")][sq("h8")], 7);
    EXPECT_EQ(Distance[sq("e4")][sq("f6")], 2);
    EXPECT_EQ(popcount(KnightAttacks[sq("a1")]), 2u);
    EXPECT_EQ(popcount(KingAttacks[sq("e4")]), 8u);
    EXPECT_EQ(LineMask[0][sq("a1")], RookRays[sq("a1")] | BishopRays[sq("a1")]);
    EXPECT_EQ(LineMask[1][sq("e4")], file_mask(4) & ~bit(sq("e4")));
    EXPECT_EQ(PawnAttacks[0][sq("e4")], bit(sq("d3")) | bit(sq("f3")));
    EXPECT_EQ(PawnAttacks[1][sq("e4")], bit(sq("d5")) | bit(sq("f5")));
    EXPECT_EQ(PawnAttacks[0][sq("e1")], 0u);
}

TEST(Geometry, CastleMask) {
    EXPECT_EQ(CastleMask[sq("a1")], 14u);
    EXPECT_EQ(CastleMask[sq("h1")], 13u);
    EXPECT_EQ(CastleMask[sq("a8")], 11u);
    EXPECT_EQ(CastleMask[sq("h8")], 7u);
    EXPECT_EQ(CastleMask[sq("e1")], 12u);
    EXPECT_EQ(CastleMask[sq("e8")], 3u);
    EXPECT_EQ(CastleMask[sq("d4")], 15u);
}

TEST(Keys, IdentitiesOfTheKeyTables) {
    for (u32 f = 0; f < 8; ++f) {
        EXPECT_EQ(PieceKey[0][f * 8 + 7], PieceKey[8][f * 8 + 7]);  // wP = wQ on rank 8
        EXPECT_EQ(PieceKey[1][f * 8], PieceKey[9][f * 8]);          // bP = bQ on rank 1
        EXPECT_EQ(en_passant_key(f * 8 + 5), PieceKey[10][f * 8 + 7]);
    }
    EXPECT_EQ(CastleKey[0], 0u);
    EXPECT_EQ(CastleKey[1], PieceKey[0][0]);
    EXPECT_EQ(CastleKey[15], PieceKey[0][0] ^ PieceKey[0][8] ^ PieceKey[0][16] ^ PieceKey[0][24]);
    // The first key drawn (White pawn on a1) from the seeded 15-bit generator.
    u32 state = 0x640D16F5u;
    u64 k = 0;
    for (int i = 0; i < 5; ++i) {
        state = state * 214013u + 2531011u;
        k = (k << 15) ^ ((state >> 16) & 0x7FFF);
    }
    EXPECT_EQ(PieceKey[0][0], k);
    EXPECT_EQ(PieceKey[0][0] >> 60, k >> 60);
}

TEST(Keys, EnPassantKeyEqualsKingOnEighthRank) {
    // A position with an en passant square on file e hashes PieceKey[wK][e8] in addition.
    Position with = fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Position without = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(with.ep_square, sq("d6"));
    EXPECT_EQ(with.key ^ without.key, PieceKey[10][sq("d8")]);
}

TEST(Keys, StartKeyReturnsAfterKnightTour) {
    Position pos = fen(START_FEN);
    const u64 start = pos.key;
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    MoveUndo u[4];
    for (int i = 0; i < 4; ++i) {
        u[i].promotion = 0;
        make_move(pos, sq(moves[i]), sq(moves[i] + 2), u[i]);
    }
    EXPECT_EQ(pos.key, start);
    EXPECT_EQ(compute_key(pos), start);
}

TEST(Material, IndexOfKnownPositions) {
    EXPECT_EQ(fen(START_FEN).material_index, 236195u);
    EXPECT_EQ(fen(START_FEN).game_phase, 64);
    EXPECT_EQ(fen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1").material_index, 729u);
    EXPECT_EQ(fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1").material_index, 0u);
}

TEST(Magic, TablesVerifyWithoutCollision) {
    static Bitboard area[ROOK_TABLE_ENTRIES + BISHOP_TABLE_ENTRIES];
    EXPECT_EQ(init_magics(area), 0u);
    // Blocks are packed: the last square's block ends exactly at each kind's total.
    EXPECT_EQ(RookAttacks[63] + (1u << (64 - RookShift[63])), area + ROOK_TABLE_ENTRIES);
    EXPECT_EQ(BishopAttacks[0], area + ROOK_TABLE_ENTRIES);
    EXPECT_EQ(BishopAttacks[63] + (1u << (64 - BishopShift[63])),
              area + ROOK_TABLE_ENTRIES + BISHOP_TABLE_ENTRIES);
    EXPECT_EQ(RookMask[sq("a1")], 0x000101010101017Eull);
}

TEST(Magic, AttacksMatchRayWalking) {
    // rook_attacks(a1) with a piece on a4 and an empty first rank = {a2, a3, a4, b1..h1}.
    Bitboard expect = bit(sq("a2")) | bit(sq("a3")) | bit(sq("a4"));
    for (u32 f = 1; f < 8; ++f) expect |= bit(f * 8);
    EXPECT_EQ(rook_attacks(sq("a1"), bit(sq("a4"))), expect);
    // Compare with a slow ray walk on random occupancies for every square.
    u64 state = 0x9E3779B97F4A7C15ull;
    auto rnd = [&] { return xorshift(state); };
    auto walk = [](u32 s, Bitboard occ, const int(*d)[2]) {
        Bitboard r = 0;
        for (int k = 0; k < 4; ++k)
            for (int f = int(s >> 3) + d[k][0], rk = int(s & 7) + d[k][1];
                 f >= 0 && f < 8 && rk >= 0 && rk < 8; f += d[k][0], rk += d[k][1]) {
                r |= bit(u32(f * 8 + rk));
                if (occ & bit(u32(f * 8 + rk))) break;
            }
        return r;
    };
    const int rook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const int bish[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 2000; ++i) {
        const u32 s = u32(rnd() & 63);
        const Bitboard occ = rnd() & rnd();
        ASSERT_EQ(rook_attacks(s, occ), walk(s, occ, rook));
        ASSERT_EQ(bishop_attacks(s, occ), walk(s, occ, bish));
    }
    // And every entry of both tables: each square with every subset of its occupancy mask.
    for (u32 s = 0; s < 64; ++s) {
        Bitboard occ = 0;
        do {
            ASSERT_EQ(rook_attacks(s, occ), walk(s, occ, rook)) << s << " " << occ;
            occ = (occ - RookMask[s]) & RookMask[s];
        } while (occ);
        do {
            ASSERT_EQ(bishop_attacks(s, occ), walk(s, occ, bish)) << s << " " << occ;
            occ = (occ - BishopMask[s]) & BishopMask[s];
        } while (occ);
    }
}
