// Transposition table: clusters of four packed 64-bit entries shared by all search threads.
#pragma once
#include "platform/cpu.h"
#include "search/interface.h"

// Entry layout (one little-endian u64):
//   bits  0..25  check bits = key bits 32..57
//   bits 26..31  depth (0..63)
//   bits 32..47  score (i16), mate-like scores relative to the node
//   bits 48..53  from square of the best move
//   bits 54..55  bound: 0 exact, 1 lower (failed high), 2 upper (failed low)
//   bits 56..61  to square of the best move
//   bits 62..63  generation
using TTEntry = u64;

struct TTResult {
    i32 lower;  // MIN_SCORE when absent
    i32 upper;  // MAX_SCORE when absent
    Move move;
    u8 depth;
};

// Depth of the entries of mated and stalemated nodes: deeper than any search, the largest the
// entry holds.
constexpr i32 TT_MAX_DEPTH = 63;

// The table lives in the hash memory block (hashmem installs it). Read by every search thread
// at every node; its fields change between searches, and the mask also while the table is
// prepared (below). It has a cache line of its own.
struct alignas(CACHE_LINE_BYTES) TranspositionTable {
    TTEntry* entries;  // clusters of four
    u64 cluster_mask;  // clusters in use - 1: the whole table, or its prepared first part
    u64 full_mask;     // 2^(k-2) - 1
    u32 generation;    // 0..3: of the search that stores and finds entries now
};
extern TranspositionTable TT;

inline u64 tt_check_bits(u64 key) { return (key >> 32) & 0x3FFFFFF; }
inline TTEntry tt_pack(u64 check, u32 depth, i32 score, Move m, u32 bound, u32 gen) {
    return check | (u64(depth & 63) << 26) | (u64(u16(i16(score))) << 32) |
           (u64(m.from & 63) << 48) | (u64(bound & 3) << 54) | (u64(m.to & 63) << 56) |
           (u64(gen & 3) << 62);
}
inline u32 tt_depth(TTEntry e) { return u32(e >> 26) & 63; }
inline i32 tt_score(TTEntry e) { return i16(u16(e >> 32)); }
inline Move tt_move(TTEntry e) { return Move{u8((e >> 48) & 63), u8((e >> 56) & 63)}; }
inline u32 tt_bound(TTEntry e) { return u32(e >> 54) & 3; }
inline u32 tt_generation(TTEntry e) { return u32(e >> 62); }

// A new table, or a clear that cannot name the written clusters, leaves the table to be
// prepared (every page touched and zeroed) by a thread in the background, so that no command
// waits for it and no search pays the system's first touch of each page: until then the
// searches use the prepared first part, which grows by powers of two as the work proceeds.
// Clusters (32 bytes) the first part has at once.
constexpr u64 TT_FIRST_PART_CLUSTERS = u64(1) << 15;

// 1 on a hit (move and depth always filled, bounds when the stored depth is enough).
u32 tt_probe(i32 depth, SearchState& state, TTResult& result, i32 ply);
void tt_store(i32 alpha, i32 beta, i32 score, const Move* move, i32 depth, SearchState& state,
              i32 ply);
u32 tt_probe_key(TTLog& log, u64 key, i32 depth, TTResult& result, i32 ply);
void tt_store_key(TTLog& log, u64 key, i32 alpha, i32 beta, i32 score, Move move, i32 depth,
                  i32 ply);
// Sets every entry to zero: the clusters written since the last clear at once, or (when too many
// were written to name them) the first part at once and the rest in the background.
void tt_clear();
// The table moves to a freshly allocated block of 2^k entries (all zero, not yet touched): its
// first part is touched now, the rest when preparation starts.
void tt_install(TTEntry* entries, u32 k);
// Starts preparing the rest of the table in the background when that is still to be done.
void tt_prepare();
// Waits until the whole table is prepared (the GUI asks whether the engine is ready).
void tt_prepare_wait();
// Ends the background preparation (the table's memory is about to be released).
void tt_prepare_cancel();
// The whole table is in use.
bool tt_prepared();
// The engine's next own move: entries of earlier searches age by one generation.
void tt_new_generation();
// A new game starts from generation 0.
void tt_reset_generation();
// Permille of a sample of the table written by the current generation.
u32 tt_hashfull();
