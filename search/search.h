// Search: scores, node types, globals shared by the search threads, and the entry points.
#pragma once
#include <atomic>
#include "search/state.h"

constexpr i32 MATE = 10000;
constexpr i32 MIN_SCORE = -20000;
constexpr i32 NODE_PV = 1, NODE_ALL = 2, NODE_CUT = 3;
// Child type of a null-window search, by the parent's type.
constexpr i32 ChildType[4] = {0, NODE_CUT, NODE_CUT, NODE_ALL};
constexpr i32 PieceValue[8] = {0, 100, 300, 300, 500, 1000, 1200, 0};

extern std::atomic<u64> NodeCount;
extern i32 IterationDepth;
extern i32 CheckDepth;
extern u32 SearchStart;   // ms clock at the start of the search
extern u32 Deadline;      // absolute ms: the search stops when the clock passes it
extern u32 LongTimeout;   // absolute ms
extern u32 ShortTimeout;  // absolute ms
extern double FirstMoveFraction;
extern u8 BestRootPromotion;  // promotion selector of the best root move
extern i32 SearchMode;        // 0 own move, 1 pondering, 2 analysis
extern bool SearchOutput;     // thinking lines to standard output
extern u32 RootPieceCount;

// The game state of the command loop (thread 0 is stopped through it as well).
extern SearchState* GameStatePtr;

inline u32 deadline_load() { return __atomic_load_n(&Deadline, __ATOMIC_RELAXED); }
inline void deadline_store(u32 v) { __atomic_store_n(&Deadline, v, __ATOMIC_RELAXED); }
inline i32 stop_load(const SearchState& s) { return __atomic_load_n(&s.stop, __ATOMIC_RELAXED); }
inline void stop_store(SearchState& s, i32 v) { __atomic_store_n(&s.stop, v, __ATOMIC_RELAXED); }

// Phase blend of a middlegame and an endgame value.
i32 blend(i32 mid, i32 end, i32 phase);

i32 search(SearchState& state, i32 depth, i32 ply, i32 alpha, i32 beta, i32 node_type);
i32 quiesce(SearchState& state, i32 ply, i32 alpha, i32 beta, i32 node_type);
// Late-move reduction of move index i at a node of this depth and type.
i32 reduction(i32 depth, u32 i, i32 node_type);
// Writes a thinking line for the root (ply 0) improvement.
void print_thinking(const SearchState& state, i32 score);
// Clears what survives between searches: killers, history, the previous-root copy.
void clear_search_history();
