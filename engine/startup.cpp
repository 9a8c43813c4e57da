// Start-up in its fixed order.
#include "engine/startup.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "engine/game.h"
#include "engine/log.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pst.h"

// Packed slider-attack tables.
static Bitboard SliderArea[ROOK_TABLE_ENTRIES + BISHOP_TABLE_ENTRIES];

void startup() {
    log_create();
    apply_coefficients();
    init_keys();
    init_magics(SliderArea);
    init_geometry();
    init_piece_square();
    Game = {};
    parse_fen(START_FEN, Game.pos);
    init_magics(SliderArea);
    build_material_table();
    init_game_control();
    history_reset(Game.pos);
}
