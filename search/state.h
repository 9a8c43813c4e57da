// The per-thread search record. It begins with the thread's Position so that a copy of the
// record's head carries the position with it.
#pragma once
#include "board/position.h"

struct SplitPoint;

// Record p describes the move that led to ply p.
struct PlyRecord {
    i32 extended;  // 1 when that move was extended
    i32 gain;      // change of the mover's blended piece-square score
    i32 captured;  // PhaseWeight of the captured piece type
    i32 balance;   // running exchange balance
};

constexpr u32 KEY_HISTORY_SLOTS = 164;  // 0..99 game positions, 100 + ply search positions
constexpr u32 MAX_PLY = 64;             // search plies the key history holds
constexpr u32 PLY_RECORDS = 129;
constexpr u32 GAME_SLOT = 99;           // the game's repeated positions go from here downwards

struct SearchState {
    Position pos;
    i32 stop;  // 0 running, 1 stopped, 2 abandon the current split point; others write it
    u64 key_history[KEY_HISTORY_SLOTS];
    SplitPoint* resume_split;  // the split point a slave enters when handed work
    PlyRecord ply[PLY_RECORDS];
    i32 resume;        // nonzero: the next search() call resumes resume_split
    i32 thread_index;  // 0 the master, k slave k
    Move best[4];      // best root move, expected reply, end marker; best move at ply 1

    // Owned by the thread that searches this record.
    u8 best_promotion;         // promotion selector of best[0]
    i32 check_depth;           // nodes deeper than this read the clock
    u64 nodes;                 // nodes counted so far (other threads read it for reports)
    SplitPoint* active_split;  // innermost split point this thread works for, or null
    // Principal variation: row p holds the best line found from ply p, in pv[p][p..pv_len[p]).
    u8 pv_len[MAX_PLY + 1];
    Move pv[MAX_PLY + 1][MAX_PLY + 1];
};
static_assert(std::is_trivially_copyable_v<SearchState>);
