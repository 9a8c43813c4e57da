// The numbers every part of the search shares: the score scale and its bands, node types, stop
// codes and search modes. A leaf: it includes nothing else of the search.
#pragma once
#include "board/types.h"

// ---- Scores: 32-bit, from the side to move's point of view; a pawn is worth about 128 ----
constexpr i32 DRAW_SCORE = 0;
// The side to move that is checkmated at distance p from the root scores p - MATE, so that
// the nearer mate is the better one.
constexpr i32 MATE = 10000;
// The ends of the range: a node's initial best score, the value a stopped search returns, and
// the bounds the transposition table reports as absent.
constexpr i32 MIN_SCORE = -20000;
constexpr i32 MAX_SCORE = 20000;
// Scores of this magnitude or more (mates and tablebase wins) depend on the path: the table
// stores them relative to the node and moves them by the distance when they are found again.
constexpr i32 MATE_LIKE_SCORE = 5000;
// Beyond this magnitude a score is a mate, which the front ends show as mate in N moves.
constexpr i32 MATE_BOUND = 9800;
// Pruning, the null move and the quiescence-verified cuts trust node values only while beta
// lies inside this band; no evaluation reaches it.
constexpr i32 PRUNING_SCORE_LIMIT = 3000;

// ---- Tablebase scores (the probe at a search node) ----
// A won (lost) tablebase position returns the edge of the pruning band when that already
// decides the window: it fails high against beta <= 0 (low against alpha >= 0).
constexpr i32 TB_BOUND_SCORE = PRUNING_SCORE_LIMIT;
// Win with more than five pieces at the root: this plus the endgame piece-square sum, less
// the ply, so that the search still prefers the better of two won endings.
constexpr i32 TB_WIN_SCORE = 6500;
// Win with the root itself in the tables: this less the distance to zeroing and the ply, plus
// a bonus once a capture or pawn move has been made since the root.
constexpr i32 TB_DTZ_SCORE = 9000;
constexpr i32 TB_ZEROING_BONUS = 100;
static_assert(TB_WIN_SCORE > MATE_LIKE_SCORE, "tablebase wins keep their distance in the table");
static_assert(TB_DTZ_SCORE + TB_ZEROING_BONUS < MATE_BOUND,
              "tablebase wins are not shown as mates");

// ---- Node types (the search's node_type argument) ----
// The quiescence searches that verify a pruning decision run as type 0; search() itself is
// never called with it.
constexpr i32 NODE_VERIFY = 0;
constexpr i32 NODE_PV = 1;   // the root and the first move of every PV node
constexpr i32 NODE_ALL = 2;  // null-window node expected to fail low
constexpr i32 NODE_CUT = 3;  // null-window node expected to fail high
// Child type of a null-window search (and of the null move), by the parent's type.
constexpr i32 ChildType[4] = {NODE_VERIFY, NODE_CUT, NODE_CUT, NODE_ALL};
inline bool non_pv(i32 node_type) { return node_type >= NODE_ALL; }

// ---- Stop codes (the stop field of a search thread's record) ----
constexpr i32 STOP_NONE = 0;
constexpr i32 STOP_SEARCH = 1;       // the clock or the front end ended the whole search
constexpr i32 STOP_SPLIT_POINT = 2;  // a cutoff: abandon the split point being worked on

// ---- What a search is for ----
enum SearchMode : i32 {
    MODE_OWN_MOVE = 0,  // the engine is to move: the clock decides when to stop
    MODE_PONDER = 1,    // the opponent's move is awaited: no clock, stopped from outside
    MODE_ANALYSIS = 2,  // no clock, stopped from outside
};

// Deepest iteration of the driver.
constexpr i32 MAX_DEPTH = 43;
