// The search driver: iterative deepening with aspiration windows inside the time rules.
#pragma once
#include "search/interface.h"

// The tables a search of this root reads are set up for it and its incremental sums made to
// match: called before the search thread starts, while no search runs, so that no search
// thread reads them while they change.
void think_prepare(Position& root);
// Searches the root of state within the limits, reporting to reporter (null: no reports). The
// caller clears state.stop before the call (so a stop sent while the search starts is never
// lost) and may set it, or move the deadline, at any time.
SearchResult think(SearchState& state, const SearchLimits& limits, const SearchReporter* reporter);
