// Reports to the front end: each line carries the search's counters at the moment it is found.
#include "search/report.h"
#include <cstring>
#include "platform/platform.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

void send_line(u32 multipv, i32 score, u32 bound, const Move* pv, u32 pv_length) {
    SearchInfo info;
    info.mode = Root.mode;
    info.depth = Root.iteration_depth;
    info.seldepth = max_seldepth();
    info.multipv = multipv;
    info.score = score;
    info.bound = bound;
    info.time_ms = clock_ms() - search_start_ms();
    info.nodes = total_nodes();
    info.tb_hits = total_tb_hits();
    info.hashfull = tt_hashfull();
    info.pv_length = pv_length < MAX_PV ? pv_length : MAX_PV;
    std::memcpy(info.pv, pv, info.pv_length * sizeof(Move));
    Root.reporter->line(info);
}

}  // namespace

void report_root_line(const SearchState& st, i32 score, u32 bound) {
    if (!Root.reporter || !Root.reporter->line || !Root.report_improvements) return;
    send_line(1, score, bound, st.pv[0], st.pv_len[0]);
}

void report_line(u32 multipv, i32 score, u32 bound, const Move* pv, u32 pv_length) {
    if (!Root.reporter || !Root.reporter->line) return;
    send_line(multipv, score, bound, pv, pv_length);
}

void report_root_move_begun(Move move, u32 number) {
    if (!Root.reporter || !Root.reporter->root_move) return;
    Root.reporter->root_move(move, number, clock_ms() - search_start_ms(), Root.iteration_depth);
}

i32 mate_in_moves(i32 score) {
    if (score > MATE_BOUND && score <= MATE) return (MATE - score + 1) / 2;
    if (score < -MATE_BOUND && score >= -MATE) return -((MATE + score) / 2);
    return 0;
}
