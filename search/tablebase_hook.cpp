// Tablebase scores inside the search (step 6 of a node): WDL values, and with at most five
// pieces at the root, distances to zeroing that steer towards conversion.
#include "search/tablebase_hook.h"
#include "board/bitops.h"
#include "board/movegen.h"
#include "search/root.h"
#include "tablebase/egt.h"

bool tablebase_probe(SearchState& st, i32 ply, i32 alpha, i32 beta, i32& score) {
    if (!egt_tables_available()) return false;
    Position& pos = st.pos;
    if (popcount(occupancy(pos)) > EGT_MAX_PIECES) return false;
    // Neither probe looks at en passant captures of the side to move: such answers are ignored.
    i32 success = 1;
    const i32 wdl = egt_wdl(pos, -2, 2, success);
    if (success == 0 || pos.ep_square != NO_SQUARE) return false;
    count_tb_hit(st);
    if (wdl >= -1 && wdl <= 1) {
        score = DRAW_SCORE;
        return true;
    }
    if (wdl == 2 && beta <= DRAW_SCORE) {
        score = TB_BOUND_SCORE;
        return true;
    }
    if (wdl == -2 && alpha >= DRAW_SCORE) {
        score = -TB_BOUND_SCORE;
        return true;
    }
    if (Root.piece_count > EGT_MAX_PIECES) {
        score = wdl == 2 ? pos.pst_end - ply + TB_WIN_SCORE : pos.pst_end + ply - TB_WIN_SCORE;
        return true;
    }
    // The root is a tablebase position: distances to zeroing, deeper than the first plies.
    const i32 m =
        pos.halfmove <= 3 ? 0 : (Root.iteration_depth - 6 > 1 ? Root.iteration_depth - 6 : 1);
    if (ply < m + 1) return false;
    const u32 state = game_state(pos);
    if (state == CHECKMATE) {
        score = ply - MATE;
        return true;
    }
    if (state == STALEMATE) {
        score = DRAW_SCORE;
        return true;
    }
    success = 1;
    const i32 dtz = egt_dtz(pos, success);
    // Beyond the fifty-move limit (cursed wins, blessed losses) the result is a draw.
    if (success == 0 || pos.ep_square != NO_SQUARE || dtz > FIFTY_MOVE_PLIES ||
        dtz < -FIFTY_MOVE_PLIES)
        return false;
    if ((dtz < 0 ? -dtz : dtz) + i32(pos.halfmove) > FIFTY_MOVE_PLIES) {
        score = DRAW_SCORE;
        return true;
    }
    // A capture or pawn move since the root is worth a bonus.
    const i32 bonus = i32(pos.halfmove) < i32(Root.halfmove) + ply ? TB_ZEROING_BONUS : 0;
    score = dtz > 0 ? TB_DTZ_SCORE + bonus - dtz - ply : ply - dtz - bonus - TB_DTZ_SCORE;
    return true;
}
