// The xboard front end's state: the game and the settings its commands keep.
#pragma once
#include "engine/game.h"
#include "engine/text.h"
#include "search/types.h"

// Protocol numbers saturate here (about eleven days in centiseconds): every later computation
// with them (ms, products, budgets) stays inside 64-bit and the time rules clamp to 32 bits.
constexpr u32 PROTOCOL_NUMBER_MAX = 100000000;

struct XboardState {
    GameRecord game;
    bool force_mode;  // moves are recorded, the engine does not reply
    bool analyze_mode;
    bool move_requested;  // the engine is to move when the chunk is done
    bool first_move;      // the first engine move computes the standard move time
    bool ponder_allowed;
    bool position_valid;  // false after a refused setboard: no move until a valid position
    bool post;            // thinking lines are sent
    bool chess960;        // variant fischerandom: Chess960 positions, castling written O-O
    u32 my_clock;         // centiseconds
    u32 moves_to_go;
    u32 moves_per_control;
    u32 fixed_time;          // ms per move from "st", 0 for none
    u32 depth_limit;         // from "sd"
    u32 standard_move_time;  // centiseconds
    u32 last_clock;          // centiseconds: the largest clock seen
    u32 increment_ms;        // the increment of the level, to the millisecond
    u32 move_parity;         // one move of the current move pair has been played
    Move hint;               // the reply expected to the engine's last move (a pv entry)
    u64 hint_key;            // the position it answers
};
extern XboardState Xb;

// The state at start-up, as after "new": the start position, the engine to play Black, 40 moves
// in 5 minutes.
void xboard_init();
// How castling is written: O-O / O-O-O in fischerandom, the king's step in standard chess. A
// Chess960 position set up without the variant (xboard falls back to normal chess when an
// opponent lacks fischerandom) castles with the king on other squares, which no king's step can
// say (the king may stay where it is): such castling is written O-O / O-O-O too.
inline CastlingNotation xboard_castling() {
    return Xb.chess960 || Xb.game.pos.chess960 ? CASTLING_O_O : CASTLING_KING_STEP;
}

// The standard move time (centiseconds) of a clock (centiseconds) shared by the moves of the
// control, as the time rules take it (standard_move_ms).
u32 xboard_standard_move(u32 clock_cs, u32 moves);
