// Developer tool: perft, eval, search, bench and probe on the engine's own code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/startup.h"
#include "eval/eval.h"
#include "search/hashmem.h"
#include "search/order.h"
#include "search/search.h"
#include "search/think.h"
#include "search/tt.h"
#include "engine/game.h"
#include "platform/platform.h"
#include <string>
#include <iostream>

namespace {

// Counts leaf paths; promotions count once per piece.
u64 perft(Position& pos, int depth) {
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, list);
    if (depth <= 1) {
        u64 count = 0;
        for (u32 i = 0; i < n; ++i) {
            const Move m = list[i];
            const bool promo = type_of(pos.board[m.from]) == PAWN &&
                               (rank_of(m.to) == 0 || rank_of(m.to) == 7);
            count += promo ? 4 : 1;
        }
        return depth <= 0 ? 1 : count;
    }
    u64 count = 0;
    for (u32 i = 0; i < n; ++i) {
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, list[i].from, list[i].to, u);
            count += perft(pos, depth - 1);
            unmake_move(pos, u);
            if (!(u.kind & KIND_PROMOTION)) break;
        }
    }
    return count;
}

int cmd_perft(const char* fen, int depth) {
    Position pos = {};
    if (parse_fen(fen, pos) < 0) {
        std::fprintf(stderr, "invalid FEN\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, list);
    u64 total = 0;
    for (u32 i = 0; i < n; ++i) {
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, list[i].from, list[i].to, u);
            const bool promo = u.kind & KIND_PROMOTION;
            const u64 c = depth > 1 ? perft(pos, depth - 1) : 1;
            unmake_move(pos, u);
            char text[8];
            move_to_text(text, list[i].from, list[i].to, promo, u.promotion);
            std::printf("%s %llu\n", text, (unsigned long long)c);
            total += c;
            if (!promo) break;
        }
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "time %.3f s, %.2f Mnps\n", secs, secs > 0 ? total / secs / 1e6 : 0.0);
    std::printf("nodes %llu\n", (unsigned long long)total);
    return 0;
}

// Prints "eval <score>" for one FEN (side to move's view), or "eval invalid".
void eval_one(const char* text) {
    Position pos = {};
    if (parse_fen(text, pos) < 0) {
        std::printf("eval invalid\n");
        return;
    }
    std::printf("eval %d\n", evaluate_position(pos));
}

int cmd_eval(const char* arg) {
    if (std::strcmp(arg, "-") != 0) {
        eval_one(arg);
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) eval_one(line.c_str());
    return 0;
}

// Fresh tables for a reproducible search: everything that survives between searches is reset.
void reset_search_tables() {
    tt_clear();
    clear_pawn_hash();
    clear_eval_cache();
    clear_search_history();
    TTGeneration = 0;
}

// Searches one position to a fixed depth single-threaded; returns the nodes.
u64 search_fixed(const char* text, int depth, bool print, Move& best, i32& score) {
    Position pos = {};
    if (parse_fen(text, pos) < 0) {
        std::fprintf(stderr, "invalid FEN: %s\n", text);
        return 0;
    }
    static SearchState state;
    state = {};
    state.pos = pos;
    GameStatePtr = nullptr;
    reset_search_tables();
    SearchOutput = print;
    MaxDepth = depth;
    i32 elapsed, d;
    score = think(state, best, elapsed, d, 0, 0, 2);
    return NodeCount.load();
}

int cmd_search(const char* text, int depth) {
    Move best = {0, 0};
    i32 score = 0;
    const u64 nodes = search_fixed(text, depth, true, best, score);
    Position pos = {};
    if (parse_fen(text, pos) < 0) return 2;
    char move[8];
    const bool promo = type_of(pos.board[best.from]) == PAWN && (rank_of(best.to) == 0 || rank_of(best.to) == 7);
    move_to_text(move, best.from, best.to, promo, BestRootPromotion);
    std::printf("bestmove %s score %d nodes %llu\n", move, score, (unsigned long long)nodes);
    return 0;
}

int cmd_bench(int depth) {
    static const char* const positions[] = {
#include "tools/bench_positions.inc"
    };
    u64 total = 0;
    const u32 start = clock_ms();
    for (const char* fen : positions) {
        Move best = {0, 0};
        i32 score = 0;
        const u64 nodes = search_fixed(fen, depth, false, best, score);
        char move[8];
        move_to_text(move, best.from, best.to, false, 0);
        std::printf("%-70s %s %6d %llu\n", fen, move, score, (unsigned long long)nodes);
        total += nodes;
    }
    const u32 ms = clock_ms() - start;
    std::printf("bench %llu nodes %llu nps\n", (unsigned long long)total,
                (unsigned long long)(ms ? total * 1000 / ms : 0));
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: quelt-tool perft \"<FEN>\" <depth>\n"
                         "       quelt-tool eval \"<FEN>\"|-\n"
                         "       quelt-tool search \"<FEN>\" <depth>\n"
                         "       quelt-tool bench [depth]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    startup();
    const char* cmd = argv[1];
    if (!std::strcmp(cmd, "perft") && argc >= 4) return cmd_perft(argv[2], std::atoi(argv[3]));
    if (!std::strcmp(cmd, "eval") && argc >= 3) return cmd_eval(argv[2]);
    // Searches use the hash size every deliverable can have, so that all agree on node counts.
    HashExponent = 25;
    allocate_hash();
    if (!std::strcmp(cmd, "search") && argc >= 4) return cmd_search(argv[2], std::atoi(argv[3]));
    if (!std::strcmp(cmd, "bench")) return cmd_bench(argc >= 3 ? std::atoi(argv[2]) : 10);
    return usage();
}
