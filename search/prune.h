// The selective rules of a node, as named predicates in the order a node takes them: draws,
// quiescence-verified pruning, the null move, the check extension, enhanced transposition
// cutoffs, late-move limits, exchange pruning, extensions and late-move reductions.
#pragma once
#include "search/node.h"

// Number of slots, from slot `top` downwards and at most `count` of them, that hold key; a zero
// slot ends the scan. With first_only the scan stops at the first match.
i32 history_matches(const SearchState& st, i32 top, i32 count, u64 key, bool first_only);

// Fifty-move rule or repetition at ply > 0; score receives 0, or the mate score when the side
// to move is mated at the fifty-move limit.
bool draw_by_rule(const SearchState& st, i32 ply, u64 key, i32& score);

// Late-move and exchange pruning apply at this node: non-PV, not in check, depth below 10 (a
// PV node's moves all matter for the line; in check every evasion is needed; deep nodes are
// few and costly to get wrong).
bool pruning_node(i32 node_type, bool in_check, i32 depth);

// Quiescence-verified pruning applies: non-PV, not in check, depth <= 6, |beta| inside the
// pruning band (near mate scores a static margin means nothing).
bool verified_pruning_allowed(i32 node_type, bool in_check, i32 depth, i32 beta);
// A quiescence search at beta plus the depth's margin fails high: the node is cut at beta.
bool verified_fail_high(SearchState& st, i32 ply, i32 depth, i32 beta);
// Shallow, the evaluation far below alpha and a quiescence search confirms: cut at alpha.
bool verified_fail_low(SearchState& st, i32 ply, i32 depth, i32 alpha, i32 eval);

// Null move: depth >= 2, non-PV, not in check, no null move just before, |beta| inside the
// pruning band, and the side to move has a queen, a rook or a bishop (with pawns and knights
// alone zugzwang is common and passing a move would lie about the position).
bool null_move_allowed(const Position& pos, i32 depth, i32 node_type, bool in_check, i32 beta);
struct NullUndo {
    u64 key;
    u8 ep_square, halfmove;
};
// Gives the move to the other side in place (prefetching the new key's table cluster).
void make_null_move(Position& pos, NullUndo& u);
void unmake_null_move(Position& pos, const NullUndo& u);
// A null move that fails low by more than this below alpha marks a threat.
constexpr i32 THREAT_MARGIN = 700;

// In check: every evasion is extended (a check forces the line, so it costs little and finds
// mates) unless the checker can be taken with a clear gain.
bool check_extension(SearchState& st, const Move* list, u32 n, u32 checker, i32 ply);

// Enhanced transposition cutoffs: depth > 4, non-PV, moves to look at (a child's stored bound
// that refutes the node saves its search; at shallow depth the probes cost more than they save).
bool etc_allowed(i32 depth, i32 node_type, u32 count);
// A child that repeats (when beta <= 0) or whose stored upper bound refutes the node cuts it;
// score receives the node's value.
bool enhanced_cutoff(SearchState& st, const NodeState& ns, i32& score);

// How many moves the ordering keeps (late-move pruning); ORDER_ALL keeps every move.
constexpr u32 ORDER_ALL = 128;
u32 late_move_limit(bool pruning, i32 depth);

// A valuable piece moving into an attacked square, losing material by exchange, is not
// searched near the horizon, where it could not be won back (it still counts as searched for
// the mate test).
bool see_prune(const SearchState& st, const NodeState& ns, Move m);

// Extension of a move just made, whose per-ply record `child` is filled; `to` its target.
bool extend_move(const SearchState& st, const NodeState& ns, const PlyRecord& child, u32 to);

// Late-move reduction applies to move index i of the node (kind: the MoveUndo kind): moves
// ordered late rarely raise alpha, so they are searched shallower first; castling, promotions,
// evasions and the exempt leading moves are searched in full.
bool reduction_allowed(const NodeState& ns, u32 i, u32 kind);
// Late-move reduction of move index i at a node of this depth and type.
i32 reduction(i32 depth, u32 i, i32 node_type);
