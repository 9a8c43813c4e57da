// Reports of a running search to its front end, built from the searching thread's record.
#pragma once
#include "search/interface.h"

// A root improvement found by this thread: its score and line (one principal line wanted).
void report_root_line(const SearchState& st, i32 score, u32 bound);
// A line given by the driver: line `multipv` with its score and principal variation.
void report_line(u32 multipv, i32 score, u32 bound, const Move* pv, u32 pv_length);
// The master begins root move `number` (1-based).
void report_root_move_begun(Move move, u32 number);
