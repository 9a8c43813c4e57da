// Move generation, attack queries and check detection.
#include "board/movegen.h"
#include <algorithm>
#include <string>
#include <vector>
#include "board/attacks.h"
#include "board/makemove.h"
#include "test_main.h"

namespace {
std::string text(Move m) {
    char b[8];
    move_to_text(b, m.from, m.to, false, 0);
    return b;
}
std::vector<std::string> moves_of(const Position& pos, bool legal_only = false) {
    Move list[MAX_MOVES];
    u32 n;
    if (legal_only) {
        n = generate_legal_moves(pos, list);
    } else {
        const u32 K = pos.king_square[pos.side - 1];
        const u32 a = find_attacker(pos, K, pos.side);
        n = a ? generate_evasions(pos, list, K, a - 64) : generate_moves(pos, list);
    }
    std::vector<std::string> v;
    for (u32 i = 0; i < n; ++i) v.push_back(text(list[i]));
    return v;
}
bool has(const std::vector<std::string>& v, const char* m) {
    return std::find(v.begin(), v.end(), m) != v.end();
}
}  // namespace

TEST(MoveGen, StartPositionOrder) {
    const std::vector<std::string> expect = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a4", "b2b4", "c2c4",
                                             "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "a2a3", "b2b3",
                                             "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3"};
    EXPECT_EQ(moves_of(fen(START_FEN)), expect);
}

TEST(MoveGen, PinnedPieces) {
    struct Case {
        const char* fen;
        const char* move;
        bool listed;
    } cases[] = {
        // Pawn pinned along its file may push.
        {"4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e3", true},
        {"4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", true},
        // Pawn on e2 pinned diagonally against f1 by a bishop on d3: it may only take it.
        {"7k/8/8/8/8/3b4/4P3/5K2 w - - 0 1", "e2e3", false},
        {"7k/8/8/8/8/3b4/4P3/5K2 w - - 0 1", "e2d3", true},
        {"7k/8/8/8/2b5/8/4P3/5K2 w - - 0 1", "e2e3", false},
        // Pinned along the rank: no moves at all.
        {"7k/8/8/K2P3r/8/8/8/8 w - - 0 1", "d5d6", false},
        // With the Black pawn just arrived on e5 the d-pawn may push, but the en passant
        // capture would expose the king along the rank.
        {"7k/8/8/K2Pp2r/8/8/8/8 w - e6 0 1", "d5d6", true},
        {"7k/8/8/K2Pp2r/8/8/8/8 w - e6 0 1", "d5e6", false},
        // Pinned knight has no moves, pinned rook moves along the pin line only.
        {"4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", false},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},
        {"4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
        {"7k/8/8/8/b7/8/2Q5/3K4 w - - 0 1", "c2b3", true},
        {"7k/8/8/8/b7/8/2Q5/3K4 w - - 0 1", "c2c3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has(moves_of(fen(c.fen)), c.move), c.listed) << c.fen << " " << c.move;
}

TEST(MoveGen, CastlingConditions) {
    struct Case {
        const char* fen;
        bool queen_side, king_side;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", false, true},   // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", true, false},   // g1 occupied
        {"r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq - 0 1", true, false},  // f1 attacked
        {"r3k2r/8/8/8/8/3r4/8/R3K2R w KQkq - 0 1", false, true},  // d1 attacked
        {"r3k2r/8/8/8/8/1r6/8/R3K2R w KQkq - 0 1", true, true},   // only b1 attacked
        {"r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq - 0 1", true, false},  // pawn covers f1
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", true, false},
        {"8/8/8/8/8/8/6k1/R3K2R w KQ - 0 1", true, false},  // enemy king next to f1, g1
    };
    for (const Case& c : cases) {
        const auto v = moves_of(fen(c.fen));
        EXPECT_EQ(has(v, "e1c1"), c.queen_side) << c.fen;
        EXPECT_EQ(has(v, "e1g1"), c.king_side) << c.fen;
    }
    // Never in check.
    EXPECT_FALSE(has(moves_of(fen("r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1")), "e1g1"));
}

TEST(MoveGen, Evasions) {
    // Double check: only king moves.
    for (const std::string& m : moves_of(fen("4k3/8/8/8/8/5n2/8/R3K2r w - - 0 1")))
        EXPECT_EQ(m.substr(0, 2), "e1");
    // Rook on a1 checks the king on a4: interpositions visited a2 first, a5 is not a flight.
    const auto v = moves_of(fen("7k/8/8/8/K7/8/8/r1N5 w - - 0 1"));
    EXPECT_FALSE(has(v, "a4a5"));
    EXPECT_TRUE(has(v, "c1a2"));
    EXPECT_TRUE(has(v, "a4b5"));
    // The en passant capture of the checking pawn is an evasion.
    EXPECT_TRUE(has(moves_of(fen("8/8/8/3pP3/4K3/8/8/7k w - d6 0 1")), "e5d6"));
    // ... but not when it leaves the king in check along the rank.
    EXPECT_FALSE(has(moves_of(fen("7k/8/8/K2Pp2r/8/8/8/8 w - e6 0 1")), "d5e6"));
}

TEST(MoveGen, GameState) {
    EXPECT_EQ(game_state(fen(START_FEN)), 0u);
    // Fool's mate: White to move is checkmated.
    EXPECT_EQ(game_state(fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3")), 2u);
    EXPECT_EQ(game_state(fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")), 1u);
    EXPECT_EQ(game_state(fen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1")), 1u);
    EXPECT_EQ(game_state(fen("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1")), 2u);
}

TEST(MoveGen, IsListedMoveDoesNoKingTest) {
    const Position pos = fen("7k/8/8/8/5n2/8/8/4K3 w - - 0 1");
    EXPECT_EQ(is_listed_move(pos, sq("e1"), sq("e2")), 1u);  // attacked by the knight
    EXPECT_EQ(is_listed_move(pos, sq("e1"), sq("e3")), 0u);
    EXPECT_FALSE(has(moves_of(pos, true), "e1e2"));
}

TEST(MoveGen, LongestKnownMoveListFits) {
    // 218 legal moves; every list has room for it.
    const Position pos = fen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(moves_of(pos, true).size(), 218u);
}

TEST(MoveGen, CapturesAndPromotions) {
    const auto v = [](const char* f) {
        Move list[MAX_MOVES];
        const Position pos = fen(f);
        std::vector<std::string> r;
        for (u32 i = 0, n = generate_captures(pos, list); i < n; ++i) r.push_back(text(list[i]));
        return r;
    };
    EXPECT_TRUE(v(START_FEN).empty());
    const auto w = v("1n5k/P7/8/8/8/8/6p1/K6N w - - 0 1");
    EXPECT_TRUE(has(w, "a7a8"));
    EXPECT_TRUE(has(w, "a7b8"));
    const auto b = v("1n5k/P7/8/8/8/8/6p1/K6N b - - 0 1");
    EXPECT_TRUE(has(b, "g2g1"));
    EXPECT_TRUE(has(b, "g2h1"));
}

TEST(Attacks, FindAttacker) {
    EXPECT_EQ(find_attacker(fen("7k/8/8/8/8/5n2/8/4K3 w - - 0 1"), sq("e1"), WHITE),
              64u + sq("f3"));
    EXPECT_EQ(find_attacker(fen("7k/8/8/8/8/5n2/3p4/4K3 w - - 0 1"), sq("e1"), WHITE),
              64u + sq("d2"));
    // The enemy king is never an attacker.
    Position kings = fen("8/8/8/8/8/3k4/8/4K3 b - - 0 1");
    MoveUndo u;
    u.promotion = 0;
    make_move(kings, sq("d3"), sq("d2"), u);  // kings side by side (set up, not legal play)
    EXPECT_EQ(find_attacker(kings, sq("e1"), WHITE), 0u);
    EXPECT_EQ(attacked_by_pieces(kings, sq("e1"), WHITE), 0u);
    // attacked_by_pieces ignores pawns.
    const Position pawn = fen("7k/8/8/8/8/8/3p4/4K3 w - - 0 1");
    EXPECT_EQ(attacked_by_pieces(pawn, sq("e1"), WHITE), 0u);
    EXPECT_NE(find_attacker(pawn, sq("e1"), WHITE), 0u);
}

TEST(Attacks, GivesCheck) {
    struct Case {
        const char* fen;
        const char* move;
        u32 check;
    } cases[] = {
        {"k7/8/8/8/N7/8/8/R3K3 w - - 0 1", "a4b6", 1},  // discovered
        {"k7/8/8/8/N7/8/8/R3K3 w - - 0 1", "a4c3", 1},
        {"k7/p7/8/8/R7/8/8/R3K3 w - - 0 1", "a4a6", 0},  // stays on the line
        {"k7/p7/8/8/R7/8/8/R3K3 w - - 0 1", "a4b4", 0},  // pawn still blocks
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", 1},   // promotion judged as a queen
        {"8/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7e8", 1},   // diagonal step
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},   // castling rook checks
        {"3k4/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
        {"k7/8/8/3pP3/8/8/B7/4K3 w - d6 0 1", "e5d6", 0},
        {"k7/8/8/3pP3/8/8/8/4K2B w - d6 0 1", "e5d6", 1},  // opens h1-a8 through d5
        {"4k3/8/8/8/8/3B4/8/4K3 w - - 0 1", "d3c4", 0},
        {"4k3/8/8/8/8/3B4/8/4K3 w - - 0 1", "d3b5", 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", 1},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "a1c2", 0},
    };
    for (const Case& c : cases) {
        const Position pos = fen(c.fen);
        EXPECT_EQ(gives_check(pos, sq(c.move), sq(c.move + 2)), c.check) << c.fen << " " << c.move;
    }
}

// The node's check information gives the same answer as the full test, and both the true one,
// for every move of the positions of long random games (and of Chess960 positions with castling
// at hand: kings and rooks on other files, a rook that checks from its castling square).
TEST(Attacks, CheckInfoAgreesWithGivesCheck) {
    const char* starts[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
                            "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1",
                            "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1",
                            "2r1kr2/8/8/8/8/8/8/2RK1R2 w FCfc - 0 1"};
    u64 state = 0x243F6A8885A308D3ull;
    u32 checked = 0, checks = 0;
    for (const char* start : starts)
        for (int game = 0; game < 30; ++game) {
            Position pos = fen(start);
            for (int ply = 0; ply < 120; ++ply) {
                Move list[MAX_MOVES];
                const u32 n = generate_legal_moves(pos, list);
                if (n == 0) break;
                CheckInfo ci;
                check_info(pos, ci);
                for (u32 i = 0; i < n; ++i) {
                    const u32 full = gives_check(pos, list[i].from, list[i].to);
                    ASSERT_EQ(gives_check(pos, ci, list[i].from, list[i].to), full)
                        << start << " ply " << ply;
                    // The truth: the move made (a promotion to a queen, as the test assumes).
                    MoveUndo t;
                    t.promotion = 0;
                    make_move(pos, list[i].from, list[i].to, t);
                    const u32 truth = find_attacker(pos, own_king(pos), pos.side) != 0;
                    unmake_move(pos, t);
                    ASSERT_EQ(full, truth) << start << " ply " << ply << " move "
                                           << u32(list[i].from) << "-" << u32(list[i].to);
                    checks += full;
                    ++checked;
                }
                MoveUndo u;
                u.promotion = u8(xorshift(state) & 3);
                const Move m = list[xorshift(state) % n];
                make_move(pos, m.from, m.to, u);
            }
        }
    EXPECT_GT(checked, 100000u);
    EXPECT_GT(checks, 1000u);
}
