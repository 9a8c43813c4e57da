// Move ordering: killers, history, the order of a node's moves, exchange evaluation.
#pragma once
#include "platform/cpu.h"
#include "search/state.h"

// Piece values of the move ordering and the exchange tests, by piece type.
constexpr i32 PieceValue[8] = {0, 100, 300, 300, 500, 1000, 1200, 0};

// Killer moves of one ply, m1 the stronger; all search threads update them without locks, each
// entry as one 8-byte word (a lost update only costs ordering quality).
struct alignas(8) KillerEntry {
    Move m1;
    u16 c1;
    Move m2;
    u16 c2;
};
// History counters of a piece index and target square; each counter is read and written as one
// word by every thread.
struct HistoryEntry {
    i32 good;
    i32 tried;
};
constexpr u32 KILLER_PLIES = 128;
extern KillerEntry Killers[KILLER_PLIES];
extern HistoryEntry History[12][64];

// Orders (and may shorten) the list; returns how many leading moves are exempt from late-move
// reductions (the killer matches).
i32 order_moves(SearchState& state, Move* list, u32& count, i32 depth, i32 ply, u32 limit);
// Static exchange value of the move from the mover's view, in blended piece-square units.
i32 see(const SearchState& state, u32 from, u32 to);
// Squares attacked by the side not to move, its sliders seeing through the mover's pieces.
Bitboard opponent_attacks(const SearchState& state);
// Blended piece-square score of the side to move after moving from -> to, capturing `victim`
// (a piece code, 0 for none) on `to`, at game phase `phase`.
i32 blend_after_move(const Position& pos, u32 from, u32 to, u8 victim, i32 phase);
void age_killers(u32 n);
void age_history(u32 n);
void update_killers(i32 ply, Move m);
// Search-side history updates: a quiet move tried, a quiet move that cut off.
void history_tried(u32 piece, u32 to, i32 amount);
void history_good(u32 piece, u32 to, i32 amount);
void clear_killers_history();

// Stable descending insertion of (move, key) behind the first n entries: a new key moves in
// front of an existing one only when strictly greater.
inline void insert_sorted(Move* moves, i32* keys, u32 n, Move m, i32 key) {
    u32 i = n;
    while (i > 0 && keys[i - 1] < key) {
        moves[i] = moves[i - 1];
        keys[i] = keys[i - 1];
        --i;
    }
    moves[i] = m;
    keys[i] = key;
}
