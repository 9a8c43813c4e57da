// Tablebase scores inside the search (step 6 of a node): WDL values, and with at most five
// pieces at the root, distances to zeroing that steer towards conversion.
#include "search/tablebase_hook.h"
#include "board/bitops.h"
#include "board/movegen.h"
#include "search/search.h"
#include "tablebase/egt.h"

bool tablebase_probe(SearchState& st, i32 ply, i32 alpha, i32 beta, i32& score) {
    if (!egt_tables_available()) return false;
    Position& pos = st.pos;
    if (popcount(occupancy(pos)) > 5) return false;
    // Neither probe looks at en passant captures of the side to move: such answers are ignored.
    i32 success = 1;
    const i32 wdl = egt_wdl(pos, -2, 2, success);
    if (success == 0 || pos.ep_square != NO_SQUARE) return false;
    if (wdl >= -1 && wdl <= 1) {
        score = 0;
        return true;
    }
    if (wdl == 2 && beta <= 0) {
        score = 3000;
        return true;
    }
    if (wdl == -2 && alpha >= 0) {
        score = -3000;
        return true;
    }
    if (Root.piece_count > 5) {
        score = wdl == 2 ? pos.pst_end - ply + 6500 : pos.pst_end + ply - 6500;
        return true;
    }
    // The root is a tablebase position: distances to zeroing, deeper than the first plies.
    const i32 m = pos.halfmove <= 3 ? 0 : (Root.iteration_depth - 6 > 1 ? Root.iteration_depth - 6 : 1);
    if (ply < m + 1) return false;
    const u32 state = game_state(pos);
    if (state == 2) {
        score = ply - MATE;
        return true;
    }
    if (state == 1) {
        score = 0;
        return true;
    }
    success = 1;
    const i32 dtz = egt_dtz(pos, success);
    if (success == 0 || pos.ep_square != NO_SQUARE || dtz > 100 || dtz < -100) return false;
    if ((dtz < 0 ? -dtz : dtz) + i32(pos.halfmove) > 100) {
        score = 0;
        return true;
    }
    // A capture or pawn move since the root is worth a bonus.
    const i32 bonus = i32(pos.halfmove) < i32(Root.halfmove) + ply ? 100 : 0;
    score = dtz > 0 ? 9000 + bonus - dtz - ply : ply - dtz - bonus - 9000;
    return true;
}
