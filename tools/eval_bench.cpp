// Google Benchmark: full evaluations per second on positions from fixed random games, with
// the evaluation cache and the pawn hash cleared before every pass.
#include <benchmark/benchmark.h>
#include <vector>
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/startup.h"
#include "eval/eval.h"

// Plays random legal games from the start position until at least 4096 positions are gathered. The
// generator state runs on from game to game, so the games differ but each run repeats them.
static std::vector<Position> corpus() {
    std::vector<Position> v;
    u64 state = 0x9E3779B97F4A7C15ull;
    auto rnd = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    while (v.size() < 4096) {
        Position pos = {};
        parse_fen(START_FEN, pos);
        for (int ply = 0; ply < 100; ++ply) {
            Move list[MAX_MOVES];
            const u32 n = generate_legal_moves(pos, list);
            // Mate or stalemate ends the game early.
            if (!n) break;
            MoveUndo u;
            u.promotion = 0;
            const Move m = list[rnd() % n];
            make_move(pos, m.from, m.to, u);
            // Skips the positions after the first 8 moves, which stay close to the start. One game
            // adds at most 92, so the total can pass 4096 slightly.
            if (ply >= 8) v.push_back(pos);
        }
    }
    return v;
}

static void BM_Evaluate(benchmark::State& state) {
    // Built once, before the timed loop, even if the library calls this function again to settle
    // its iteration count.
    static const std::vector<Position> positions = corpus();
    i64 sum = 0;
    for (auto _ : state) {
        // Without the clearing, later passes would find cached scores; pausing keeps its cost out
        // of the result.
        state.PauseTiming();
        clear_eval_cache();
        clear_pawn_hash();
        state.ResumeTiming();
        for (const Position& p : positions) sum += evaluate_position(p);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * i64(positions.size()));
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    startup(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}
