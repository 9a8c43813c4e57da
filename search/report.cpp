// Reports to the front end: each line carries the search's counters at the moment it is found.
#include "search/report.h"
#include <cstring>
#include "platform/platform.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

// Only the pointer is kept, so the caller's reporter must outlive every report made through it.
const SearchReporter* Reporter = nullptr;
bool Improvements = true;
u32 LinesSent = 0;  // written by whichever thread reports, under the reporter's order

// Callers must check has_line_reporter first, as Reporter and its line callback are used here
// without a test.
void send_line(u32 multipv, i32 depth, i32 score, u32 bound, const Move* pv, u32 pv_length) {
    SearchInfo info;
    info.mode = Root.mode;
    info.depth = depth;
    info.seldepth = max_seldepth();
    info.multipv = multipv;
    info.score = score;
    info.bound = bound;
    info.time_ms = clock_ms() - search_start_ms();
    info.nodes = total_nodes();
    info.tb_hits = total_tb_hits();
    info.hashfull = tt_hashfull();
    info.pv_length = pv_length < MAX_PV ? pv_length : MAX_PV;
    // The length test also keeps the null pv of report_no_move away from memcpy.
    if (info.pv_length) std::memcpy(info.pv, pv, info.pv_length * sizeof(Move));
    // Counted before the callback runs, so a callback that asks for the count finds its own line
    // included.
    __atomic_add_fetch(&LinesSent, 1u, __ATOMIC_RELAXED);
    Reporter->line(info);
}

bool has_line_reporter() { return Reporter && Reporter->line; }

}  // namespace

// The first two settings are plain writes, so this must finish before any searching thread can
// report.
void report_begin(const SearchReporter* reporter, bool improvements) {
    Reporter = reporter;
    Improvements = improvements;
    __atomic_store_n(&LinesSent, 0u, __ATOMIC_RELAXED);
}

u32 report_lines_sent() { return __atomic_load_n(&LinesSent, __ATOMIC_RELAXED); }

void report_root_line(const SearchState& st, i32 score, u32 bound) {
    if (!has_line_reporter() || !Improvements) return;
    send_line(1, Root.iteration_depth, score, bound, st.pv[0], st.pv_len[0]);
}

// Unlike report_root_line, this ignores Improvements, so the driver's lines go out in either mode.
void report_line(u32 multipv, i32 score, u32 bound, const Move* pv, u32 pv_length) {
    if (!has_line_reporter()) return;
    send_line(multipv, Root.iteration_depth, score, bound, pv, pv_length);
}

void report_no_move(i32 score) {
    if (!has_line_reporter()) return;
    send_line(1, 0, score, BOUND_EXACT, nullptr, 0);
}

void report_root_move_begun(Move move, u32 number) {
    // Each callback is tested by itself, so a front end may supply just some of them.
    if (!Reporter || !Reporter->root_move) return;
    Reporter->root_move(move, number, clock_ms() - search_start_ms(), Root.iteration_depth);
}

void report_finished(const SearchResult& result) {
    if (Reporter && Reporter->finished) Reporter->finished(result);
}

// Turns plies to mate into moves, negative when the side to move is mated. MATE - 5 gives (5 + 1)
// / 2 = 3 and 4 - MATE gives -2. A side already mated, at -MATE, gives 0, the same as a score
// without a mate.
i32 mate_in_moves(i32 score) {
    if (score > MATE_BOUND && score <= MATE) return (MATE - score + 1) / 2;
    if (score < -MATE_BOUND && score >= -MATE) return -((MATE + score) / 2);
    return 0;
}
