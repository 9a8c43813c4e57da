// The root of the current search: what the driver sets up for it, and what the master's root
// node records. The driver and the master's root node are its only writers, through the
// operations below; slaves and the tablebase probe only read it (slaves join split points after
// it is written).
#pragma once
#include "search/interface.h"

constexpr i32 ROOT_NO_TABLE = 99;

// A root move (with its promotion selector) and the tables' result after it.
struct RootMoveResult {
    Move move;
    u8 selector;
    i8 result;
};

struct RootRecord {
    i32 iteration_depth;
    SearchMode mode;
    u32 piece_count;  // pieces on the board at the root, kings included
    u32 halfmove;     // halfmove clock at the root
    i32 material;     // material at the root: pawn 1, minor 3, rook 5, queen 9, both sides
    // With the root in the tables, their answer after each root move (a promotion once per
    // piece): -2 loss .. 2 win from the root's side to move, a win or loss too late for the
    // fifty-move counter a draw (+-1). None when the tables do not answer the root.
    u32 table_move_count;
    RootMoveResult table_moves[MAX_MOVES];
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

// ---- The driver ----
// A new search of this root in this mode: no filter, no exclusions.
void root_begin_search(const Position& pos, SearchMode mode);
// The root may choose among those of the wanted moves that are legal (all legal moves when none
// of them is); returns the number of moves it may choose from.
u32 root_allow_moves(const Position& pos, const Move* wanted, u32 wanted_count);
// Line k (k >= 1) is searched without the first moves of the lines before it.
void root_exclude_lines(const Move* first_moves, u32 k);
void root_begin_iteration(i32 depth);
// Between games the previous root is forgotten (the ordering tables age by it).
void root_forget_previous();

// The tables' result after the root move of a principal-variation entry (the root's side to
// move, -2 .. 2), or ROOT_NO_TABLE: each line of a tablebase root has its own move's result.
i32 root_line_result(Move first);

// ---- The master's root node ----
// The root node is entered: returns whether the same position was searched before (the
// ordering tables then age less), and records this one.
bool root_enter(const Position& pos);
// Removes the moves the root may not choose; returns the new count.
u32 root_filter_moves(Move* list, u32 count);
// The root chooses among all its moves (its result may be stored in the table).
inline bool root_unfiltered() { return Root.allowed_count == 0 && Root.excluded_count == 0; }
// The root node's node accounting: a root move begins, the root search ends.
void root_move_started(u32& started);
void root_search_ended(u32 started, u64 local_nodes);
