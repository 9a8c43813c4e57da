// Search: transposition table, ordering and exchange values, reductions, time rules, results.
#include "search/search.h"
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/order.h"
#include "search/parallel.h"
#include "search/prune.h"
#include "search/report.h"
#include "search/root.h"
#include "search/service.h"
#include "search/strength.h"
#include "search/think.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "test_main.h"

namespace {
// The test thread's place in the table's log of written clusters.
TTLog Log = {};
SearchState state_of(const char* f) {
    SearchState st = {};
    st.pos = fen(f);
    return st;
}
// Every test starts from a new game, as the front ends do between games, and leaves one behind.
struct SearchTest : ::testing::Test {
    void SetUp() override { new_game(); }
    void TearDown() override { search_new_game(); }
    static void new_game() {
        search_new_game();
        search_prepare();  // the whole table in use: results do not depend on its preparation
        // Direct calls of search() run without a clock.
        clock_arm(false, 0, 0);
        clock_begin_search(clock_ms(), TimeBudget{UNLIMITED_MS, UNLIMITED_MS}, false, false);
        clock_begin_iteration(clock_ms());
    }
};
struct Result {
    Move move;
    i32 score, depth;
};
// Whether every entry of the transposition table is empty, once its preparation is done.
bool tt_all_zero() {
    tt_prepare_wait();
    for (u64 i = 0; i < (TT.full_mask + 1) * 4; ++i)
        if (TT.entries[i]) return false;
    return true;
}
TTEntry& first_entry_of(u64 key) { return TT.entries[(key & TT.cluster_mask) * 4]; }
Result run_think(const char* f, i32 depth, SearchMode mode = MODE_ANALYSIS) {
    static SearchState st;
    st = state_of(f);
    SearchTest::new_game();
    SearchLimits lim = {};
    lim.mode = mode;
    lim.clock.time_left_ms = 1000000;
    lim.max_depth = depth;
    think_prepare(st.pos);
    const SearchResult r = think(st, lim, nullptr);
    return {r.move, r.score, r.depth};
}
}  // namespace

TEST_F(SearchTest, TTMateScoresMoveWithThePly) {
    tt_clear();
    const u64 key = 0x123456789ABCDEF0ull;
    tt_store_key(Log, key, -20000, 20000, 9995, Move{1, 2}, 7, 5);
    EXPECT_EQ(tt_score(first_entry_of(key)), 10000);
    TTResult r;
    ASSERT_EQ(tt_probe_key(Log, key, 3, r, 3), 1u);
    EXPECT_EQ(r.lower, 9997);
    EXPECT_EQ(r.upper, 9997);
    tt_store_key(Log, key, -20000, 20000, -9990, Move{1, 2}, 7, 4);
    tt_probe_key(Log, key, 0, r, 2);
    EXPECT_EQ(r.upper, -9992);
}

TEST_F(SearchTest, TTStoreRules) {
    tt_new_generation();
    const u64 key = 0x0F0F0F0F12345678ull;
    tt_store_key(Log, key, 0, 10, 5, Move{8, 16}, 9, 0);  // exact
    tt_new_generation();
    tt_store_key(Log, key, 0, 10, 50, Move{9, 17}, 4, 0);  // shallower: only the generation renews
    TTEntry e = first_entry_of(key);
    EXPECT_EQ(tt_depth(e), 9u);
    EXPECT_EQ(tt_score(e), 5);
    EXPECT_TRUE(same_move(tt_move(e), Move{8, 16}));
    EXPECT_EQ(tt_generation(e), 2u);
    tt_store_key(Log, key, 0, 10, 20, Move{0, 0}, 12, 0);  // deeper, no move: the old move stays
    e = first_entry_of(key);
    EXPECT_EQ(tt_depth(e), 12u);
    EXPECT_EQ(tt_bound(e), BOUND_LOWER);
    EXPECT_TRUE(same_move(tt_move(e), Move{8, 16}));
    // Bounds: fail low gives an upper bound; a depth-0 probe always gets them.
    TTResult r;
    tt_store_key(Log, key, 30, 40, 25, Move{8, 16}, 13, 0);
    ASSERT_EQ(tt_probe_key(Log, key, 0, r, 0), 1u);
    EXPECT_EQ(r.upper, 25);
    EXPECT_EQ(r.lower, -20000);
    ASSERT_EQ(tt_probe_key(Log, key, 20, r, 0), 1u);  // too shallow: move and depth only
    EXPECT_EQ(r.upper, 20000);
    EXPECT_EQ(r.depth, 13);
    EXPECT_EQ(tt_probe_key(Log, key ^ (1ull << 40), 0, r, 0), 0u);
}

TEST_F(SearchTest, TTReplacement) {
    const u64 base = 0x40;  // same cluster, different check bits
    const u32 depths[4] = {10, 3, 7, 5};
    for (u32 i = 0; i < 4; ++i)
        tt_store_key(Log, base | (u64(i + 1) << 33), -1, 1, 0, Move{1, 2}, i32(depths[i]), 0);
    tt_store_key(Log, base | (u64(9) << 33), -1, 1, 0, Move{1, 2}, 8, 0);
    TTEntry* cluster = &first_entry_of(base);
    EXPECT_EQ(tt_check_bits(base | (u64(9) << 33)), cluster[1] & 0x3FFFFFF);  // depth 3 replaced
    // An entry one generation old loses 256 and goes first.
    tt_new_generation();
    TTResult r;
    tt_probe_key(Log, base | (u64(1) << 33), 0, r, 0);  // renew 1
    tt_probe_key(Log, base | (u64(3) << 33), 0, r, 0);
    tt_probe_key(Log, base | (u64(9) << 33), 0, r, 0);
    tt_store_key(Log, base | (u64(11) << 33), -1, 1, 0, Move{1, 2}, 1, 0);
    EXPECT_EQ(tt_check_bits(base | (u64(11) << 33)), cluster[3] & 0x3FFFFFF);  // old depth 5
}

TEST_F(SearchTest, TTClearLeavesEveryEntryEmpty) {
    // Clearing zeroes the clusters written since the last clear, or everything once more were
    // written than it keeps track of; either way no entry survives.
    u64 state = 0x9E3779B97F4A7C15ull;
    auto rnd = [&] { return xorshift(state); };
    for (const u32 stores : {1000u, 3000000u}) {
        tt_clear();
        for (u32 i = 0; i < stores; ++i) tt_store_key(Log, rnd(), -1, 1, 0, Move{1, 2}, 3, 0);
        // A probe that renews the generation of what it finds writes too.
        tt_new_generation();
        TTResult r;
        for (u32 i = 0; i < 1000; ++i) tt_probe_key(Log, rnd(), 0, r, 0);
        tt_clear();
        EXPECT_TRUE(tt_all_zero()) << stores;
    }
}

TEST_F(SearchTest, TTClearAfterStoresFromSeveralThreads) {
    // Search threads log the clusters they fill in runs of their own. A thread that filled a few
    // entries before a clear and more after it must not go on with its old run, which another
    // thread may take again after the clear: whatever either writes is cleared next time.
    auto writer = [](u64 seed, u32 stores) {
        return std::thread([seed, stores] {
            u64 state = seed;
            TTLog own = {};
            for (u32 i = 0; i < stores; ++i)
                tt_store_key(own, xorshift(state), -1, 1, 0, Move{1, 2}, 3, 0);
        });
    };
    tt_clear();
    std::thread a = writer(1, 10);
    a.join();
    tt_clear();
    ASSERT_TRUE(tt_all_zero());
    // The main thread keeps its run between the rounds, the new threads get fresh ones.
    for (const u32 stores : {300u, 5000u, 700000u}) {
        tt_store_key(Log, 0xABCDEF12345ull + stores, -1, 1, 0, Move{1, 2}, 3, 0);
        std::thread b = writer(2 + stores, stores), c = writer(3 + stores, stores);
        for (u32 i = 0; i < 40; ++i)
            tt_store_key(Log, 0x1234567ull * (i + stores), -1, 1, 0, Move{1, 2}, 3, 0);
        b.join();
        c.join();
        tt_clear();
        EXPECT_TRUE(tt_all_zero()) << stores;
    }
}

TEST_F(SearchTest, AspirationWidths) {
    const i32 expect[] = {500, 440, 380, 320, 260, 200, 140, 80, 76, 72, 68, 64, 60, 60, 60};
    for (i32 d = 2; d <= 16; ++d) EXPECT_EQ(aspiration_width(0, d), expect[d - 2]) << d;
    EXPECT_EQ(aspiration_width(900, 5), 320 + 100);
    EXPECT_EQ(aspiration_width(-900, 12), 68 + 100);
    EXPECT_EQ(aspiration_width(2500, 5), 0);
    EXPECT_EQ(aspiration_width(-3000, 5), 0);
}

TEST_F(SearchTest, AspirationWindowsWidenInStepsWithSeveralThreads) {
    auto same = [](const AspirationWindow& w, AspirationWindow e) {
        return w.alpha == e.alpha && w.beta == e.beta && w.width == e.width && w.steps == e.steps;
    };
    const AspirationWindow full{MIN_SCORE, MAX_SCORE, 0, 0};
    // One thread: the first failure opens the full window.
    AspirationWindow w = aspiration_window(0, 10, 1);
    EXPECT_TRUE(same(w, {-76, 76, 76, 0}));
    aspiration_widen(w, -100);
    EXPECT_TRUE(same(w, full));
    // Several threads: the failed side widens three times as far each time, from the score.
    w = aspiration_window(0, 10, 8);
    EXPECT_TRUE(same(w, {-76, 76, 76, ASPIRATION_STEPS}));
    aspiration_widen(w, -100);  // fail low
    EXPECT_TRUE(same(w, {-100 - 228, 76, 228, 2}));
    aspiration_widen(w, 90);  // then fail high
    EXPECT_TRUE(same(w, {-328, 90 + 684, 684, 1}));
    aspiration_widen(w, 800);
    EXPECT_TRUE(same(w, {-328, 800 + 2052, 2052, 0}));
    aspiration_widen(w, 3000);
    EXPECT_TRUE(same(w, full));
    // A mate score, or a previous score beyond the aspiration limit, opens the full window.
    w = aspiration_window(0, 10, 8);
    aspiration_widen(w, 2500);
    EXPECT_TRUE(same(w, full));
    EXPECT_TRUE(same(aspiration_window(-2600, 10, 8), full));
}

TEST_F(SearchTest, LateMoveReductions) {
    const u32 index[9] = {1, 2, 3, 4, 6, 8, 12, 20, 40};
    struct Row {
        i32 type, depth;
        i32 r[9];
    } rows[] = {
        {NODE_PV, 8, {0, 0, 0, 0, 1, 1, 2, 2, 3}},  {NODE_PV, 20, {0, 0, 1, 1, 2, 2, 3, 4, 5}},
        {NODE_ALL, 8, {0, 0, 0, 0, 1, 1, 1, 2, 3}}, {NODE_ALL, 20, {0, 0, 1, 1, 1, 2, 2, 3, 4}},
        {NODE_CUT, 8, {1, 1, 2, 2, 2, 3, 3, 4, 4}}, {NODE_CUT, 20, {1, 2, 2, 3, 3, 4, 4, 5, 6}},
    };
    for (const Row& row : rows)
        for (u32 k = 0; k < 9; ++k)
            EXPECT_EQ(reduction(row.depth, index[k], row.type), row.r[k])
                << row.type << " " << row.depth << " " << index[k];
    EXPECT_EQ(reduction(10, 10, NODE_PV), 2);
    EXPECT_EQ(reduction(10, 0, NODE_CUT), 1);
    EXPECT_EQ(reduction(10, 1, NODE_CUT), 1);
}

TEST_F(SearchTest, TimeBudgets) {
    TimeBudget b = time_budget(60000, 0, 0, 7420, CLOCK_RESERVE_MS, false);
    EXPECT_EQ(b.t_min, 780);
    EXPECT_EQ(b.t_max, 4680);
    b = time_budget(60000, 40, 0, 1420, CLOCK_RESERVE_MS, false);
    EXPECT_EQ(b.t_min, 882);
    EXPECT_EQ(b.t_max, 5292);
    b = time_budget(60000, 40, 0, 1420, CLOCK_RESERVE_MS, true);
    EXPECT_EQ(b.t_min, 617);
    // Increments in milliseconds count in full: 100 ms a move is not 0 s.
    b = time_budget(60000, 0, 100, 7420, CLOCK_RESERVE_MS, false);
    EXPECT_EQ(b.t_min, 779 + 100);
    EXPECT_EQ(b.t_max, 4674 + 100);
    // Little time left: small or negative budgets, never huge ones.
    b = time_budget(1000, 40, 0, 0, CLOCK_RESERVE_MS, false);
    EXPECT_LE(b.t_max, 700);
    b = time_budget(100, 0, 0, 0, CLOCK_RESERVE_MS, false);
    EXPECT_LE(b.t_max, 0);
    // Stop targets: score swings triple, new best moves at depth 8+ add 30 %, a dominant first
    // move shrinks the target.
    EXPECT_EQ(iteration_target(1000, 50, 40, 10, false, 0.5), 1300);
    EXPECT_EQ(iteration_target(1000, 200, 40, 10, false, 0.5), 3900);
    EXPECT_EQ(iteration_target(1000, 50, 40, 10, true, 0.5), 1690);
    EXPECT_EQ(iteration_target(1000, 50, 40, 10, false, 0.95), 400);
    EXPECT_EQ(iteration_target(1000, 9000, 40, 10, false, 0.85), 2100);
}

TEST_F(SearchTest, StandardMoveAndReserve) {
    // The standard move: the clock beyond the caller's reserve, shared by the moves to go or by
    // the assumed number; xboard's centiseconds go through the same rule.
    struct Row {
        i64 clock_ms;
        i32 moves, reserve_ms, expected;
    } rows[] = {
        {300000, 40, 3000, 7425},                   // xboard's 5 minutes for 40 moves: 742 cs
        {300000, 0, 3000, 297000 / ASSUMED_MOVES},  // no move count: the assumed moves
        {9970, 40, 3000, 174},                      // UCI: 10 s less 30 ms overhead, 40 to go
        {3000, 40, 3000, 0},                        // nothing beyond the reserve
        {-5000, 0, 3000, 0},                        // an overstepped clock
        {1000000000000, 1, 3000, 500000000},        // saturates
    };
    for (const Row& r : rows)
        EXPECT_EQ(standard_move_ms(r.clock_ms, r.moves, r.reserve_ms), r.expected)
            << r.clock_ms << " " << r.moves;
    // The reserve grows with the game's time control (the largest clock seen, the increments of
    // an assumed game) between 300 ms and 1 s, and keeps what the control earned as the clock
    // runs down, until a new game.
    clock_new_game();
    EXPECT_EQ(clock_reserve_ms(1000, 10), CLOCK_RESERVE_MS);      // 1 s + 10 ms: a bullet game
    EXPECT_EQ(clock_reserve_ms(5000, 50), (5000 + 45 * 50) / 8);  // 5 s + 50 ms
    EXPECT_EQ(clock_reserve_ms(400, 50), (5000 + 45 * 50) / 8);   // the same game, later
    EXPECT_EQ(clock_reserve_ms(60000, 0), MAX_CLOCK_RESERVE_MS);
    clock_new_game();
    EXPECT_EQ(clock_reserve_ms(400, 0), CLOCK_RESERVE_MS);
    // With the larger reserve the clock of a 5 s + 50 ms game settles near a second: below it
    // the budget is less than the increment.
    clock_reserve_ms(5000, 50);
    const TimeBudget b = time_budget(900, 0, 50, 0, clock_reserve_ms(900, 50), false);
    EXPECT_LT(b.t_max, 50);
    clock_new_game();
}

TEST_F(SearchTest, ShortClocksWithIncrementsAreSpent) {
    // The increment covers part of the reserve: a short clock with a large increment is spent
    // (at most the clock less a lag margin), a small increment keeps almost the whole reserve.
    struct Row {
        i32 left_ms, inc_ms;
        i32 min_t_max, max_t_max;  // t_max within these
    } rows[] = {
        {970, 1000, 300, 970 - 300},  // 1 s + 1 s, less 30 ms overhead: half the clock kept
        {120, 1000, 30, 120 - 30},    // 150 ms + 1 s: still a search, within the clock
        {470, 500, 100, 470 - 150},   // 0.5 s + 0.5 s
        {900, 50, -1000, 49},         // 5 s + 50 ms late in the game: below the increment
        {0, 1000, -1000, 0},          // nothing left: move at once
    };
    for (const Row& r : rows) {
        clock_new_game();
        if (r.inc_ms == 50) clock_reserve_ms(5000, 50);  // the game began with 5 s
        const TimeBudget b =
            time_budget(r.left_ms, 0, r.inc_ms, 0, clock_reserve_ms(r.left_ms, r.inc_ms), false);
        EXPECT_GE(b.t_max, r.min_t_max) << r.left_ms << "+" << r.inc_ms;
        EXPECT_LE(b.t_max, r.max_t_max) << r.left_ms << "+" << r.inc_ms;
        EXPECT_LE(b.t_min, b.t_max);
    }
    // The reserve is at most half the game's largest clock (above the 300 ms floor), so that a
    // 1 s + 1 s game's first move is not all reserve; a long game keeps the full second.
    clock_new_game();
    EXPECT_EQ(clock_reserve_ms(1000, 1000), 500);
    EXPECT_EQ(clock_reserve_ms(2000, 1000), 1000);
    clock_new_game();
    EXPECT_EQ(clock_reserve_ms(400, 1000), CLOCK_RESERVE_MS);
    clock_new_game();
}

// The budget of a move on a clock as a GUI gives it (the overhead taken by the time rules).
TimeBudget clock_budget_of(i32 clock_ms, i32 inc_ms, i32 moves_to_go, i32 overhead_ms) {
    clock_new_game();
    MoveClock c = {};
    c.time_left_ms = clock_ms;
    c.increment_ms = inc_ms;
    c.moves_to_go = moves_to_go;
    c.overhead_ms = overhead_ms;
    const TimeBudget b = move_budget(c, false);
    clock_new_game();
    return b;
}

TEST_F(SearchTest, ShortClocksFallSmoothly) {
    // The budget falls with the clock, without a cliff at the reserve: never more as the clock
    // shrinks, never more than half of it, and a search (not a depth-1 reply) while the clock
    // has anything to spend. 200 ms and 100 ms a move: 30 to 60 ms (the increment comes back).
    for (const i32 inc : {0, 100, 1000}) {
        i32 last = 1 << 30;
        for (i32 clock = 2000; clock >= 0; clock -= 10) {
            const TimeBudget b = clock_budget_of(clock, inc, 0, DEFAULT_MOVE_OVERHEAD_MS);
            EXPECT_LE(b.t_max, last) << clock << "+" << inc;
            EXPECT_LE(b.t_max, (clock - DEFAULT_MOVE_OVERHEAD_MS) / 2 + 1) << clock << "+" << inc;
            EXPECT_LE(b.t_min, b.t_max);
            if (inc && clock >= 60) {
                EXPECT_GT(b.t_max, 0) << clock << "+" << inc;
            }
            last = b.t_max;
        }
    }
    const TimeBudget b = clock_budget_of(200, 100, 0, DEFAULT_MOVE_OVERHEAD_MS);
    EXPECT_GE(b.t_max, 30);
    EXPECT_LE(b.t_max, 60);
    // Without an increment a clock below the reserve still has a few ms; one of almost nothing
    // has none (the first iteration is the move).
    EXPECT_GT(clock_budget_of(300, 0, 0, DEFAULT_MOVE_OVERHEAD_MS).t_max, 0);
    EXPECT_LE(clock_budget_of(300, 0, 0, DEFAULT_MOVE_OVERHEAD_MS).t_max, 10);
    EXPECT_LE(clock_budget_of(40, 0, 0, DEFAULT_MOVE_OVERHEAD_MS).t_max, 0);
    EXPECT_LE(clock_budget_of(20, 100, 0, DEFAULT_MOVE_OVERHEAD_MS).t_max, 0);
    // A fixed time at or below the overhead searches half of it, not nothing.
    struct Fixed {
        i32 ms, overhead, expected;
    } fixed[] = {{20, 30, 10},    {30, 30, 15}, {60, 30, 30}, {1000, 30, 970},
                 {1000, 0, 1000}, {0, 30, 0},   {-5, 30, -5}};
    for (const Fixed& f : fixed)
        EXPECT_EQ(fixed_move_ms(f.ms, f.overhead), f.expected) << f.ms << " " << f.overhead;
}

TEST_F(SearchTest, EndOfAControlKeepsTimeForTheLastMoves) {
    // 2 s for the last two moves of a control: the first of them leaves the second its share
    // (before, it could spend 1670 ms); a larger move overhead keeps a larger reserve.
    const TimeBudget b = clock_budget_of(2000, 0, 2, DEFAULT_MOVE_OVERHEAD_MS);
    EXPECT_LE(b.t_max, 2000 * 6 / 10);
    EXPECT_GE(b.t_min, 300);
    const TimeBudget slow = clock_budget_of(2000, 0, 2, 200);
    EXPECT_LE(slow.t_max, 2000 * 45 / 100);
    EXPECT_GT(slow.t_max, 300);
    // The reserve is some overheads: at the default, the 300 ms it always was.
    EXPECT_LE(RESERVE_OVERHEADS * DEFAULT_MOVE_OVERHEAD_MS, CLOCK_RESERVE_MS);
    for (const i32 overhead : {30, 100, 300, 1000}) {
        const TimeBudget last = clock_budget_of(20000, 0, 1, overhead);
        EXPECT_LE(last.t_max, 20000 - overhead - RESERVE_OVERHEADS * overhead) << overhead;
    }
    // A long clock's budgets stay as they were.
    const TimeBudget long_clock =
        clock_budget_of(60000 + DEFAULT_MOVE_OVERHEAD_MS, 0, 0, DEFAULT_MOVE_OVERHEAD_MS);
    EXPECT_EQ(long_clock.t_min, 780);
}

TEST_F(SearchTest, RootFailHighStaysWithinTheClock) {
    // A root move that fails high is searched again under the iteration's long timeout, which
    // the first root move's result opens and nothing extends: the budget's end, which the clock
    // caps. Under a second (0.3 s + 0.1 s and the like) it stays far inside the clock.
    for (const i32 inc : {0, 100}) {
        for (i32 clock = 100; clock <= 1000; clock += 50) {
            clock_new_game();
            MoveClock c = {};
            c.time_left_ms = clock;
            c.increment_ms = inc;
            c.overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
            const u32 now = clock_ms();
            clock_arm(false, now, 0);
            const TimeBudget b = move_budget(c, false);
            clock_begin_search(now, b, false, false);
            clock_begin_iteration(now);
            clock_first_move_done();
            const i32 deadline = i32(deadline_load() - now);
            EXPECT_LE(deadline, b.t_max > 0 ? b.t_max : 0) << clock << "+" << inc;
            EXPECT_LE(deadline, (clock - DEFAULT_MOVE_OVERHEAD_MS) / 2) << clock << "+" << inc;
            clock_first_move_done();  // a second root move (the re-search) changes nothing
            EXPECT_EQ(i32(deadline_load() - now), deadline);
        }
    }
    SearchTest::new_game();
}

TEST_F(SearchTest, FixedTimeRunsToItsEnd) {
    EXPECT_EQ(fixed_time_budget(970).t_min, 970);
    EXPECT_EQ(fixed_time_budget(970).t_max, 970);
    EXPECT_LE(fixed_time_budget(-30).t_max, 0);
    // No stop after an iteration before the time is up, whatever the iteration's target says.
    const u32 now = clock_ms();
    clock_arm(false, now - 500, 0);
    clock_begin_search(now - 500, fixed_time_budget(1000), true, false);
    EXPECT_FALSE(clock_iteration_done({10, 10, 12, false, 0.95}, now));
    EXPECT_TRUE(clock_iteration_done({10, 10, 13, false, 0.95}, now + 600));
    SearchTest::new_game();
}

TEST_F(SearchTest, PonderHitCountsThePondering) {
    // The budget runs from the ponder search's command: pondered beyond the stop rule's time,
    // the hit stops the search at once; pondered briefly, it goes on.
    const TimeBudget b = {1000, 6000};
    const IterationSummary last = {10, 10, 14, false, 0.5};  // target 1.3 x t_min
    for (const i32 pondered : {20000, 5000, 100}) {
        const u32 now = clock_ms();
        clock_arm(true, now - u32(pondered), 0);
        clock_begin_search(now - u32(pondered), b, false, false);
        EXPECT_FALSE(clock_iteration_done(last, now)) << "never stops while pondering";
        EXPECT_EQ(clock_ponder_hit(nullptr), pondered > 1300) << pondered;
        // The deadline is the budget's end from the ponder start: past after long pondering;
        // after a short one, at most 2.5 t_min of the engine's own clock from the hit.
        EXPECT_EQ(i32(deadline_load() - clock_ms()) < 0, pondered > 6000) << pondered;
        EXPECT_LE(i32(relaxed_load(Clock.long_timeout) - clock_ms()), 2500) << pondered;
    }
    // A fresh clock at the hit (xboard's "time") sets the budget: a larger one keeps searching.
    const u32 now = clock_ms();
    clock_arm(true, now - 5000, 0);
    clock_begin_search(now - 5000, b, false, false);
    clock_iteration_done(last, now);
    MoveClock fresh = {};
    fresh.time_left_ms = 600000;
    fresh.moves_to_go = 10;
    EXPECT_FALSE(clock_ponder_hit(&fresh));
    EXPECT_GT(clock_budget().t_min, 5000);
    // A second hit, or one without pondering, changes nothing.
    EXPECT_FALSE(clock_ponder_hit(nullptr));
    SearchTest::new_game();
}

TEST_F(SearchTest, WinDrawLossChances) {
    auto same = [](WinDrawLoss a, WinDrawLoss b) {
        return a.win == b.win && a.draw == b.draw && a.loss == b.loss;
    };
    // A root the tables answer has their result: a cursed win or blessed loss is a draw.
    struct Row {
        i32 tb;
        WinDrawLoss want;
    } rows[] = {{2, {1000, 0, 0}},
                {1, {0, 1000, 0}},
                {0, {0, 1000, 0}},
                {-1, {0, 1000, 0}},
                {-2, {0, 0, 1000}}};
    for (const Row& r : rows) EXPECT_TRUE(same(score_wdl(-300, 20, r.tb), r.want)) << r.tb;
    // Mates are certain, whoever mates.
    EXPECT_TRUE(same(score_wdl(MATE - 5, 40, ROOT_NO_TABLE), {1000, 0, 0}));
    EXPECT_TRUE(same(score_wdl(-MATE + 4, 40, ROOT_NO_TABLE), {0, 0, 1000}));
    EXPECT_TRUE(same(score_wdl(-MATE, 40, ROOT_NO_TABLE), {0, 0, 1000}));
    // The model: per mille summing to 1000, more wins with a better score, a score and its
    // negation mirrored, an even score as many wins as losses.
    for (i32 m = 0; m <= 78; m += 6) {
        u32 last_win = 0;
        for (i32 x = -2000; x <= 2000; x += 50) {
            const WinDrawLoss w = score_wdl(x, m, ROOT_NO_TABLE);
            const WinDrawLoss n = score_wdl(-x, m, ROOT_NO_TABLE);
            EXPECT_EQ(w.win + w.draw + w.loss, 1000u) << x << " " << m;
            EXPECT_GE(w.win, last_win) << x << " " << m;
            EXPECT_LE(i32(w.win) - i32(n.loss), 1) << x << " " << m;
            EXPECT_GE(i32(w.win) - i32(n.loss), -1) << x << " " << m;
            last_win = w.win;
        }
        const WinDrawLoss even = score_wdl(0, m, ROOT_NO_TABLE);
        EXPECT_EQ(even.win, even.loss) << m;
    }
    EXPECT_GT(score_wdl(4000, 40, ROOT_NO_TABLE).win, 950u);
}

TEST_F(SearchTest, StrengthLevels) {
    // The skill levels' Elo scale (the README's table), and UCI_Elo taking precedence.
    struct Level {
        i32 level, elo;
    } levels[] = {{-3, 700},  {0, 700},   {1, 775},       {2, 850},      {10, 1450},
                  {18, 2050}, {19, 2100}, {20, ELO_FULL}, {25, ELO_FULL}};
    for (const Level& l : levels) EXPECT_EQ(skill_level_elo(l.level), l.elo) << l.level;
    struct Choice {
        bool limit;
        i32 uci_elo, skill, expected;
    } choices[] = {{true, 1200, 5, 1200},
                   {true, 100, 20, MIN_ELO},
                   {true, MAX_ELO, 0, ELO_FULL},
                   {false, 1200, 5, skill_level_elo(5)},
                   {false, 1200, 20, ELO_FULL}};
    for (const Choice& c : choices)
        EXPECT_EQ(chosen_elo(c.limit, c.uci_elo, c.skill), c.expected)
            << c.uci_elo << " " << c.skill;
    // Full strength: no node limit, one line, no tolerance. Below it the nodes grow and the
    // tolerance shrinks with the Elo, and a tolerance brings more lines to choose among.
    const StrengthProfile full = strength_profile(ELO_FULL);
    EXPECT_EQ(full.nodes, 0u);
    EXPECT_EQ(full.lines, 1u);
    EXPECT_EQ(full.tolerance, 0);
    EXPECT_EQ(strength_profile(MIN_ELO).nodes, 1u);  // the weakest: a single iteration's worth
    StrengthProfile prev = strength_profile(MIN_ELO);
    for (i32 elo = MIN_ELO + 50; elo < MAX_ELO; elo += 50) {
        const StrengthProfile p = strength_profile(elo);
        EXPECT_GE(p.nodes, prev.nodes) << elo;
        EXPECT_LE(p.tolerance, prev.tolerance) << elo;
        EXPECT_GE(p.lines, p.tolerance > 0 ? 2u : 1u) << elo;
        prev = p;
    }
    // The choice: without tolerance always the best line; never a line worse by more than it.
    const i32 scores[] = {100, 90, 60, -200};
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(strength_choose(scores, 4, 0), 0u);
        EXPECT_LT(strength_choose(scores, 4, 50), 3u);
    }
}

TEST_F(SearchTest, OrderingSeeExamples) {
    // Pawn takes a knight defended by a pawn: about a knight minus a pawn.
    SearchState st = state_of("4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1");
    const i32 pxn = see(st, sq("e4"), sq("d5"));
    EXPECT_GT(pxn, 250);
    EXPECT_LT(pxn, 450);
    // Queen takes a pawn defended by a pawn: strongly negative.
    st = state_of("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    EXPECT_LT(see(st, sq("d2"), sq("d5")), -700);
    // A recapture by a piece pinned against its own king does not count: Rxd5 with the
    // recapturing knight pinned on e7 by the rook e1 against e8.
    SearchState c = state_of("4k3/4n3/8/3p4/8/8/8/3RR1K1 w - - 0 1");
    EXPECT_GT(see(c, sq("d1"), sq("d5")), 100);  // the knight may not recapture
    SearchState d = state_of("5k2/4n3/8/3p4/8/8/8/3R2K1 w - - 0 1");
    EXPECT_LT(see(d, sq("d1"), sq("d5")), -200);  // unpinned, it does
}

TEST_F(SearchTest, OrderingKillerUpdates) {
    clear_killers_history();
    update_killers(5, Move{1, 2});
    update_killers(5, Move{3, 4});
    EXPECT_TRUE(same_move(Killers[5].m1, Move{1, 2}));
    update_killers(5, Move{3, 4});  // m2 seen more often than m1 becomes m1
    EXPECT_TRUE(same_move(Killers[5].m1, Move{3, 4}));
    EXPECT_EQ(Killers[5].c1, 2);
    EXPECT_TRUE(same_move(Killers[5].m2, Move{1, 2}));
    age_killers(1);
    EXPECT_EQ(Killers[5].c1, 1);
}

TEST_F(SearchTest, OrderingPutsKillersAfterCapturesInTheirSlotOrder) {
    // Captures first, then the killers of the ply (m1, m2), of two plies before and of two
    // plies after, in that order, then the quiet moves by history. Other moves to a killer's
    // target square (Kd1 and Nd1 beside the killer Rd1) are no killers. The killer matches
    // are the moves exempt from reductions.
    SearchState st = state_of("4k3/8/8/8/2p5/8/1N6/R3K2R w KQ - 0 1");
    const i32 ply = 4;
    auto mv = [](const char* a, const char* b) { return Move{u8(sq(a)), u8(sq(b))}; };
    Killers[ply] = KillerEntry{mv("a1", "a7"), 5, mv("h1", "h5"), 3};
    Killers[ply - 2] = KillerEntry{mv("b2", "d3"), 2, mv("h1", "h2"), 1};
    Killers[ply + 2] = KillerEntry{mv("a1", "d1"), 1, NO_MOVE, 0};
    History[piece_index(make_code(ROOK, 0))][sq("a5")].good = 1000;
    Move list[MAX_MOVES];
    u32 n = generate_moves(st.pos, list);
    const i32 exempt = order_moves(st, list, n, 5, ply, ORDER_ALL);
    const Move expected[] = {mv("b2", "c4"), mv("a1", "a7"), mv("h1", "h5"), mv("b2", "d3"),
                             mv("h1", "h2"), mv("a1", "d1"), mv("a1", "a5")};
    ASSERT_GT(n, 7u);
    for (u32 i = 0; i < 7; ++i) EXPECT_TRUE(same_move(list[i], expected[i])) << i;
    EXPECT_EQ(exempt, 5);
}

TEST_F(SearchTest, OrderingLateMovePruningKeepsChecks) {
    // With a limit of 9 the ordering keeps its 9 best moves and, beyond them, every move that
    // gives check, in order; the other moves are pruned.
    SearchState st = state_of("4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1");
    Move all[MAX_MOVES], kept[MAX_MOVES];
    u32 n_all = generate_moves(st.pos, all), n_kept = n_all;
    std::memcpy(kept, all, sizeof all);
    order_moves(st, all, n_all, 5, 2, ORDER_ALL);
    order_moves(st, kept, n_kept, 5, 2, 9);
    std::vector<Move> expected(all, all + 9);
    for (u32 i = 9; i < n_all; ++i)
        if (gives_check(st.pos, all[i].from, all[i].to)) expected.push_back(all[i]);
    ASSERT_GT(expected.size(), 9u) << "the position has checks beyond the best 9";
    ASSERT_LT(expected.size(), n_all) << "and quiet moves that are pruned";
    ASSERT_EQ(n_kept, expected.size());
    for (u32 i = 0; i < n_kept; ++i) EXPECT_TRUE(same_move(kept[i], expected[i])) << i;
    // A queen capturing a pawn sorts after a pawn capturing a knight.
    SearchState c = state_of("4k3/8/8/2n1p3/3P4/8/8/3QK3 w - - 0 1");
    Move list[MAX_MOVES];
    u32 n = generate_moves(c.pos, list);
    order_moves(c, list, n, 5, 2, 128);
    EXPECT_TRUE(same_move(list[0], Move{u8(sq("d4")), u8(sq("c5"))}));
}

TEST_F(SearchTest, MatesAreFoundWithTheirDistance) {
    struct Case {
        const char* fen;
        const char* move;
        i32 n;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"k7/2K5/8/8/8/8/8/7R w - - 0 1", "h1a1", 1},
        {"k7/8/3K4/8/8/8/8/7R w - - 0 1", "d6c7", 2},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "c6b6", 2},
    };
    for (const Case& c : cases) {
        const Result r = run_think(c.fen, 6);
        char text[8];
        move_to_text(text, r.move.from, r.move.to, false, 0);
        EXPECT_STREQ(text, c.move) << c.fen;
        EXPECT_EQ(r.score, MATE - (2 * c.n - 1)) << c.fen;
    }
    // Mate in 3.
    const Result r3 = run_think("1k6/8/8/1K6/8/8/8/7R w - - 0 1", 8);
    EXPECT_EQ(r3.score, MATE - 5);  // b5c6 and b5b6 both mate in 3
}

TEST_F(SearchTest, SingleReplyReturnsAtOnce) {
    // Searched just deep enough for a score (bare kings after the capture: a draw).
    const Result r = run_think("7k/8/8/8/8/8/6q1/7K w - - 0 1", 20, MODE_OWN_MOVE);
    EXPECT_EQ(r.depth, 2);
    EXPECT_EQ(r.score, 0);
    EXPECT_TRUE(same_move(r.move, Move{u8(sq("h1")), u8(sq("g2"))}));
}

TEST_F(SearchTest, DrawsScoreZero) {
    // A position repeated in the game history scores 0 at ply > 0.
    SearchState st = state_of("4k3/8/8/8/8/8/3Q4/4K3 w - - 8 30");
    const u64 k = st.pos.key;
    st.key_history[100] = 0x5555;  // the root, one ply up
    st.key_history[99] = k;
    st.key_history[98] = 0x1234;
    EXPECT_EQ(search(st, 3, 1, -20000, 20000, NODE_PV), 0);
    // The same position with the other side to move counts too.
    SearchState b = state_of("4k3/8/8/8/8/8/3Q4/4K3 b - - 8 30");
    b.key_history[100] = 0x5555;
    b.key_history[99] = k;
    EXPECT_EQ(search(b, 3, 1, -20000, 20000, NODE_PV), 0);
    // Fifty-move rule: a draw unless the side to move is mated.
    SearchState f = state_of("4k3/8/8/8/8/8/3Q4/4K3 w - - 100 80");
    EXPECT_EQ(search(f, 3, 1, -20000, 20000, NODE_PV), 0);
    SearchState m = state_of("k7/1Q6/1K6/8/8/8/8/8 b - - 100 80");
    EXPECT_EQ(search(m, 3, 1, -20000, 20000, NODE_PV), 1 - MATE);
    // Stalemate and checkmate on the board.
    SearchState s = state_of("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(search(s, 3, 1, -20000, 20000, NODE_PV), 0);
}

TEST_F(SearchTest, DeepLinesStayInsideTheRecords) {
    // Near the end of the key history a node still finds the mate one ply away and records its
    // line; from ply 63 on the quiescence search takes over, which sees the mated reply (all
    // evasions) but not the quiet mating move itself.
    static SearchState st;
    const char* mate_in_one = "6k1/5ppp/8/8/8/8/q4PPP/1Q4K1 w - - 0 1";
    const struct { i32 ply, score; } cases[] = {{60, MATE - 61}, {62, MATE - 63}, {63, 0}, {64, 0}};
    for (const auto& c : cases) {
        new_game();
        st = state_of(mate_in_one);
        const i32 v = search(st, 8, c.ply, MIN_SCORE, MAX_SCORE, NODE_PV);
        if (c.score)
            EXPECT_EQ(v, c.score) << c.ply;
        else
            EXPECT_LT(v, MATE_BOUND) << c.ply;
        EXPECT_GT(v, -MATE_BOUND) << c.ply;
        for (u32 p = 0; p <= MAX_PLY; ++p) EXPECT_LE(st.pv_len[p], MAX_PLY + 1) << c.ply;
    }
    new_game();
    st = state_of(mate_in_one);
    search(st, 8, 60, MIN_SCORE, MAX_SCORE, NODE_PV);
    ASSERT_EQ(st.pv_len[60], 61u);
    EXPECT_TRUE(same_move(pv_move(st.pv[60][60]), Move{u8(sq("b1")), u8(sq("b8"))}));
}

TEST_F(SearchTest, BenchIsReproducible) {
    const Result a =
        run_think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 7);
    const u64 na = total_nodes();
    const Result b =
        run_think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 7);
    EXPECT_EQ(na, total_nodes());
    EXPECT_EQ(a.score, b.score);
    EXPECT_TRUE(same_move(a.move, b.move));
}

TEST_F(SearchTest, SplitRulesByThreadCount) {
    // Up to four threads: PV nodes after their first move (the root after its sixth), ALL nodes
    // at once, never CUT nodes, from depth 8, below ply 16, with more than two moves left. From
    // five threads on: from depth 5, and the root after its second move.
    struct Case {
        u32 threads;
        i32 type, ply, depth;
        u32 next, count;
        bool split;
    };
    const Case cases[] = {
        {1, NODE_ALL, 3, 12, 0, 30, false},  {2, NODE_ALL, 3, 8, 0, 30, true},
        {4, NODE_ALL, 3, 8, 0, 30, true},    {4, NODE_ALL, 3, 7, 0, 30, false},
        {4, NODE_PV, 3, 9, 0, 30, false},    {4, NODE_PV, 3, 9, 1, 30, true},
        {4, NODE_PV, 0, 9, 5, 30, false},    {4, NODE_PV, 0, 9, 6, 30, true},
        {4, NODE_CUT, 3, 12, 3, 30, false},  {4, NODE_ALL, 16, 12, 0, 30, false},
        {4, NODE_ALL, 15, 12, 0, 30, true},  {4, NODE_ALL, 3, 12, 27, 30, true},
        {4, NODE_ALL, 3, 12, 28, 30, false}, {5, NODE_ALL, 3, 5, 0, 30, true},
        {8, NODE_ALL, 3, 5, 0, 30, true},    {8, NODE_ALL, 3, 4, 0, 30, false},
        {8, NODE_PV, 3, 5, 0, 30, false},    {8, NODE_PV, 3, 5, 1, 30, true},
        {8, NODE_PV, 0, 9, 1, 30, false},    {8, NODE_PV, 0, 9, 2, 30, true},
        {8, NODE_CUT, 3, 12, 3, 30, false},
    };
    for (const Case& c : cases) {
        NodeState ns = {};
        ns.node_type = c.type;
        ns.ply = c.ply;
        ns.depth = c.depth;
        ns.next = c.next;
        ns.count = c.count;
        EXPECT_EQ(split_shape_allowed(ns, c.threads), c.split)
            << c.threads << " threads, type " << c.type << ", ply " << c.ply << ", depth "
            << c.depth << ", move " << c.next << " of " << c.count;
    }
    // Room for a split point: below depth 10 while fewer than threads + 5 are open; from depth
    // 10 on while any record is free.
    EXPECT_TRUE(split_count_allowed(9, 4, 8));
    EXPECT_FALSE(split_count_allowed(9, 4, 9));
    EXPECT_TRUE(split_count_allowed(10, 4, SPLIT_POINTS - 1));
    EXPECT_FALSE(split_count_allowed(10, 4, SPLIT_POINTS));
    EXPECT_FALSE(split_count_allowed(9, 63, SPLIT_POINTS));
}

TEST_F(SearchTest, ThreadsAtMostTheProcessorsFromFiveThreadsOn) {
    // Up to four threads are used whatever the machine; from five on no more than the
    // processors (and at least one, should the system report none).
    struct Case {
        u32 threads, processors, used;
    };
    const Case cases[] = {{1, 1, 1},  {2, 1, 2},  {4, 2, 4}, {4, 16, 4}, {5, 8, 5},  {8, 8, 8},
                          {8, 15, 8}, {16, 8, 8}, {8, 4, 4}, {5, 4, 4},  {63, 2, 2}, {8, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(thread_limit(c.threads, c.processors), c.used)
            << c.threads << " threads, " << c.processors << " processors";
    EXPECT_GE(processor_count(), 1u);
}

namespace {
// The lines a search reports, by their principal-line number.
std::vector<u32> Reported;
void record_line(const SearchInfo& info) { Reported.push_back(info.multipv); }
}  // namespace

TEST_F(SearchTest, LimitedStrengthKeepsItsNodeBudgetWhenLosing) {
    // A lost position full of checks and evasions: one subtree below the depth where the clock is
    // read held several times a level's whole budget (five to twenty times here, forty in games).
    // The search may finish what it began past the budget, never past the ceiling.
    const char* lost[] = {"6k1/3q1p2/5bp1/7p/1Br1P3/6P1/5PK1/8 w - - 0 1",
                          "1k3r2/1pp5/p2p4/3P2q1/5p2/P1P2B1r/1P6/5K2 w - - 0 1",
                          "6k1/5p2/8/8/4Pb2/3K4/6pB/2q5 w - - 0 1",
                          "r1b1k2r/pppp1ppp/8/8/8/8/PPPPQPPP/RNB1KBNR b KQkq - 0 1"};
    static SearchState st;
    for (const i32 elo : {1600, 1700, 1850})
        for (const char* f : lost) {
            st = state_of(f);
            new_game();
            SearchLimits lim = {};
            lim.mode = MODE_OWN_MOVE;
            lim.clock.time_left_ms = 1000000;
            lim.strength_elo = elo;
            think_prepare(st.pos);
            const SearchResult r = think(st, lim, nullptr);
            const u64 budget = strength_profile(elo).nodes;
            const u64 ceiling = std::max(budget * NODE_CEILING_FACTOR, NODE_CEILING_FLOOR);
            // The nodes of the moves begun at the open nodes are counted as those nodes end.
            EXPECT_LE(r.nodes, ceiling + ceiling / 20) << elo << " " << f << " budget " << budget;
            EXPECT_TRUE(is_move(r.move)) << f;
        }
}

TEST_F(SearchTest, LinesOfEachKindOfSearch) {
    // Several lines are wanted: analysis reports all of them; a ponder search, which looks at
    // the opponent's moves, reports the one it expects, so every line shows the pondered move.
    const SearchReporter reporter{record_line, nullptr, nullptr};
    static SearchState st;
    for (const SearchMode mode : {MODE_ANALYSIS, MODE_PONDER}) {
        Reported.clear();
        st = state_of("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        new_game();
        SearchLimits lim = {};
        lim.mode = mode;
        lim.max_depth = 5;
        lim.multipv = 3;
        think_prepare(st.pos);
        think(st, lim, &reporter);
        const u32 most = Reported.empty() ? 0 : *std::max_element(Reported.begin(), Reported.end());
        EXPECT_EQ(most, mode == MODE_PONDER ? 1u : 3u) << mode;
    }
    // A search too shallow to report its improvements still reports its line; a root without a
    // move reports one line.
    for (const char* f : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                          "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
        Reported.clear();
        st = state_of(f);
        new_game();
        SearchLimits lim = {};
        lim.mode = MODE_ANALYSIS;
        lim.max_depth = 1;
        think_prepare(st.pos);
        think(st, lim, &reporter);
        EXPECT_EQ(Reported.size(), 1u) << f;
    }
}
