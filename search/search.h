// The principal-variation alpha-beta search of one node (and, through it, of the whole tree).
#pragma once
#include "search/state.h"

// Searches the position of state to depth plies at distance ply from the root with the window
// (alpha, beta); node_type is NODE_PV, NODE_ALL or NODE_CUT. Fail-soft; a stopped search returns
// a score the caller ignores.
i32 search(SearchState& state, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type);
