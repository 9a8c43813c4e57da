// The state of one node's move loop. It lives on the node's stack frame; when the node becomes a
// split point, the split point carries what the helper threads need to rebuild it.
#pragma once
#include "search/state.h"

struct NodeState {
    i32 depth, ply, node_type;
    i32 alpha, beta;    // the window; alpha rises as moves improve it
    i32 alpha0, beta0;  // the window after the table step, for the final store
    i32 best;           // best score so far (fail-soft)
    Move best_move;
    u8 best_promotion;
    u32 king;  // square of the mover's king
    bool in_check;
    bool check_ext;    // every evasion is extended
    bool threat;       // a null move failed low by a margin
    bool pruning;      // non-PV, not in check, shallow: late-move and exchange pruning apply
    bool ordered;      // the whole list has been ordered (not only the stored move put first)
    bool searched;     // a move has been searched (or pruned): the node is not mate
    i32 exempt;        // leading moves exempt from late-move reductions
    u32 count;         // moves in the list
    u32 next;          // index of the next move to take (without a split point)
    u32 limit;         // late-move limit of the ordering
    u32 root_started;  // root moves begun, for the root statistics
    Bitboard threats;  // squares the opponent attacks (exchange pruning)
    i32 blend_before;  // blended piece-square score before the move, for the per-ply gain
    u64 nodes;         // moves made in this node
    Move list[MAX_MOVES];
};

// The one way into the node search from the thread pool: a helper thread rebuilds the node of
// the split point it joined and searches the moves the split point hands out.
void search_split_point(SearchState& st, struct SplitPoint& sp);
