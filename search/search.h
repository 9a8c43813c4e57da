// Search: scores, node types, what the search threads share, and the entry points.
#pragma once
#include "platform/cpu.h"
#include "search/state.h"

constexpr i32 MATE = 10000;
constexpr i32 MIN_SCORE = -20000;
constexpr i32 NODE_PV = 1, NODE_ALL = 2, NODE_CUT = 3;
// Child type of a null-window search, by the parent's type.
constexpr i32 ChildType[4] = {0, NODE_CUT, NODE_CUT, NODE_ALL};
constexpr i32 PieceValue[8] = {0, 100, 300, 300, 500, 1000, 1200, 0};
// Scores beyond this magnitude are mates (tablebase scores stay below 9200).
constexpr i32 MATE_BOUND = 9800;

// The clock of the current search, absolute ms of clock_ms(). Written by the driver and, to
// stop a search, by the front end; read by every search thread without locks (a stale read
// delays a stop by one poll at most).
extern u32 SearchStart;
extern u32 Deadline;     // the search stops when the clock passes it
extern u32 LongTimeout;  // the deadline once the first root move has a result
extern u32 ShortTimeout;

// The root of the current search. Written by the master's driver between iterations and by its
// root node; slaves only read it (they join split points after it is written).
struct RootRecord {
    i32 iteration_depth;
    i32 mode;          // 0 own move, 1 pondering, 2 analysis
    u32 piece_count;   // pieces on the board at the root, kings included
    u32 halfmove;      // halfmove clock at the root
    // Statistics of the master's root node.
    u64 move_nodes[MAX_MOVES];  // nodes of each root move begun
    u64 nodes_at_end;           // node count when the previous root search ended
    double first_move_fraction;
    Bitboard previous_occupancy[2];  // colour occupancies at the previous root search
};
extern RootRecord Root;

// Thinking lines to standard output ("post"/"nopost"); written by the command loop.
extern bool SearchOutput;

inline u32 deadline_load() { return relaxed_load(Deadline); }
inline void deadline_store(u32 ms) { relaxed_store(Deadline, ms); }
inline u32 long_timeout_load() { return relaxed_load(LongTimeout); }
inline void long_timeout_store(u32 ms) { relaxed_store(LongTimeout, ms); }
inline i32 stop_load(const SearchState& s) { return relaxed_load(s.stop); }
inline void stop_store(SearchState& s, i32 v) { relaxed_store(s.stop, v); }
// Adds to the thread's node counter; only the owner writes it, reports read it (relaxed).
inline void count_nodes(SearchState& s, u64 n) { relaxed_store(s.nodes, s.nodes + n); }

// Phase blend of a middlegame and an endgame value.
i32 blend(i32 mid, i32 end, i32 phase);

i32 search(SearchState& state, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type);
i32 quiesce(SearchState& state, i32 ply, i32 alpha, i32 beta, i32 node_type);
// Writes the thinking line of a root improvement (the score from the root's side to move).
void print_thinking(const SearchState& state, i32 score);
// Score as a thinking line shows it: mates as 100000 + N (mate in N moves) or -100000 - N.
i32 score_for_display(i32 score);
// Clears what survives between searches: killers, history, the previous root.
void clear_search_history();

