// The per-thread search record. It begins with the thread's Position so that a copy of the
// record's head carries the position with it.
#pragma once
#include "board/position.h"
#include "platform/cpu.h"
#include "search/types.h"

struct SplitPoint;

// Record p describes the move that led to ply p.
struct PlyRecord {
    i32 extended;  // 1 when that move was extended
    i32 gain;      // change of the mover's blended piece-square score
    i32 captured;  // PhaseWeight of the captured piece type
    i32 balance;   // running exchange balance
};

constexpr u32 MAX_PLY = 64;  // search plies the key history holds
constexpr u32 PLY_RECORDS = 129;
// Key history: the game's repeated positions go from GAME_SLOT downwards (ended by a zero
// slot); ROOT_SLOT + ply holds the key of the position at that distance from the root.
constexpr u32 GAME_SLOT = 99;
constexpr u32 ROOT_SLOT = GAME_SLOT + 1;
constexpr u32 KEY_HISTORY_SLOTS = ROOT_SLOT + MAX_PLY;
constexpr u32 search_slot(i32 ply) { return ROOT_SLOT + u32(ply); }

// No move: from = to. A line of moves ends at such a pair.
constexpr Move NO_MOVE = {0, 0};
constexpr bool is_move(Move m) { return m.from != m.to; }

// A search thread's place in the transposition table's log of written clusters, which each
// thread reserves in runs (search/tt.cpp).
struct TTLog {
    u32 next, end, epoch;
};

struct SearchState {
    Position pos;
    i32 stop;  // a stop code; other threads write it
    u64 key_history[KEY_HISTORY_SLOTS];
    PlyRecord ply[PLY_RECORDS];
    i32 thread_index;  // 0 the master, k slave k
    // The best moves the node search leaves behind: at the root with its promotion selector and
    // the reply expected to it, and at ply 1 (where the root's reply comes from).
    Move root_move;
    Move root_reply;
    Move ply1_move;
    u8 root_promotion;

    // Owned by the thread that searches this record.
    i32 check_depth;           // nodes deeper than this read the clock
    i32 seldepth;              // deepest ply reached in this search
    u64 nodes;                 // nodes counted so far (other threads read it for reports)
    u64 tb_hits;               // tablebase probes that decided a node
    SplitPoint* active_split;  // innermost split point this thread works for, or null
    TTLog tt_log;
    // Principal variation: row p holds the best line found from ply p, in pv[p][p..pv_len[p]).
    u8 pv_len[MAX_PLY + 1];
    Move pv[MAX_PLY + 1][MAX_PLY + 1];
};
static_assert(std::is_trivially_copyable_v<SearchState>);

inline i32 stop_load(const SearchState& s) { return relaxed_load(s.stop); }
inline void stop_store(SearchState& s, i32 v) { relaxed_store(s.stop, v); }
// Counters of the thread: the owner counts, reports read them and the master resets them
// between searches, all through relaxed accesses.
inline void count_nodes(SearchState& s, u64 n) { relaxed_add(s.nodes, n); }
inline void count_tb_hit(SearchState& s) { relaxed_add(s.tb_hits, u64(1)); }
inline void note_ply_reached(SearchState& s, i32 ply) {
    if (ply > relaxed_load(s.seldepth)) relaxed_store(s.seldepth, ply);
}

// The best move found at a node of ply 0 or 1 goes to that ply's slot.
inline void set_best_slot(SearchState& st, i32 ply, Move m) {
    if (ply == 0)
        st.root_move = m;
    else if (ply == 1)
        st.ply1_move = m;
}

// A principal-variation entry keeps what the move's text needs without its position: bit 7 of
// from marks a promotion, bit 6 castling; bits 6-7 of to hold the promotion selector, or for
// castling bit 6 the Chess960 encoding (the king takes its own rook; otherwise the king's
// two-file step). Squares are the low six bits.
constexpr u8 PV_PROMOTION_FLAG = 0x80;
constexpr u8 PV_CASTLING_FLAG = 0x40;
constexpr u8 PV_CHESS960_FLAG = 0x40;
inline Move pv_entry(Move m, bool promotion, u32 selector, bool castling = false,
                     bool chess960 = false) {
    return Move{
        u8(m.from | (promotion ? PV_PROMOTION_FLAG : 0) | (castling ? PV_CASTLING_FLAG : 0)),
        u8(m.to | (castling ? (chess960 ? PV_CHESS960_FLAG : 0) : selector << 6))};
}
inline Move pv_move(Move e) { return Move{u8(e.from & 63), u8(e.to & 63)}; }
inline bool pv_is_promotion(Move e) { return e.from & PV_PROMOTION_FLAG; }
inline bool pv_is_castling(Move e) { return e.from & PV_CASTLING_FLAG; }
inline bool pv_is_chess960(Move e) { return pv_is_castling(e) && (e.to & PV_CHESS960_FLAG); }
inline u32 pv_selector(Move e) { return pv_is_castling(e) ? 0 : e.to >> 6; }
// The entry of a move of the position.
inline Move pv_entry_of(const Position& pos, Move m, u32 selector) {
    return pv_entry(m, is_promotion(pos, m.from, m.to), selector, is_castling(pos, m.from, m.to),
                    pos.chess960);
}
