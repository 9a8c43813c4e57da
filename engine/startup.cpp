// Start-up in its fixed order.
#include "engine/startup.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "engine/game.h"
#include "platform/log.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pst.h"
#include "search/hashmem.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/tt.h"

void startup() {
    log_create();
    apply_coefficients();
    allocate_hash();  // draws the hash keys and builds the slider tables too
    init_geometry();
    init_piece_square();
    Game = {};
    parse_fen(START_FEN, Game.pos);
    tt_clear();
    clear_pawn_hash();
    clear_search_history();
    build_material_table();
    parallel_init();
    init_game_control();
    history_reset(Game.pos);
}
