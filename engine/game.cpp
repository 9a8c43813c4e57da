// The game record's operations.
#include "engine/game.h"
#include <cstring>
#include "board/fen.h"
#include "board/geometry.h"
#include "board/movegen.h"

namespace {
// A full array drops its oldest key by shifting the rest down one slot.
void history_push(GameRecord& g, u64 key) {
    if (g.history_count == GAME_HISTORY_MAX) {
        std::memmove(g.history, g.history + 1, (GAME_HISTORY_MAX - 1) * sizeof(u64));
        --g.history_count;
    }
    g.history[g.history_count++] = key;
}
}  // namespace

void game_reset(GameRecord& g, const Position& pos, u32 fullmove) {
    g.pos = pos;
    g.fullmove = fullmove;
    g.history_count = 0;
    g.undo_count = 0;
    history_push(g, history_key(pos.key, pos.side));
}

void game_set_position(GameRecord& g, const Position& pos, u32 fullmove) {
    g.pos = pos;
    g.fullmove = fullmove;
    // The records undo moves from the former position, so they go, while its keys stay.
    g.undo_count = 0;
    history_push(g, history_key(pos.key, pos.side));
}

void game_play(GameRecord& g, u32 from, u32 to, u32 promotion) {
    if (g.undo_count == GAME_HISTORY_MAX) {
        std::memmove(g.undo, g.undo + 1, (GAME_HISTORY_MAX - 1) * sizeof(MoveUndo));
        --g.undo_count;
    }
    MoveUndo& u = g.undo[g.undo_count++];
    // The selector reaches make_move through the record, not as an argument, so it is stored
    // first.
    u.promotion = u8(promotion);
    // Tested while side still names the mover: from move 1, White's ply leaves 1 and Black's makes
    // it 2.
    if (g.pos.side == BLACK && g.fullmove < MAX_FULLMOVE) ++g.fullmove;
    make_move(g.pos, from, to, u);
    history_push(g, history_key(g.pos.key, g.pos.side));
}

// The last key left belongs to the position on the board, so it is never popped. After game_reset
// and 910 plies both arrays hold 910 entries, and 909 plies can be taken back.
u32 game_take_back(GameRecord& g, u32 n) {
    u32 done = 0;
    // Each ply played since the start position left a record and a key behind it.
    while (done < n && g.undo_count > 0 && g.history_count > 1) {
        unmake_move(g.pos, g.undo[--g.undo_count]);
        if (g.pos.side == BLACK && g.fullmove > 1) --g.fullmove;
        --g.history_count;
        ++done;
    }
    // The sums the records kept were taken with the tables of their time.
    if (done) game_refresh_sums(g);
    return done;
}

void game_refresh_sums(GameRecord& g) {
    g.pos.pst_mid = i16(pst_sum_mid(g.pos));
    g.pos.pst_end = i16(pst_sum_end(g.pos));
}

// Compares only the two squares, so the answer does not depend on the promotion piece.
bool game_is_legal(const GameRecord& g, u32 from, u32 to) {
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(g.pos, list);
    for (u32 i = 0; i < n; ++i)
        if (list[i].from == from && list[i].to == to) return true;
    return false;
}
