// The game kept by the command loop: position, the moves that can be taken back, the keys of the
// positions played, clock settings and mode flags.
#pragma once
#include "board/makemove.h"
#include "board/types.h"
#include "search/state.h"

constexpr u32 GAME_HISTORY_MAX = 910;  // positions kept; the oldest are dropped beyond that
// Protocol numbers saturate here (about eleven days in centiseconds): every later computation
// with them (ms, products, budgets) stays inside 64-bit and the time rules clamp to 32 bits.
constexpr u32 PROTOCOL_NUMBER_MAX = 100000000;

struct GameControl {
    bool force_mode;      // moves are recorded, the engine does not reply
    bool analyze_mode;
    bool move_requested;  // the engine is to move when the chunk is done
    bool first_move;      // the first engine move computes the standard move time
    bool ponder_allowed;
    bool position_valid;  // false after a refused setboard: no move until a valid position
    u32 my_clock;           // centiseconds
    u32 moves_to_go;
    u32 moves_per_control;
    u32 fixed_time;   // ms per move from "st", 0 for none
    u32 depth_limit;  // from "sd"
    // Keys of the positions of the game (side-to-move component removed), oldest first.
    u32 history_count;
    u64 game_history[GAME_HISTORY_MAX];
    // The moves played since the last "new" or "setboard", as the records that take them back.
    u32 undo_count;
    MoveUndo undo[GAME_HISTORY_MAX];
};

extern SearchState Game;  // the game position is Game.pos
extern GameControl Control;
extern u32 standard_move_time;  // centiseconds
extern u32 last_clock;          // centiseconds
extern u32 increment;           // seconds
extern u32 move_parity;

void init_game_control();
// Starts the game record at a position: its key is the whole history, nothing to take back.
void history_reset(const Position& pos);
// Appends a key to the game history; when full, the oldest key is dropped (repetitions only
// look back as far as the halfmove clock).
void history_push(u64 key);
// Plays a move on the game position and records it (promotion selector in undo.promotion).
void game_play(u32 from, u32 to, u32 promotion);
// Takes back up to n plies (as many as were played since the last new/setboard).
u32 game_take_back(u32 n);

// Runs the words of one chunk of complete lines (NUL-terminated); returns true when at least
// one word was dispatched.
bool dispatch_chunk(char* text);
// Reads standard input for ever, dispatching complete lines and calling end_of_chunk.
[[noreturn]] void command_loop();
