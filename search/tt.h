// Transposition table: clusters of four packed 64-bit entries shared by all search threads.
#pragma once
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
// at every node, written only between searches: it has a cache line of its own.
struct alignas(64) TranspositionTable {
    TTEntry* entries;   // clusters of four
    u64 cluster_mask;   // 2^(k-2) - 1
    u32 generation;     // 0..3: of the search that stores and finds entries now
    bool resident;      // every page has been touched since the table was installed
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

// 1 on a hit (move and depth always filled, bounds when the stored depth is enough).
u32 tt_probe(i32 depth, const SearchState& state, TTResult& result, i32 ply);
void tt_store(i32 alpha, i32 beta, i32 score, const Move* move, i32 depth, const SearchState& state,
              i32 ply);
u32 tt_probe_key(u64 key, i32 depth, TTResult& result, i32 ply);
void tt_store_key(u64 key, i32 alpha, i32 beta, i32 score, Move move, i32 depth, i32 ply);
// Sets every entry to zero (touching only the clusters written since the last clear).
void tt_clear();
// The table moves to a freshly allocated block of 2^k entries (all zero).
void tt_install(TTEntry* entries, u32 k);
// Clears the table by touching every page, so that the system hands out its memory now and not
// in the middle of a search (the first touch of each huge page costs its zeroing).
void tt_prefault();
// The engine's next own move: entries of earlier searches age by one generation.
void tt_new_generation();
// A new game starts from generation 0.
void tt_reset_generation();
// Permille of a sample of the table written by the current generation.
u32 tt_hashfull();
