// The xboard front end's searches: the processing after each chunk of input (thinking,
// pondering, analysis, the engine's move) and the thinking lines.
#pragma once
#include "search/interface.h"

// A thinking line as xboard reads it ("depth score centiseconds nodes line"), with its line end.
// pondered: the opponent's move that a search of the engine's next move expects (shown first,
// in parentheses), else NO_MOVE.
constexpr u32 THINKING_LINE_CAPACITY = MAX_PV * 8 + 64;
void xboard_thinking_text(const SearchInfo& info, Move pondered, char* out);
// What runs now: nothing, the engine's own move, pondering or analysis.
enum RunningSearch : i32 {
    SEARCH_NONE = -1,
    SEARCH_OWN_MOVE = MODE_OWN_MOVE,
    SEARCH_PONDER = MODE_PONDER,
    SEARCH_ANALYSIS = MODE_ANALYSIS
};
RunningSearch running_search();
// After the commands of a chunk: restarts analysis, starts the engine's move, or nothing.
void end_of_chunk();
// The command loop was woken: completes a search that has ended (the engine's move is sent).
void complete_finished_search();
// "?": the engine's own search stops at once and its best move so far is played.
void move_now();
// Waits for the engine's own search to end and plays its move (commands that must come after
// the move, such as "ping", wait here).
void finish_own_move();
// Ends any running search and waits for it; the engine's own move, if it was searching one,
// is not played ("new", "force", "result").
void abandon_search();
// Ends a running pondering or analysis search and waits for it.
void stop_background_search();
// The opponent's move (from, to, promotion selector), about to be played, is the one the
// running ponder search expects: the search can go on as the engine's move.
bool ponder_hit(Move m, u32 selector);
// That move has been played on the game: the ponder search becomes the engine's move, on the
// clock as it is now.
void ponder_hit_played();
// The reply the engine expects to its last move, when the game is still at that position:
// its text into out (8 bytes).
bool expected_reply_text(char* out);
