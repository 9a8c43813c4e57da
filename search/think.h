// The search driver: iterative deepening with aspiration windows inside the time rules.
#pragma once
#include "search/interface.h"

// Searches the root of state within the limits, reporting to reporter (null: no reports). The
// caller clears state.stop before the call (so a stop sent while the search starts is never
// lost) and may set it, or move the deadline, at any time.
SearchResult think(SearchState& state, const SearchLimits& limits, const SearchReporter* reporter);
