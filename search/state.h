// The per-thread search record. It begins with the thread's Position so that a copy of the
// whole record carries the position with it.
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

struct SearchState {
    Position pos;
    i32 stop;  // 0 running, 1 stopped, 2 abandon the current split point
    u64 key_history[KEY_HISTORY_SLOTS];
    SplitPoint* resume_split;
    PlyRecord ply[PLY_RECORDS];
    i32 resume;
    i32 thread_index;
    Move best[4];  // best root move, expected reply, end marker; best move at ply 1
};
static_assert(std::is_trivially_copyable_v<SearchState>);
