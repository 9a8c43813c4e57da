// Reports of a running search to its front end, built from the searching thread's record. This
// module owns the front end's reporter for the time of a search.
#pragma once
#include "search/interface.h"

// A search begins: its reports go to reporter (null: none); with improvements, each root
// improvement is a line (one principal line wanted), else only the driver's lines are.
void report_begin(const SearchReporter* reporter, bool improvements);
// Lines sent since report_begin.
u32 report_lines_sent();
// A root improvement found by this thread: its score and line.
void report_root_line(const SearchState& st, i32 score, u32 bound);
// A line given by the driver: line `multipv` with its score and principal variation.
void report_line(u32 multipv, i32 score, u32 bound, const Move* pv, u32 pv_length);
// The root has no legal move: a line of depth 0 with the mate or draw score and no moves.
void report_no_move(i32 score);
// The master begins root move `number` (1-based).
void report_root_move_begun(Move move, u32 number);
// The search has ended with its result.
void report_finished(const SearchResult& result);
// The chances of a line's score at the root (engine units, from the root's side to move), with
// the root's material (RootRecord) and the tables' result after the line's first move
// (root_line_result): a mate is certain; a line the tablebases answer has their result (a cursed
// win or blessed loss a draw); else the model fitted on the engine's own games.
WinDrawLoss score_wdl(i32 score, i32 material, i32 tablebase_wdl);
