// Tablebase scores inside the search: no tables are probed until the tablebase subsystem
// registers some.
#include "search/tablebase_hook.h"

bool tablebase_probe(SearchState&, i32, i32, i32, i32&) { return false; }
