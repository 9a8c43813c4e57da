// What a front end gives a search (limits) and what it gets back (a line at every improvement
// of the root, and the result). Front ends format the reports their own way.
#pragma once
#include "search/state.h"
#include "search/timeman.h"

// Bound of a score: exact, a lower bound (the score failed high), an upper bound (failed low).
// The transposition table stores the same three.
constexpr u32 BOUND_EXACT = 0, BOUND_LOWER = 1, BOUND_UPPER = 2;

// Moves a principal variation holds at most (entries in the pv_entry format).
constexpr u32 MAX_PV = MAX_PLY + 1;
// Lines a search can report at once ("several principal lines").
constexpr u32 MAX_MULTI_PV = 32;

struct SearchLimits {
    SearchMode mode;
    // When the command that asked for this search was read (clock_ms(); 0: when the search
    // starts). The budget of the engine's own move runs from then.
    u32 command_ms;
    // The engine's own move: its clock, or a fixed time.
    MoveClock clock;
    i32 max_depth;   // 1..MAX_DEPTH; 0 counts as MAX_DEPTH
    u64 max_nodes;   // stop after about this many nodes; 0 for no limit
    i32 mate_moves;  // stop once a mate in this many moves is found; 0 for no such limit
    // Own move searched while the opponent thinks: the clock starts at the ponder hit.
    bool ponder;
    // The result is held back until a stop or a ponder hit, even when the search ends before.
    bool hold_result;
    u32 multipv;       // lines to report, best first; 0 counts as 1 (a ponder search reports one)
    i32 strength_elo;  // a limited strength (search/strength.h); ELO_FULL (0): full strength
    // A person's analysis (xboard's "analyze", UCI's "go infinite"): always at full strength,
    // since a limited strength weakens only the moves the engine plays.
    bool analysis;
    // Root moves to consider; none: every legal move.
    u32 search_move_count;
    Move search_moves[MAX_MOVES];
};

// One line of the search: a root improvement, or with several lines each line after an
// iteration.
// Win, draw and loss chances of a score in per mille, summing to 1000.
struct WinDrawLoss {
    u32 win, draw, loss;
};

struct SearchInfo {
    SearchMode mode;
    i32 depth;        // iteration depth; 0 for a root without a legal move (mated or stalemated)
    i32 seldepth;     // deepest ply reached
    u32 multipv;      // 1 for the best line
    i32 score;        // from the root's side to move (while pondering: the opponent's side)
    WinDrawLoss wdl;  // the score's chances, from the same side
    u32 bound;
    u32 time_ms;  // since the search began
    u64 nodes;
    u64 tb_hits;
    u32 hashfull;  // permille of the transposition table written by this search
    u32 pv_length;
    Move pv[MAX_PV];
};

struct SearchResult {
    Move move;     // best move (never empty when the root has a legal move)
    u8 promotion;  // its promotion selector
    // The reply the search expects, legal after move, as a principal-variation entry (with its
    // promotion); NO_MOVE when there is none.
    Move reply;
    i32 score;    // from the root's side to move
    i32 elapsed;  // ms
    i32 depth;    // last iteration
    u64 nodes;
    u32 pv_length;  // best line of the last completed iteration, beginning with move
    Move pv[MAX_PV];
};

// Where the reports go. Plain function pointers; the ones left null are not called.
struct SearchReporter {
    // A line (from whichever search thread found it; lines never interleave).
    void (*line)(const SearchInfo& info);
    // The master begins root move `number` (1-based) of an iteration; `move` as a pv entry.
    void (*root_move)(Move move, u32 number, u32 elapsed_ms, i32 depth);
    // The search has ended (on the search thread, once).
    void (*finished)(const SearchResult& result);
};

// Score as mate distance for display: moves to mate, positive when the side to move mates,
// or 0 when the score is no mate.
i32 mate_in_moves(i32 score);
