// The game kept by the command loop: position, history, clock settings and mode flags.
#pragma once
#include "board/types.h"
#include "search/state.h"

constexpr u32 GAME_HISTORY_MAX = 910;

struct GameControl {
    bool force_mode;
    bool analyze_mode;
    bool move_requested;
    bool my_turn;
    bool first_move;
    bool ponder_allowed;
    u32 my_clock;           // centiseconds
    u32 moves_to_go;
    u32 moves_per_control;
    u32 history_count;
    u64 game_history[GAME_HISTORY_MAX];  // keys with the side-to-move component removed
};

extern SearchState Game;  // the game position is Game.pos
extern GameControl Control;
extern u32 standard_move_time;  // centiseconds
extern u32 last_clock;          // centiseconds
extern u32 increment;           // seconds
extern u32 move_parity;
extern u32 cores_request;          // set by "cores"

// Appends a key to the game history; when full, the oldest key is dropped (repetitions only
// look back as far as the halfmove clock).
void history_push(u64 key);
void history_reset(const Position& pos);

// Formats one message and writes it to standard output with one write (and, in the diagnostic
// build, copies it to the log behind "[OUT]").
void send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Runs the words of one chunk of complete lines (NUL-terminated); returns true when at least
// one word was dispatched.
bool dispatch_chunk(char* text);
// Reads standard input for ever, dispatching complete lines and calling end_of_chunk.
[[noreturn]] void command_loop();
void end_of_chunk();
void init_game_control();
