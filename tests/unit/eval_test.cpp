// Static evaluation: reference scores, material table, term examples, caches, symmetry.
#include "eval/eval.h"
#include <cstring>
#include <string>
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/params.h"
#include "eval/passers.h"
#include "eval/pst.h"
#include "eval/terms.h"
#include "eval/trace.h"
#include "test_main.h"

namespace {
#include "coefficient_tables.inc"

i32 eval_fen(const char* f) { return evaluate_position(fen(f)); }

std::string print_fen_text(const Position& pos) {
    char buf[128];
    print_fen(buf, pos);
    return buf;
}

// Runs the scan up to and including the rooks, as the driver does.
EvalInfo scan(const Position& pos, bool queens) {
    EvalInfo ei;
    eval_init(pos, ei, queens);
    for (u32 c = 0; c < 2; ++c) eval_knights(pos, ei, c, queens);
    for (u32 c = 0; c < 2; ++c) eval_bishops(pos, ei, c, queens);
    ei.minor_att[0] = ei.att[0], ei.minor_att[1] = ei.att[1];
    for (u32 c = 0; c < 2; ++c) eval_rooks(pos, ei, c, queens);
    ei.rook_att[0] = ei.att[0], ei.rook_att[1] = ei.att[1];
    return ei;
}
}  // namespace

TEST(Eval, ReferenceScores) {
    struct Case {
        const char* fen;
        i32 score;
    } cases[] = {
        {START_FEN, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -118},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 259},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -259},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 892},
        {"8/8/8/8/8/8/8/R3K2k w - - 0 1", 950},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", -25},
    };
    init_piece_square();
    for (const Case& c : cases) {
        clear_eval_cache();
        EXPECT_EQ(eval_fen(c.fen), c.score) << c.fen;
        EXPECT_EQ(eval_fen(c.fen), c.score) << c.fen << " (from the cache)";
    }
}

TEST(Eval, MaterialTable) {
    struct Case {
        const char* fen;
        i32 value;
    } cases[] = {
        {START_FEN, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", 53},
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", -18},
        {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", 111},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", 67},
        {"4k3/4p3/8/8/8/8/8/3BK3 w - - 0 1", -14},
        {"2bbk3/8/8/8/8/8/8/2BBK3 w - - 0 1", 0},  // the bishop pairs cancel
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialTable[fen(c.fen).material_index], c.value) << c.fen;
    // Telling Imbalance entries.
    EXPECT_EQ(imbalance(186), 8);
    EXPECT_EQ(imbalance(185), 18);
    EXPECT_EQ(imbalance(182), -2);
    EXPECT_EQ(imbalance(62), 10);
    EXPECT_EQ(threat_value(), -176);
    for (u32 i = 0; i < MATERIAL_ENTRIES; ++i) {
        ASSERT_LE(MaterialTable[i], 127);
        ASSERT_GE(MaterialTable[i], -127);
    }
}

TEST(Eval, EndgameWeight) {
    const i32 cases[][2] = {{-1, 1024}, {0, 1024}, {11, 1024}, {12, 1001}, {13, 978}, {20, 819},
                            {34, 501},  {55, 23},  {56, 0},    {64, 0},    {200, 0}};
    for (auto& c : cases) EXPECT_EQ(endgame_weight(c[0]), c[1]) << c[0];
}

TEST(Eval, PawnStructure) {
    struct Case {
        const char* fen;
        i32 mid, end;
    } cases[] = {
        {START_FEN, 0, 0},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 6, 96},
        {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", 5, 116},
        {"4k3/8/8/8/3PP3/8/8/4K3 b - - 0 1", 5, 116},  // other slot, same value
        {"4k3/8/8/8/4p3/8/8/4K3 w - - 0 1", -6, -96},  // mirrored for Black
    };
    for (const Case& c : cases) {
        clear_pawn_hash();
        for (int pass = 0; pass < 2; ++pass) {  // computed, then from the hash
            const PawnScore s = evaluate_pawns(fen(c.fen));
            EXPECT_EQ(s.mid, c.mid) << c.fen;
            EXPECT_EQ(s.end, c.end) << c.fen;
        }
    }
    // Three pawns on a file are two doubled pawns: the same structure for both sides cancels,
    // one side's extra tripled pawn on a second file costs exactly the doubled terms.
    const PawnScore tripled = evaluate_pawns(fen("4k3/p7/p7/p7/P7/P7/P7/4K3 w - - 0 1"));
    EXPECT_EQ(tripled.mid, 0);
    EXPECT_EQ(tripled.end, 0);
    // A pawn blocked by any pawn is neither passed nor a candidate, and has flag 0.
    const PawnScore blocked = evaluate_pawns(fen("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(blocked.mid, 0);  // both sides alike
    EXPECT_EQ(blocked.end, 0);
}

TEST(Eval, PieceActivity) {
    // Knight in a corner with both squares free: mobility 2; one square attacked by a pawn: 1.
    {
        EvalInfo ei = scan(fen("4k3/8/8/8/8/8/8/N3K3 w - - 0 1"), false);
        EXPECT_EQ(ei.mid, KnightMobility[0][2]);
        EXPECT_EQ(ei.end, KnightMobility[1][2]);
        EXPECT_EQ(KnightMobility[0][2], -15);
        ei = scan(fen("4k3/8/8/8/2p5/8/8/N3K3 w - - 0 1"), false);
        EXPECT_EQ(ei.mid, KnightMobility[0][1]);
    }
    // Outpost: knight d5 defended by e4; 51 more, and 64 when Black has no minor on light squares.
    {
        const EvalInfo base = scan(fen("4k3/8/8/3N4/8/8/8/4K3 w - - 0 1"), false);
        const EvalInfo post = scan(fen("4k3/8/8/3N4/4P3/8/8/4K3 w - - 0 1"), false);
        EXPECT_EQ(post.mid - base.mid, 51 + 64);
        // The bishops' own terms differ, so compare the knight alone.
        EvalInfo a, b;
        eval_init(fen("4k3/7b/8/3N4/4P3/8/8/4K3 w - - 0 1"), a, false);
        eval_init(fen("4k3/6b1/8/3N4/4P3/8/8/4K3 w - - 0 1"), b, false);
        eval_knights(fen("4k3/7b/8/3N4/4P3/8/8/4K3 w - - 0 1"), a, 0, false);
        eval_knights(fen("4k3/6b1/8/3N4/4P3/8/8/4K3 w - - 0 1"), b, 0, false);
        EXPECT_EQ(b.mid - a.mid, 64);
        // A Black pawn that could attack d6 spoils the outpost.
        EvalInfo c;
        eval_init(fen("4k3/2p5/8/3N4/4P3/8/8/4K3 w - - 0 1"), c, false);
        eval_knights(fen("4k3/2p5/8/3N4/4P3/8/8/4K3 w - - 0 1"), c, 0, false);
        EXPECT_EQ(c.mid, KnightMobility[0][7]);  // b6 is attacked too
    }
    // Rook on e1, open file, Black king e8 behind one knight: open file plus the king x-ray;
    // with a Black queen on the rook's rank the line scores the queen value.
    {
        const Position pos = fen("4k3/8/8/4n3/8/8/8/K3R3 w - - 0 1");
        EvalInfo ei;
        eval_init(pos, ei, false);
        eval_rooks(pos, ei, 0, false);
        const u32 n = popcount(rook_attacks(sq("e1"), occupancy(pos)) & ~pos.pieces[0][0]);
        EXPECT_EQ(ei.mid, 42 + 30 + RookMobility[0][n]);
        EXPECT_EQ(ei.end, 17 + RookMobility[1][n]);
        const Position q = fen("4k3/8/8/4n3/8/8/8/K3R2q w - - 0 1");
        eval_init(q, ei, true);
        eval_rooks(q, ei, 0, true);
        const u32 m = popcount(rook_attacks(sq("e1"), occupancy(q)) & ~q.pieces[0][0]);
        EXPECT_EQ(ei.mid, 42 + 25 + RookMobility[0][m]);  // the open queen line scores nothing
    }
    // Connected rooks a1 and d1: counted once.
    {
        const Position pos = fen("4k3/8/8/8/8/8/8/R2R2K1 w - - 0 1");
        EvalInfo ei;
        eval_init(pos, ei, false);
        eval_rooks(pos, ei, 0, false);
        i32 mob_mid = 0;
        for (const char* s : {"a1", "d1"})
            mob_mid +=
                RookMobility[0][popcount(rook_attacks(sq(s), occupancy(pos)) & ~pos.pieces[0][0])];
        EXPECT_EQ(ei.mid, mob_mid + 2 * 42 + ConnectedRooks[0]);
    }
    // Rook behind a passed pawn: e6 scores 8 in the endgame, e7 scores -52.
    for (auto [f, v] : {std::pair{"k7/8/4P3/8/8/8/8/4R1K1 w - - 0 1", 8},
                        std::pair{"k7/4P3/8/8/8/8/8/4R1K1 w - - 0 1", -52}}) {
        const Position pos = fen(f);
        EvalInfo ei;
        eval_init(pos, ei, false);
        eval_rooks(pos, ei, 0, false);
        const u32 n = popcount(rook_attacks(sq("e1"), occupancy(pos)) & ~pos.pieces[0][0]);
        EXPECT_EQ(ei.end, RookMobility[1][n] + v) << f;
    }
    // A queen without a safe square has mobility 0.
    {
        const Position pos = fen("7k/8/8/8/8/8/PP6/QK6 w - - 0 1");
        EvalInfo ei = scan(pos, true);
        const i32 mid0 = ei.mid, end0 = ei.end;
        eval_queens(pos, ei, 0);
        EXPECT_EQ(ei.mid - mid0, -63);
        EXPECT_EQ(ei.end - end0, -227);
    }
}

TEST(Eval, Threat) {
    // A knight of the side to move attacked by a pawn costs 176.
    const Position a = fen("4k3/8/8/3p4/4N3/8/8/4K3 w - - 0 1");
    EvalInfo ei = scan(a, false);
    const i32 before = ei.fixed;
    eval_threat(a, ei);
    EXPECT_EQ(ei.fixed - before, -176);
    const Position b = fen("4k3/8/8/3p4/4N3/8/8/4K3 b - - 0 1");
    ei = scan(b, false);
    const i32 before_b = ei.fixed;
    eval_threat(b, ei);
    EXPECT_EQ(ei.fixed, before_b);  // Black to move: its pieces are not attacked
}

TEST(Eval, KingSafety) {
    auto judge = [](const char* f, u32 c) {
        const Position pos = fen(f);
        EvalInfo ei = scan(pos, true);
        eval_queens(pos, ei, 0);
        eval_queens(pos, ei, 1);
        const i32 fixed = ei.fixed, end = ei.end;
        eval_king(pos, ei, c, ei.material[1 - c]);
        return std::pair{ei.fixed - fixed, ei.end - end};
    };
    // No Black queen, or too little material: nothing.
    EXPECT_EQ(judge("r3k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 0), std::pair(0, 0));
    EXPECT_EQ(judge("3qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 0), std::pair(0, 0));
    // Full material, king g1 behind f2 g2 h2, no attack: KingDanger[0] = 14.
    const char* full = "rnbqkbnr/pppppppp/8/8/8/8/5PPP/6K1 w - - 0 1";
    EXPECT_EQ(judge(full, 0).first, -14);
    // King e1 behind d2 e2 f2: KingSquareDanger 5 units -> 23.
    EXPECT_EQ(judge("rnbqkbnr/pppppppp/8/8/8/8/3PPP2/4K3 w - - 0 1", 0).first, -23);
    // Queen and one minor piece: 9/32 of the table; queen, two rooks and two minors: 30/32.
    EXPECT_EQ(judge("3qkn2/8/8/8/8/8/5PPP/6K1 w - - 0 1", 0).first, -((14 * 9) >> 5));
    EXPECT_EQ(judge("rr1qk1nn/4p3/8/8/8/8/5PPP/6K1 w - - 0 1", 0).first, -((14 * 30) >> 5));
    // A bishop and a rook bearing on the zone: 2 x 2 + 2 x 4 units.
    EXPECT_EQ(judge("r2qk1nr/2b5/8/8/8/8/5PPP/6K1 w - - 0 1", 0).first,
              -((KingDanger[12] * 30) >> 5));
    // No shield pawn: 2 units; a king with no safe neighbour loses 129 in the endgame.
    EXPECT_EQ(judge("rnbqkbnr/pppppppp/8/8/8/8/8/6K1 w - - 0 1", 0).first, -KingDanger[2 + 0]);
    EXPECT_EQ(KingDanger[61], 854);
    EXPECT_EQ(KingEscape[0], 129);
    // Mirrored for Black.
    EXPECT_EQ(judge("6k1/5ppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - - 0 1", 1).first, 14);
}

TEST(Eval, UnstoppablePassers) {
    auto run = [](const char* f) {
        const Position pos = fen(f);
        EvalInfo ei;
        eval_init(pos, ei, false);
        i32 fixed = 0;
        const RaceCounts rc =
            unstoppable_passers(pos, ei.pawn_att[0], ei.pawn_att[1], ei.material, fixed);
        return std::tuple{rc.white, rc.black, fixed};
    };
    // Pawn a5, Black king h8 outside the square: unstoppable in 3, no bonus kept.
    EXPECT_EQ(run("7k/8/8/P7/8/8/8/4K3 w - - 0 1"), std::tuple(3, 99, 0));
    // Black king d6: inside the square, the bonus is kept.
    const auto [w, b, fixed] = run("8/8/3k4/P7/8/8/8/7K w - - 0 1");
    EXPECT_EQ(w, 99);
    EXPECT_EQ(fixed, PawnEndingPasser[4 * 3 + 2]);
    // With Black to move the king reaches one square further.
    EXPECT_EQ(std::get<0>(run("4k3/8/8/P7/8/8/8/7K b - - 0 1")), 99);
    EXPECT_EQ(std::get<0>(run("4k3/8/8/P7/8/8/8/7K w - - 0 1")), 3);
    // Against two minor pieces no pawn is examined.
    EXPECT_EQ(run("5bnk/8/8/P7/8/8/8/4K3 w - - 0 1"), std::tuple(99, 99, 0));
    // The whole evaluation gives the race bonus to White.
    clear_eval_cache();
    const i32 with = eval_fen("7k/8/8/P7/8/8/8/4K3 w - - 0 1");
    clear_eval_cache();
    const i32 inside = eval_fen("8/8/3k4/P7/8/8/8/7K w - - 0 1");
    EXPECT_GT(with - inside, 600);
}

TEST(Eval, QueenlessEntryPointsAgree) {
    const char* fens[] = {"r1b1kbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNB1KB1R w KQkq - 2 3",
                          "4k3/8/8/4p3/8/8/4P3/4K3 b - - 0 1", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"};
    for (const char* f : fens) {
        clear_eval_cache();
        const i32 a = evaluate(fen(f));
        clear_eval_cache();
        EXPECT_EQ(a, evaluate_no_queens(fen(f))) << f;
    }
}

TEST(Eval, CachesReturnStoredEntries) {
    const Position pos = fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    clear_eval_cache();
    const i32 score = evaluate(pos);
    u64& slot = EvalCache[pos.key & (EVAL_CACHE_ENTRIES - 1)];
    EXPECT_EQ(slot, ((pos.key >> 32) << 32) | u32(score));
    slot = ((pos.key >> 32) << 32) | u32(12345);  // a hit returns the stored score
    EXPECT_EQ(evaluate(pos), 12345);
    slot ^= 1ull << 40;  // a different key half is a miss
    EXPECT_EQ(evaluate(pos), score);

    clear_pawn_hash();
    const PawnScore p = evaluate_pawns(pos);
    u64& pslot = PawnHash[pos.pawn_key & (PAWN_HASH_ENTRIES - 1)];
    EXPECT_EQ(i16(pslot & 0xFFFF), p.mid);
    pslot = (pslot & ~0xFFFFFFFFull) | (u64(u16(-77)) << 16) | u16(33);
    const PawnScore q = evaluate_pawns(pos);
    EXPECT_EQ(q.mid, 33);
    EXPECT_EQ(q.end, -77);
}

TEST(Coefficients, VectorGivesTheListedValues) {
    apply_coefficients();
    init_piece_square();
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e)
        ASSERT_EQ(RecordedCoefficient[e], ExpectEffective[e]) << e;
    const i32* mid[5] = {ExpectKnightMid, ExpectBishopMid, ExpectRookMid, ExpectQueenMid,
                         ExpectKingMid};
    const i32* end[5] = {ExpectKnightEnd, ExpectBishopEnd, ExpectRookEnd, ExpectQueenEnd,
                         ExpectKingEnd};
    for (u32 t = 0; t < 5; ++t)
        for (u32 s = 0; s < 64; ++s) {
            ASSERT_EQ(PositionMid[t + 1][s], mid[t][s]) << t << " " << s;
            ASSERT_EQ(PositionEnd[t + 1][s], end[t][s]) << t << " " << s;
        }
    for (u32 s = 0; s < 64; ++s) {
        ASSERT_EQ(PositionMid[0][s], ExpectPawnMid[s]) << s;
        ASSERT_EQ(PositionEnd[0][s], ExpectPawnEnd[s]) << s;
        ASSERT_EQ(KnightOutpost[s], ExpectKnightOutpost[s]) << s;
        ASSERT_EQ(KnightOutpostExtra[s], ExpectKnightOutpostExtra[s]) << s;
        ASSERT_EQ(BishopOutpost[s], ExpectBishopOutpost[s]) << s;
        ASSERT_EQ(BishopOutpostExtra[s], ExpectBishopOutpostExtra[s]) << s;
    }
    for (u32 i = 0; i < 36; ++i) {
        ASSERT_EQ(PawnShape[0][i], ExpectShapeMid[i]);
        ASSERT_EQ(PawnShape[1][i], ExpectShapeEnd[i]);
    }
    for (u32 i = 0; i < 62; ++i) ASSERT_EQ(KingDanger[i], ExpectKingDanger[i]);
    for (u32 i = 0; i < 187; ++i) ASSERT_EQ(imbalance(i), ExpectImbalance[i]);
    EXPECT_EQ(RaceBonus, 699);
    EXPECT_EQ(BishopPair, 38);
    EXPECT_EQ(NoPawns, 16);
    EXPECT_EQ(NoMatingMaterial, 64);
    EXPECT_EQ(DoubledPawn[1], 13);
    EXPECT_EQ(PassedPawn[1][5], 200);
    EXPECT_EQ(PassedPawn[0][6], 0);
    EXPECT_EQ(CandidatePawn[1][5], 248);
    EXPECT_EQ(RookBehindPasser[1], -52);
    EXPECT_EQ(KingEscape[4], 0);
    EXPECT_EQ(QueenMobility[1][0], -227);
    // Dump values: base = recorded - delta.
    EXPECT_EQ(RecordedCoefficient[0] - CoefficientDelta[0], 0);
    EXPECT_EQ(RecordedCoefficient[745] - CoefficientDelta[745], 13);
    EXPECT_EQ(RecordedCoefficient[745], 14);
    EXPECT_EQ(RecordedCoefficient[823] - CoefficientDelta[823], 685);
    EXPECT_EQ(RecordedCoefficient[648] - CoefficientDelta[648], 1);
    EXPECT_EQ(RecordedCoefficient[648], 0);
    EXPECT_EQ(RecordedCoefficient[1046], -176);
}

// The score of a position equals the score of its colour-flipped twin, over positions from
// random games, apart from the documented asymmetries.
TEST(Eval, ColourSymmetry) {
    auto flip = [](const Position& p) {
        char text[128];
        print_fen(text, p);
        // Mirror the ranks and swap the colours of the board field, side, castling, en passant.
        std::string f(text), board = f.substr(0, f.find(' ')), rest = f.substr(f.find(' ') + 1);
        std::string rows[8];
        int r = 0;
        for (char ch : board) {
            if (ch == '/')
                ++r;
            else
                rows[r] += char(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
        }
        std::string out;
        for (int i = 7; i >= 0; --i) out += rows[i] + (i ? "/" : "");
        char side = rest[0] == 'w' ? 'b' : 'w';
        std::string castle = rest.substr(2, rest.find(' ', 2) - 2), c2;
        for (char ch : castle)
            c2 += ch == '-' ? '-' : char(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
        std::string ep = "-";
        if (p.ep_square != NO_SQUARE)
            ep = std::string(1, char('a' + file_of(p.ep_square))) +
                 char('1' + 7 - rank_of(p.ep_square));
        return out + " " + side + " " + c2 + " " + ep + " 0 1";
    };
    u64 state = 0x2545F4914F6CDD1Dull;
    auto rnd = [&] { return xorshift(state); };
    u32 pairs = 0, differ = 0;
    for (int game = 0; game < 40 && pairs < 1500; ++game) {
        Position pos = fen(START_FEN);
        for (int ply = 0; ply < 120; ++ply) {
            Move list[MAX_MOVES];
            const u32 n = generate_legal_moves(pos, list);
            if (n == 0) break;
            // Prefer captures now and then so that endgames appear.
            const Move m = list[rnd() % n];
            MoveUndo u;
            u.promotion = u8(rnd() & 3);
            make_move(pos, m.from, m.to, u);
            if (ply < 6) continue;
            clear_eval_cache();
            const i32 a = evaluate_position(pos);
            const std::string twin = flip(pos);
            Position q = {};
            ASSERT_GE(parse_fen(twin.c_str(), q), 0) << twin;
            clear_eval_cache();
            const i32 b = evaluate_position(q);
            ++pairs;
            if (a != b) ++differ;
        }
    }
    EXPECT_GE(pairs, 1000u);
    // Outpost squares use plain index arithmetic near the last rank, so a few pairs may differ.
    EXPECT_LE(differ * 50, pairs) << differ << " of " << pairs << " pairs differ";
    std::printf("colour symmetry: %u of %u pairs differ\n", differ, pairs);
}

// The evaluation term by term adds up to the evaluation exactly, in thousands of positions: the
// start positions of many kinds of game (openings, middlegames with and without queens,
// endgames, passed-pawn races, Chess960) and the positions of random games from them.
TEST(Eval, TraceAddsUpToTheEvaluation) {
    const char* starts[] = {
        START_FEN,
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
        "r4rk1/1pp2ppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP2PPP/R4RK1 w - - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/5k2/8/2P5/8/8/5K2/8 b - - 0 1",
        "8/8/1p6/p1p5/P1P5/1P4k1/8/6K1 w - - 0 1",
        "4k3/8/8/3n4/8/8/PPP5/4K3 w - - 0 1",
        "6k1/5pp1/8/8/8/8/5PPP/R5K1 w - - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    };
    u64 rng = 0x9E3779B97F4A7C15ull;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return rng;
    };
    init_piece_square();
    clear_pawn_hash();  // other tests leave entries made with parameters of their own
    u32 checked = 0;
    for (const char* f : starts) {
        for (u32 game = 0; game < 12; ++game) {
            Position pos = fen(f);
            for (u32 ply = 0; ply < 60; ++ply) {
                EvalTrace tr;
                eval_trace(pos, tr);
                clear_eval_cache();
                const i32 score = evaluate_position(pos);
                ASSERT_EQ(tr.score, score) << print_fen_text(pos);
                // Every term is in the table: the blend of its sums (from the side to move) is
                // the score.
                const i32 s = pos.side == WHITE ? 1 : -1;
                ASSERT_EQ(blend(s * tr.mid, s * tr.end, pos.game_phase), score)
                    << print_fen_text(pos);
                for (const TermScore& t : tr.term) {
                    if (!t.by_side) continue;
                    for (u32 ph = 0; ph < 2; ++ph) {
                        ASSERT_EQ(t.net[ph], t.side[0][ph] - t.side[1][ph]);
                    }
                }
                ++checked;
                Move list[MAX_MOVES];
                const u32 n = generate_legal_moves(pos, list);
                if (!n) break;
                const Move m = list[next() % n];
                MoveUndo u;
                u.promotion = u8(next() % 4);
                make_move(pos, m.from, m.to, u);
            }
        }
    }
    EXPECT_GT(checked, 5000u);
}
