// Reports to the front end: each line carries the search's counters at the moment it is found.
#include "search/report.h"
#include <cmath>
#include <cstring>
#include "platform/platform.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

constexpr u32 PER_MILLE = 1000;  // chances are given in thousandths

// Only the pointer is kept, so the caller's reporter must outlive every report made through it.
const SearchReporter* Reporter = nullptr;
bool Improvements = true;
u32 LinesSent = 0;  // written by whichever thread reports, under the reporter's order

void send_line(u32 multipv, i32 depth, i32 score, u32 bound, const Move* pv, u32 pv_length) {
    SearchInfo info;
    info.mode = Root.mode;
    info.depth = depth;
    info.seldepth = max_seldepth();
    info.multipv = multipv;
    info.score = score;
    // A root without a move is decided: mated, or a stalemate's draw.
    info.wdl = pv_length        ? score_wdl(score, Root.material, root_line_result(pv[0]))
               : score <= -MATE ? WinDrawLoss{0, 0, PER_MILLE}
                                : WinDrawLoss{0, PER_MILLE, 0};
    info.bound = bound;
    info.time_ms = clock_ms() - search_start_ms();
    info.nodes = total_nodes();
    info.tb_hits = total_tb_hits();
    info.hashfull = tt_hashfull();
    info.pv_length = pv_length < MAX_PV ? pv_length : MAX_PV;
    if (info.pv_length) std::memcpy(info.pv, pv, info.pv_length * sizeof(Move));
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

namespace {

// The win/draw/loss model: from the side to move, with x the score and m the material,
//   win = 1 / (1 + exp((c(m) - x) / w(m))), loss = 1 / (1 + exp((c(m) + x) / w(m))),
// draw the rest; the centre c and the width w cubic polynomials of m / material_scale. Fitted
// by scripts/fit_wdl.py on 1519 games of the engine against itself at 5 s + 0.05 s
// (189648 positions; the material predicted the results better than the move number). The fit
// is recorded in scripts/wdl_model.json; the CTest wdl-model checks that these numbers are it.
struct WdlModel {
    double material_scale;
    double centre[4];  // coefficients from the constant up
    double width[4];
};
constexpr WdlModel WDL_MODEL = {
    58.0, {928.03, -2657.24, 2792.69, -914.31}, {211.26, -184.48, -56.69, 156.41}};

double polynomial(const double* c, double t) { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; }

// Scores of this magnitude or more are as decisive as it: the model's curves are flat there.
constexpr i32 WDL_SCORE_LIMIT = 4000;
// The smallest centre and width the curves may have (the polynomials are fitted, not bounded).
constexpr double WDL_MIN_CENTRE = 1, WDL_MIN_WIDTH = 10;
}  // namespace

WinDrawLoss score_wdl(i32 score, i32 material, i32 tablebase_wdl) {
    if (tablebase_wdl != ROOT_NO_TABLE)
        return tablebase_wdl == 2    ? WinDrawLoss{PER_MILLE, 0, 0}
               : tablebase_wdl == -2 ? WinDrawLoss{0, 0, PER_MILLE}
                                     : WinDrawLoss{0, PER_MILLE, 0};
    const i32 mate = mate_in_moves(score);
    if (mate > 0) return {PER_MILLE, 0, 0};
    if (mate < 0 || score <= -MATE) return {0, 0, PER_MILLE};
    const double x = score > WDL_SCORE_LIMIT    ? WDL_SCORE_LIMIT
                     : score < -WDL_SCORE_LIMIT ? -WDL_SCORE_LIMIT
                                                : score;
    const double t = material / WDL_MODEL.material_scale;
    const double c = std::fmax(WDL_MIN_CENTRE, polynomial(WDL_MODEL.centre, t));
    const double w = std::fmax(WDL_MIN_WIDTH, polynomial(WDL_MODEL.width, t));
    const u32 win = u32(std::lround(PER_MILLE / (1 + std::exp((c - x) / w))));
    const u32 loss = u32(std::lround(PER_MILLE / (1 + std::exp((c + x) / w))));
    const u32 decided = win + loss > PER_MILLE ? PER_MILLE : win + loss;
    return {win, PER_MILLE - decided, decided - win};
}

// Turns plies to mate into moves, negative when the side to move is mated. MATE - 5 gives (5 + 1)
// / 2 = 3 and 4 - MATE gives -2. A side already mated, at -MATE, gives 0, the same as a score
// without a mate.
i32 mate_in_moves(i32 score) {
    if (score > MATE_BOUND && score <= MATE) return (MATE - score + 1) / 2;
    if (score < -MATE_BOUND && score >= -MATE) return -((MATE + score) / 2);
    return 0;
}
