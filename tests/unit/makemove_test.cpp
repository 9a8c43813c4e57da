// make_move / unmake_move: incremental fields against from-scratch values.
#include "board/makemove.h"
#include <cstring>
#include "board/geometry.h"
#include "board/movegen.h"
#include "test_main.h"

namespace {
MoveUndo play(Position& pos, const char* m, u8 promotion = 0) {
    MoveUndo u;
    u.promotion = promotion;
    make_move(pos, sq(m), sq(m + 2), u);
    return u;
}
}  // namespace

TEST(MakeMove, SpecificMoves) {
    Position pos = fen(START_FEN);
    const u64 k0 = pos.key;
    MoveUndo u = play(pos, "e2e4");
    EXPECT_EQ(pos.ep_square, NO_SQUARE);  // no Black pawn beside e4
    EXPECT_EQ(pos.key, k0 ^ SideKey ^ PieceKey[0][sq("e2")] ^ PieceKey[0][sq("e4")]);
    EXPECT_EQ(pos.halfmove, 0);
    EXPECT_EQ(u.kind, KIND_QUIET);

    pos = fen("4k3/4p3/8/3P4/8/8/8/4K3 b - - 3 1");
    play(pos, "e7e5");
    EXPECT_EQ(pos.ep_square, 37);
    EXPECT_TRUE(position_is_ok(pos));

    pos = fen("r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1");
    u = play(pos, "g2a8");
    EXPECT_EQ(pos.castling, 2u + 1u + 8u);  // Black lost the queen side
    EXPECT_EQ(u.kind, KIND_CAPTURE);
    pos = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    u = play(pos, "e1g1");
    EXPECT_EQ(u.kind, KIND_CASTLING);
    EXPECT_EQ(pos.board[sq("f1")], make_code(ROOK, 0));
    EXPECT_EQ(pos.board[sq("h1")], 0);
    EXPECT_EQ(pos.king_square[0], sq("g1"));
    EXPECT_EQ(pos.castling, 12u);
    EXPECT_TRUE(position_is_ok(pos));

    pos = fen("1n5k/P7/8/8/8/8/8/K7 w - - 0 1");
    const Position before = pos;
    u = play(pos, "a7b8");
    EXPECT_EQ(u.kind, 6u);
    EXPECT_TRUE(position_is_ok(pos));
    unmake_move(pos, u);
    EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0);

    pos = fen("7k/P7/8/8/8/8/8/K7 w - - 0 1");
    const i32 phase = pos.game_phase;
    const u32 index = pos.material_index;
    play(pos, "a7a8", 3);
    EXPECT_EQ(pos.board[sq("a8")], make_code(KNIGHT, 0));
    EXPECT_EQ(pos.game_phase, phase + 3);
    EXPECT_EQ(pos.material_index, index + 1 - 2916);
    EXPECT_TRUE(position_is_ok(pos));

    pos = fen("7k/8/8/3pP3/8/8/8/K7 w - d6 0 1");
    u = play(pos, "e5d6");
    EXPECT_EQ(u.kind, KIND_EN_PASSANT);
    EXPECT_EQ(u.captured_square, sq("d5"));
    EXPECT_EQ(pos.board[sq("d5")], 0);
    EXPECT_TRUE(position_is_ok(pos));
}

// Long random games: after every make and unmake every redundant field equals its value from
// scratch, and unmake restores the exact bytes.
TEST(MakeMove, HalfmoveClockSaturatesInsteadOfWrapping) {
    // The clock's 8-bit field: past 255 reversible plies it stays there (a wrap would make a
    // position of 264 such plies look like one of 8, no longer a draw by the rule); unmaking
    // gives each earlier count back.
    Position pos = fen("4k3/8/8/8/8/8/QQ6/4K3 w - - 100 1");
    MoveUndo undo[264];
    const char* shuffle[] = {"e1d1", "e8d8", "d1e1", "d8e8"};
    for (u32 i = 0; i < 264; ++i) {
        undo[i] = play(pos, shuffle[i % 4]);
        EXPECT_EQ(pos.halfmove, i + 101 < HALFMOVE_MAX ? i + 101 : HALFMOVE_MAX) << i;
    }
    for (u32 i = 264; i-- > 0;) unmake_move(pos, undo[i]);
    EXPECT_EQ(pos.halfmove, 100);
}

TEST(MakeMove, Chess960Castling) {
    // King f1 takes its rook g1: the king lands on g1, the rook on f1.
    Position pos = fen("5kr1/8/8/8/8/8/8/5KR1 w Gg - 0 1");
    const Position before = pos;
    MoveUndo u = play(pos, "f1g1");
    EXPECT_EQ(u.kind, KIND_CASTLING);
    EXPECT_EQ(pos.board[sq("g1")], make_code(KING, 0));
    EXPECT_EQ(pos.board[sq("f1")], make_code(ROOK, 0));
    EXPECT_EQ(pos.castling, 8u);
    EXPECT_TRUE(position_is_ok(pos));
    unmake_move(pos, u);
    EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0);
    // King b1 with the rook a1: c1 and d1; the rook on a1 shields nothing any more.
    pos = fen("r3k3/8/8/8/8/8/8/RK6 w A - 0 1");
    Move list[MAX_MOVES];
    u32 n = generate_legal_moves(pos, list);
    bool castles = false;
    for (u32 i = 0; i < n; ++i) castles |= list[i].from == sq("b1") && list[i].to == sq("a1");
    EXPECT_TRUE(castles);
    play(pos, "b1a1");
    EXPECT_EQ(pos.board[sq("c1")], make_code(KING, 0));
    EXPECT_EQ(pos.board[sq("d1")], make_code(ROOK, 0));
    // A rook behind the castling rook on the rank would attack the king's new square once the
    // castling rook has gone: no castling.
    pos = fen("4k3/8/8/8/8/8/8/rRK5 w B - 0 1");
    n = generate_legal_moves(pos, list);
    for (u32 i = 0; i < n; ++i) EXPECT_FALSE(list[i].from == sq("c1") && list[i].to == sq("b1"));
}

TEST(MakeMove, RandomGamesKeepEveryFieldExact) {
    // Chess960 too: castling kings and rooks that land on each other's squares (king f1 rook
    // g1, king b8 rook a8... ), a king that stays where it is (g1 with the rook on h1).
    const char* starts[] = {START_FEN,
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                            "nrbqbkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQBKRN w GBgb - 0 1",
                            "rk4rb/8/8/8/8/8/8/RK4RB w GAga - 0 1",
                            "4r1kr/8/8/8/8/8/8/4R1KR w HEhe - 0 1",
                            "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 b GBgb - 0 1"};
    u64 state = 88172645463325252ull;
    auto rnd = [&] { return xorshift(state); };
    u32 checked = 0;
    for (const char* start : starts)
        for (int game = 0; game < 40; ++game) {
            Position pos = fen(start);
            Position saved[200];
            MoveUndo undo[200];
            int ply = 0;
            for (; ply < 200; ++ply) {
                Move list[MAX_MOVES];
                const u32 n = generate_legal_moves(pos, list);
                if (n == 0) break;
                const Move m = list[rnd() % n];
                saved[ply] = pos;
                undo[ply].promotion = u8(rnd() & 3);
                make_move(pos, m.from, m.to, undo[ply]);
                ASSERT_TRUE(position_is_ok(pos)) << start << " ply " << ply;
                // advance_key predicts the key up to rights changes and under-promotions.
                Position k = saved[ply];
                advance_key(k, m.from, m.to);
                if (!((undo[ply].kind & KIND_PROMOTION) && undo[ply].promotion)) {
                    ASSERT_EQ(k.key ^ CastleKey[saved[ply].castling] ^ CastleKey[pos.castling],
                              pos.key);
                }
                ++checked;
            }
            while (ply-- > 0) {
                unmake_move(pos, undo[ply]);
                ASSERT_EQ(std::memcmp(&pos, &saved[ply], sizeof pos), 0) << start << " ply " << ply;
            }
        }
    EXPECT_GT(checked, 10000u);
}
