// The root of the current search: what the driver sets up for it, and what the master's root
// node records. The driver writes it between iterations, the root node while it runs; slaves
// and the tablebase probe only read it (slaves join split points after it is written).
#pragma once
#include "search/interface.h"

struct RootRecord {
    i32 iteration_depth;
    SearchMode mode;
    u32 piece_count;  // pieces on the board at the root, kings included
    u32 halfmove;     // halfmove clock at the root
    u64 max_nodes;    // 0: no node limit
    const SearchReporter* reporter;
    bool report_improvements;  // each root improvement is a line (one principal line wanted)
    // Root moves the search may choose: all, or those allowed; never the excluded ones (the
    // lines already given when several are wanted).
    u32 allowed_count;
    Move allowed[MAX_MOVES];
    u32 excluded_count;
    Move excluded[MAX_MULTI_PV];
    // Statistics of the master's root node.
    u64 move_nodes[MAX_MOVES];       // nodes of each root move begun
    u64 nodes_at_end;                // node count when the previous root search ended
    double first_move_fraction;      // share of the last root search's nodes on its first move
    Bitboard previous_occupancy[2];  // colour occupancies at the previous root search
};
extern RootRecord Root;

// A new search of this root in this mode: no filter, no exclusions.
void root_begin_search(const Position& pos, SearchMode mode, const SearchReporter* reporter);
// Between games the previous root is forgotten (the ordering tables age by it).
void root_forget_previous();
// Removes the moves the root may not choose; returns the new count.
u32 root_filter_moves(Move* list, u32 count);
// The root node's node accounting: a root move begins, the root search ends.
void root_move_started(u32& started);
void root_search_ended(u32 started, u64 local_nodes);
