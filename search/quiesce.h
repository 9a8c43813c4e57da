// Quiescence search: captures and promotions (all evasions in check) until the position is quiet.
#pragma once
#include "search/state.h"

i32 quiesce(SearchState& state, i32 ply, i32 alpha, i32 beta, i32 node_type);
