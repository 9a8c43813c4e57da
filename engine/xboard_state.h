// The xboard front end's state: the game and the settings its commands keep.
#pragma once
#include "engine/game.h"
#include "search/types.h"

// Protocol numbers saturate here (about eleven days in centiseconds): every later computation
// with them (ms, products, budgets) stays inside 64-bit and the time rules clamp to 32 bits.
constexpr u32 PROTOCOL_NUMBER_MAX = 100000000;

struct XboardState {
    GameRecord game;
    bool force_mode;      // moves are recorded, the engine does not reply
    bool analyze_mode;
    bool move_requested;  // the engine is to move when the chunk is done
    bool first_move;      // the first engine move computes the standard move time
    bool ponder_allowed;
    bool position_valid;  // false after a refused setboard: no move until a valid position
    bool post;            // thinking lines are sent
    u32 my_clock;           // centiseconds
    u32 moves_to_go;
    u32 moves_per_control;
    u32 fixed_time;   // ms per move from "st", 0 for none
    u32 depth_limit;  // from "sd"
    u32 standard_move_time;  // centiseconds
    u32 last_clock;          // centiseconds: the largest clock seen
    u32 increment;           // seconds
    u32 move_parity;         // one move of the current move pair has been played
    u32 multipv;             // principal lines shown (the MultiPV option)
};
extern XboardState Xb;

// The state at start-up: force mode, the start position, 40 moves in 5 minutes.
void xboard_init();
