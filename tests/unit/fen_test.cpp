// FEN in and out, validation of FEN text, and the piece-square sums of set-up positions.
#include <cstring>
#include <string>
#include "board/geometry.h"
#include "eval/pst.h"
#include "test_main.h"

TEST(Fen, StartPosition) {
    const Position pos = fen(START_FEN);
    EXPECT_EQ(pos.castling, 15u);
    EXPECT_EQ(pos.ep_square, NO_SQUARE);
    EXPECT_EQ(pos.halfmove, 0);
    EXPECT_EQ(pos.side, WHITE);
    EXPECT_EQ(pos.material_index, 236195u);
    EXPECT_EQ(pos.game_phase, 64);
    EXPECT_EQ(pos.pst_mid, 0);
    EXPECT_EQ(pos.pst_end, 0);
    EXPECT_TRUE(position_is_ok(pos));
}

TEST(Fen, RoundTrips) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {START_FEN, START_FEN},
        {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 51 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 51 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // Trailing fields may be missing.
        {"4k3/8/8/8/8/8/8/4K3 b", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        // Rights without king and rook on their squares are dropped.
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1"},
        // An en passant square without the pawn that made the double step is dropped.
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // The halfmove clock is capped.
        {"4k3/8/8/8/8/8/8/4K3 w - - 300 1", "4k3/8/8/8/8/8/8/4K3 w - - 100 1"},
    };
    for (const Case& c : cases) {
        const Position pos = fen(c.in);
        char buf[128];
        const u32 n = print_fen(buf, pos);
        EXPECT_EQ(std::string(buf), std::string(c.out) + "\n") << c.in;
        EXPECT_EQ(n, std::strlen(buf));
        EXPECT_TRUE(position_is_ok(pos)) << c.in;
    }
    EXPECT_EQ(fen("rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 1").ep_square, 34);
    EXPECT_EQ(fen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1").castling, 6u);
}

TEST(Fen, FullmoveNumberIsReadAndWritten) {
    // The position keeps no move number: it is read for the caller and written as given.
    struct Case {
        const char* in;
        u32 fullmove;
        const char* out;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 3 37", 37, "4k3/8/8/8/8/8/8/4K3 w - - 3 37"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 0", 1, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 b", 1, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 12345678901", MAX_FULLMOVE,
         "4k3/8/8/8/8/8/8/4K3 w - - 0 999999"},
    };
    for (const Case& c : cases) {
        Position pos = {};
        u32 fullmove = 0;
        ASSERT_GE(parse_fen(c.in, pos, false, &fullmove), 0) << c.in;
        EXPECT_EQ(fullmove, c.fullmove) << c.in;
        char buf[128];
        print_fen(buf, pos, fullmove);
        EXPECT_EQ(std::string(buf), std::string(c.out) + "\n") << c.in;
    }
}

TEST(Fen, InvalidTextChangesNothing) {
    const char* bad[] = {
        "",
        "8/8/8/8/8/8/8/8 w - - 0 1",                   // no kings
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",              // two White kings
        "4k3/8/8/8/8/8/8/4K3",                         // no side
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",               // bad side
        "4k3/8/8/8/8/8/8 w - - 0 1",                   // seven rows
        "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",             // nine rows
        "4k4/8/8/8/8/8/8/4K3 w - - 0 1",               // nine squares
        "4k2/8/8/8/8/8/8/4K3 w - - 0 1",               // seven squares
        "4k3/8/8/8/8/8/8/4K2X w - - 0 1",              // bad letter
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",              // pawn on rank 1
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",              // pawn on rank 8
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",       // nine pawns
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",              // White in check, Black to move
        "3k4/3K4/8/8/8/8/8/8 w - - 0 1",               // kings touch
        "4k3/8/8/8/8/8/8/4K3 w - e4 0 1",              // en passant rank
        "4k3/8/8/8/8/8/8/4K3 w - e3 0 1",              // wrong side's rank
        "4k3/8/8/8/8/8/8/4K3 w KX - 0 1",              // castling letter
        "qqqqkqqq/qqqqqqqq/q7/8/8/8/8/4K3 w - - 0 1",  // 17 pieces
        "4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1",      // 8 pawns and a 2nd queen
        "4k3/8/8/8/8/8/PPPPPPPP/NNN1K3 w - - 0 1",     // 8 pawns and a 3rd knight
    };
    for (const char* t : bad) {
        Position pos = fen(START_FEN);
        const Position before = pos;
        EXPECT_LT(parse_fen(t, pos), 0) << t;
        EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0) << t;
    }
}

TEST(Fen, LimitsAreInclusive) {
    const char* good[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/8/4K3 w - - 0 1",    // 16 pieces
        "qqqqkqqq/q7/8/8/8/8/8/4K3 w - - 0 1",          // 8 promoted queens, no pawns
        "4k3/8/8/8/8/8/PPPPPPP1/NNN1K3 w - - 0 1",      // 7 pawns and a 3rd knight
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",  // 8 pawns each
        "4k3/8/8/8/8/8/8/4K2r w - - 0 1",               // side to move in check is fine
    };
    for (const char* t : good) {
        Position pos = {};
        EXPECT_GE(parse_fen(t, pos), 0) << t;
    }
}

TEST(Fen, ReadsNothingPastTheGivenLength) {
    // The board field is cut by the length: rejected, even though the bytes behind are valid.
    const char text[] = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
    Position pos = {};
    EXPECT_LT(parse_fen(text, 10, pos), 0);
    EXPECT_GE(parse_fen(text, 21, pos), 0);  // board and side only
    // Text that is not NUL-terminated.
    char raw[21];
    std::memcpy(raw, text, sizeof raw);
    EXPECT_GE(parse_fen(raw, sizeof raw, pos), 0);
}

TEST(PieceSquare, StartUpValues) {
    const PstEntry wn = PieceSquare[piece_index(KNIGHT, 0)][sq("e4")];
    const PstEntry bn = PieceSquare[piece_index(KNIGHT, 1)][sq("e5")];
    EXPECT_EQ(wn.mid, 415);
    EXPECT_EQ(wn.end, 523);
    EXPECT_EQ(bn.mid, -415);
    EXPECT_EQ(bn.end, -523);
    const PstEntry e8 = PieceSquare[piece_index(PAWN, 0)][sq("e8")];
    EXPECT_EQ(e8.mid, 1059);
    EXPECT_EQ(e8.end, 1663);
    EXPECT_EQ(PieceSquare[piece_index(PAWN, 0)][sq("e1")].mid, 0);
    EXPECT_EQ(PieceSquare[piece_index(PAWN, 0)][sq("e1")].end, 0);
}

TEST(PieceSquare, PawnOrientationFollowsTheKings) {
    auto mid = [](const char* s) { return PieceSquare[piece_index(PAWN, 0)][sq(s)].mid; };
    orient_pawn_table(fen("4k3/8/8/8/8/8/8/6K1 w - - 0 1"));
    EXPECT_EQ(mid("g2"), 173);
    EXPECT_EQ(mid("b2"), 93);
    const PstEntry before_black = PieceSquare[piece_index(PAWN, 1)][sq("b7")];
    orient_pawn_table(fen("4k3/8/8/8/8/8/8/2K5 w - - 0 1"));
    EXPECT_EQ(mid("g2"), 93);
    EXPECT_EQ(mid("b2"), 173);
    EXPECT_EQ(PieceSquare[piece_index(PAWN, 1)][sq("b7")].mid, before_black.mid);
    // Back to the start-up orientation for the other tests.
    init_piece_square();
}

TEST(Fen, Chess960CastlingFields) {
    // Shredder-FEN (rook files) and X-FEN (KQkq for the outermost rooks, a file where that is
    // another rook) name the same rights, and a FEN is written back in the form it came in.
    struct Case {
        const char* in;
        bool chess960;
        u32 rights;
        const char* field;  // as written back
    } cases[] = {
        {"nrbqbkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQBKRN w GBgb - 0 1", false, 15, "GBgb"},
        {"nrbqbkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQBKRN w KQkq - 0 1", true, 15, "KQkq"},
        {"nrbqbkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQBKRN w KQkq - 0 1", false, 0, "-"},
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w GBgb - 0 1", true, 15, "GBgb"},  // g is not outermost
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w KQkq - 0 1", true, 15, "KQkq"},  // K is the h rook
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false, 15, "HAha"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, 15, "KQkq"},
        {"4k3/8/8/8/8/8/8/R3K2R w Bb - 0 1", false, 0, "-"},  // no rook on b1
    };
    for (const Case& c : cases) {
        Position pos = {};
        ASSERT_GE(parse_fen(c.in, pos, c.chess960), 0) << c.in;
        EXPECT_EQ(pos.castling, c.rights) << c.in;
        char out[128];
        print_fen(out, pos);
        EXPECT_EQ(
            std::string(out).substr(std::string(out).find(' ') + 3).substr(0, std::strlen(c.field)),
            c.field)
            << c.in << " -> " << out;
    }
    // Standard chess in either form is the standard array: its castling is the king's step.
    Position a = {}, b = {};
    parse_fen("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", a);
    parse_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", b, true);
    EXPECT_EQ(a.chess960, 0);
    EXPECT_EQ(a.key, b.key);
}

TEST(Fen, MoveTextOfCastling) {
    // Castling read as O-O, king takes own rook, or the king's step where that is no plain move.
    struct Case {
        const char* fen;
        const char* text;
        const char* move;  // the internal move, "" when the text names none
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "O-O", "g1h1"},  // the king stays on g1
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1", "g1b1"},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1c1", "g1b1"},  // the king's step
        {"rk6/8/8/8/8/8/8/RK6 w Aa - 0 1", "b1c1", "b1c1"},        // a plain king move
        {"rk6/8/8/8/8/8/8/RK6 w Aa - 0 1", "0-0-0", "b1a1"},
        {"rk6/8/8/8/8/8/8/RK6 w Aa - 0 1", "O-O", ""},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", ""},  // no promotion piece
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8k", ""},
    };
    for (const Case& c : cases) {
        const Position pos = fen(c.fen);
        Move m;
        u32 selector;
        const bool ok = parse_move_text(pos, c.text, m, selector);
        EXPECT_EQ(ok, c.move[0] != 0) << c.fen << " " << c.text;
        if (ok && c.move[0]) {
            char text[8];
            move_to_text(text, m.from, m.to, false, 0);
            EXPECT_STREQ(text, c.move) << c.fen << " " << c.text;
        }
    }
}
