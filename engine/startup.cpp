// Start-up in its fixed order.
#include "engine/startup.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "engine/game.h"
#include "engine/thinking.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pst.h"
#include "platform/log.h"
#include "search/hashmem.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/tt.h"

void startup(bool with_tablebases) {
    log_create();                // 1. the diagnostic log, empty
    apply_coefficients();        // 2. evaluation parameters (and the coefficient file)
    allocate_hash();             // 3. hash memory, hash keys, slider tables
    init_geometry();             // 4.
    init_piece_square();         // 5. before any position is set up
    Game = {};                   // 6. the game position
    parse_fen(START_FEN, Game.pos);
    tt_clear();                  // 7. search tables
    clear_pawn_hash();
    clear_search_history();
    rebuild_slider_tables();     // 8.
    build_material_table();      // 9.
    if (with_tablebases) register_startup_tablebases();  // 10.
    init_split_lock();           // 11.
    init_split_points();         // 12.
    init_game_control();
    history_reset(Game.pos);
}
