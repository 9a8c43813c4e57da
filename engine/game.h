// The game a front end keeps: the position, the keys of the positions played (for repetitions)
// and the moves that can be taken back. Shared by both command loops.
#pragma once
#include "board/makemove.h"
#include "board/types.h"

constexpr u32 GAME_HISTORY_MAX = 910;  // positions kept; the oldest are dropped beyond that

struct GameRecord {
    Position pos;
    u32 fullmove;  // the position's move number, as FEN counts it (the position keeps none)
    // Keys of the positions of the game (side-to-move component removed), oldest first.
    u32 history_count;
    u64 history[GAME_HISTORY_MAX];
    // The moves played since the game's start position, as the records that take them back.
    u32 undo_count;
    MoveUndo undo[GAME_HISTORY_MAX];
};

// Starts the game at a position with its move number: its key is the whole history, nothing to
// take back.
void game_reset(GameRecord& g, const Position& pos, u32 fullmove = 1);
// A new position set up within the game (xboard's "setboard"): its key joins the history,
// nothing before it can be taken back.
void game_set_position(GameRecord& g, const Position& pos, u32 fullmove = 1);
// Plays a move on the game position and records it (promotion selector 0..3).
void game_play(GameRecord& g, u32 from, u32 to, u32 promotion);
// Takes back up to n plies (as many as were played since the start position); returns how many.
u32 game_take_back(GameRecord& g, u32 n);
// Sums the game position's piece squares again from the tables (after a new coefficient vector).
void game_refresh_sums(GameRecord& g);
// Whether (from, to) is a legal move of the side to move.
bool game_is_legal(const GameRecord& g, u32 from, u32 to);
