// Start-up in its fixed order: each step needs the tables of the steps before it.
#include "engine/startup.h"
#include <cstring>
#include "board/geometry.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pst.h"
#include "platform/log.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/service.h"
#include "search/tt.h"
#include "tablebase/egt.h"

void register_startup_tablebases() {
    if (egt_tables_available()) return;
    egt_set_table_count(egt_register_all(DEFAULT_EGT_DIR));
    if (!egt_tables_available()) egt_set_table_count(egt_register_all(""));
}

void startup(bool with_tablebases) {
    // 1. The diagnostic log starts empty: every later writer appends to it.
    log_create();
    // 2. The evaluation's parameters get their tuned deltas (and, when logging, the file that
    //    lists the coefficients) before anything is evaluated.
    apply_coefficients();
    // 3. The hash memory: transposition table, pawn hash, evaluation cache, material table and
    //    the slider attack tables; the first allocation also draws the hash keys.
    allocate_hash(DEFAULT_HASH_EXPONENT);
    // 4. Geometry tables: lines, distances and attack masks every later table uses.
    init_geometry();
    // 5. Piece-square tables, before any position is set up (setting one up sums them).
    init_piece_square();
    // 6. The game position belongs to the front end, which sets up the start position when its
    //    loop begins. 7. Empty search tables: transposition table, pawn hash, killers, history.
    search_clear_tables();
    // 8. The slider attack tables once more, into the storage of step 3. The build depends on
    //    nothing that changed since, so the tables come out the same; the step stays so that
    //    every deliverable starts in the same fixed order whatever the allocation did.
    rebuild_slider_tables();
    // 9. The material table, from the piece-square and evaluation parameters.
    build_material_table();
    // 10. Endgame tablebases: each registration announces its count on standard output.
    if (with_tablebases) register_startup_tablebases();
    // 11, 12. The parallel search: its lock, condition variables and split-point records.
    search_init();
}
