// Google Benchmark: WDL probes per second on random legal positions of the test tables (every
// table mapped before timing), and DTZ probes. Needs the tables: their directory is the first
// argument, or RTBWDIR/RTBZDIR.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "board/attacks.h"
#include "board/fen.h"
#include "engine/startup.h"
#include "tablebase/egt.h"

// Builds one fixed pool of 8192 random few-piece positions, then times WDL and DTZ probes over the
// whole pool. Tables must be registered and the pool filled before the benchmarks run, since both
// loop over the shared vector and divide their time by its size.
static std::vector<Position> Positions;

// Random placements of some 3- to 5-piece signatures; illegal ones are dropped by the FEN check.
static void build_positions() {
    const char* sets[] = {"KQkr",  "KRkp", "KPkp", "KRPkr", "KQkq",
                          "KBNkr", "KRkb", "KPPk", "KQPkq"};
    // The constant seed gives the same positions on every run, so timings stay comparable; it must
    // not be zero, because xorshift would then yield only zeros.
    u64 state = 0x2545F4914F6CDD1Dull;
    auto rnd = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    while (Positions.size() < 8192) {
        const char* pieces = sets[rnd() % (sizeof sets / sizeof sets[0])];
        char board[64] = {};
        for (const char* p = pieces; *p; ++p) {
            u32 s;
            // Squares are file * 8 + rank, so s % 8 is the rank: 0 and 7 are the first and last,
            // where no pawn may stand. An occupied square is drawn again.
            do s = u32(rnd() % 64);
            while (board[s] || ((*p == 'P' || *p == 'p') && (s % 8 == 0 || s % 8 == 7)));
            board[s] = *p;
        }
        char fen[100];
        u32 n = 0;
        // FEN lists rank 8 first and writes runs of empty squares as digits: a lone K on the
        // e-file gives "4K3".
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                const char c = board[f * 8 + r];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen[n++] = char('0' + empty), empty = 0;
                fen[n++] = c;
            }
            if (empty) fen[n++] = char('0' + empty);
            if (r) fen[n++] = '/';
        }
        std::snprintf(fen + n, sizeof fen - n, " %c - - 0 1", rnd() % 2 ? 'w' : 'b');
        Position pos = {};
        // A rejected placement adds nothing, so the outer loop draws until 8192 are accepted.
        if (parse_fen(fen, pos) >= 0) Positions.push_back(pos);
    }
}

static void BM_WdlProbe(benchmark::State& state) {
    i64 sum = 0;
    for (auto _ : state)
        for (Position p : Positions) {
            // Reset for each probe, since the call can change it.
            i32 success = 1;
            sum += egt_wdl(p, -2, 2, success);
        }
    // Using the sum keeps the compiler from dropping the probes.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * i64(Positions.size()));
}
BENCHMARK(BM_WdlProbe)->Unit(benchmark::kMillisecond);

static void BM_DtzProbe(benchmark::State& state) {
    i64 sum = 0;
    for (auto _ : state)
        for (Position p : Positions) {
            i32 success = 1;
            sum += egt_dtz(p, success);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * i64(Positions.size()));
}
BENCHMARK(BM_DtzProbe)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    startup(false);
    egt_set_announce(false);
    // A leading dash marks a benchmark flag, not a directory.
    const char* dir = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
    if (!egt_register_all(dir)) {
        std::fprintf(stderr, "egt-bench: no tables (give their directory)\n");
        return 1;
    }
    build_positions();
    for (Position p : Positions) {  // map every table before timing
        i32 success = 1;
        egt_dtz(p, success);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}
