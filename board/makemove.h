// Making and unmaking moves with incremental keys, sums, material index and phase.
#pragma once
#include <cstddef>
#include "board/position.h"
#include "platform/cpu.h"

// Kinds of a made move.
constexpr u32 KIND_QUIET = 0;
constexpr u32 KIND_CASTLING = 1;
constexpr u32 KIND_CAPTURE = 2;
constexpr u32 KIND_PROMOTION = 4;
constexpr u32 KIND_EN_PASSANT = 10;  // capture 2 + en passant 8

// The fields of a Position from castling to game_phase, in the Position's order: a move changes
// them by value, so make_move saves them and unmake_move restores them with one copy each.
struct PositionCounters {
    u32 castling;
    i16 pst_mid, pst_end;
    u8 king_square[2];
    u8 side, ep_square, halfmove, null_move;
    u32 material_index;
    i32 game_phase;
};
static_assert(offsetof(Position, game_phase) - offsetof(Position, castling) ==
                      offsetof(PositionCounters, game_phase) &&
                  offsetof(Position, material_index) - offsetof(Position, castling) ==
                      offsetof(PositionCounters, material_index) &&
                  offsetof(Position, null_move) - offsetof(Position, castling) ==
                      offsetof(PositionCounters, null_move) &&
                  offsetof(Position, king_square) - offsetof(Position, castling) ==
                      offsetof(PositionCounters, king_square) &&
                  offsetof(Position, pst_end) - offsetof(Position, castling) ==
                      offsetof(PositionCounters, pst_end),
              "PositionCounters mirrors the Position's fields from castling on");

// Everything unmake_move needs; promotion is set by the caller before make_move.
struct MoveUndo {
    u64 key;
    u64 pawn_key;
    PositionCounters counters;
    u32 kind;
    u8 captured;         // piece code taken, 0 if none
    u8 captured_square;  // differs from to only for en passant
    u8 from, to;
    u8 promotion;  // selector: 0 queen, 1 rook, 2 bishop, 3 knight
};

// Where make_move prefetches the child's transposition-table cluster and evaluation-cache
// slot (null: no prefetch). Written only through the operations below: the hash memory names
// the tables, and the cluster mask follows the part of the table in use, which may grow while
// searches run.
struct PrefetchTargets {
    const char* tt;
    u64 tt_cluster_mask;
    const char* eval_cache;
};
extern PrefetchTargets Prefetch;
void prefetch_set_tt(const char* entries);
void prefetch_set_tt_mask(u64 mask);  // safe while searches run
void prefetch_set_eval_cache(const char* entries);
// No prefetching at all (perft, which probes no table).
void prefetch_off();

// Asks for the transposition-table cluster of a key ahead of its probe.
inline void prefetch_tt_cluster(u64 key) {
    if (Prefetch.tt)
        __builtin_prefetch(Prefetch.tt + (key & relaxed_load(Prefetch.tt_cluster_mask)) * 32);
}

void make_move(Position& pos, u32 from, u32 to, MoveUndo& u);
void unmake_move(Position& pos, const MoveUndo& u);
// Moves only the key (and the en passant square) forward; the caller saves and restores both.
void advance_key(Position& pos, u32 from, u32 to);
