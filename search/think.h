// The search driver: iterative deepening with aspiration windows inside the time rules.
#pragma once
#include "search/interface.h"

// The tables a search of this root reads are set up for it and its incremental sums made to
// match: called before the search thread starts, while no search runs, so that no search
// thread reads them while they change.
void think_prepare(Position& root);
// The part of think_prepare that a static evaluation of the root needs too (the evaluation a
// search from it uses): the pawn table turned to its kings' wings and the sums made to match.
// Only while no search runs.
void think_orient(Position& root);
// A stop from outside waits until the search has ended its first iteration: a move that was
// never searched would be a guess (analysing GUIs send go and stop at once). Armed by
// think_prepare. Returns whether the stop may act now; false: the search takes it itself at the
// end of its first iteration, within moments.
bool think_stop_now();
// Searches the root of state within the limits, reporting to reporter (null: no reports). The
// caller clears state.stop before the call (so a stop sent while the search starts is never
// lost) and may set it, or move the deadline, at any time.
SearchResult think(SearchState& state, const SearchLimits& limits, const SearchReporter* reporter);

// ---- Aspiration windows of the depth loop ----
// Previous scores of this magnitude or more are searched with the full window.
constexpr i32 ASPIRATION_LIMIT = 2500;
// Aspiration half-width around the previous score; 0 means the full window.
i32 aspiration_width(i32 prev, i32 depth);
// A root search's window, its half-width and the widenings left before the full window.
struct AspirationWindow {
    i32 alpha, beta, width, steps;
};
// With several threads a root search that fails outside its window is searched again with that
// side widened, ASPIRATION_GROWTH times as wide each time, up to ASPIRATION_STEPS times before
// the full window; with one thread the full window comes at once. The parallel search's
// full-window re-searches could take fifty times one thread's time (a position one thread
// searches to depth 15 in 0.4 s took up to 20 s with two threads in 30 runs; widened in steps,
// 0.4 s at most).
constexpr i32 ASPIRATION_STEPS = 3, ASPIRATION_GROWTH = 3;
// The first window of a root search around prev.
AspirationWindow aspiration_window(i32 prev, i32 depth, u32 threads);
// The next window after a search of w failed with this score: the failed side widened, or the
// full window.
void aspiration_widen(AspirationWindow& w, i32 score);
