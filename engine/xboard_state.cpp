// The xboard front end's state: the game and the settings its commands keep.
#include "engine/xboard_state.h"
#include "board/fen.h"
#include "search/timeman.h"

XboardState Xb;

void xboard_init() {
    Xb = {};
    // As after "new": the engine plays Black and answers White's first move (GUIs of the old
    // protocol send "xboard" and the user's move, and nothing else).
    Xb.force_mode = false;
    Xb.first_move = true;
    Xb.position_valid = true;
    Xb.post = false;  // thinking lines only after "post", as the protocol has it
    Xb.my_clock = 30000;
    Xb.moves_to_go = 40;
    Xb.moves_per_control = 40;
    Xb.depth_limit = MAX_DEPTH;
    Xb.standard_move_time = 742;
    Position start;
    parse_fen(START_FEN, start);
    game_reset(Xb.game, start);
}

u32 xboard_standard_move(u32 clock_cs, u32 moves) {
    return u32(standard_move_ms(i64(clock_cs) * 10, i32(moves), STANDARD_MOVE_RESERVE_MS) / 10);
}
