// The search's hook for tablebase scores (step 6 of a node); filled by the tablebase subsystem.
#pragma once
#include "search/state.h"

// True with a score when the position's tablebase value decides the node.
bool tablebase_probe(SearchState& state, i32 ply, i32 alpha, i32 beta, i32& score);
