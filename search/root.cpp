// The root record: set-up by the driver, the move filter, and the root node's node accounting.
#include "search/root.h"
#include "board/bitops.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "search/parallel.h"
#include "tablebase/egt.h"

// Holds the one root record and the operations that change it. The driver's calls set up an
// allowed list and an excluded list, which root_filter_moves later applies to the generated moves.
// The root node's calls turn running node totals into nodes per move.
RootRecord Root = {};

namespace {
bool listed(const Move* moves, u32 n, Move m) {
    for (u32 i = 0; i < n; ++i)
        if (same_move(moves[i], m)) return true;
    return false;
}

// The tables' result for the side to move with the position's fifty-move counter: a win or
// loss whose zeroing move comes after the hundredth reversible ply is a draw (+-1, as the tables
// give a cursed win and a blessed loss), as the search scores it. ROOT_NO_TABLE when the tables
// do not answer (an en passant capture is one they do not see).
i32 counted_result(Position& pos) {
    const u32 state = game_state(pos);
    if (state != GAME_ON) return state == CHECKMATE ? -2 : 0;
    if (pos.ep_square != NO_SQUARE) return ROOT_NO_TABLE;
    i32 success = 1;
    const i32 wdl = egt_wdl(pos, -2, 2, success);
    if (!success) return ROOT_NO_TABLE;
    if ((wdl != 2 && wdl != -2) || pos.halfmove == 0) return wdl;
    success = 1;
    const i32 dtz = egt_dtz(pos, success);
    if (!success) return wdl;  // without the distances the WDL value stands
    return (dtz < 0 ? -dtz : dtz) + i32(pos.halfmove) > FIFTY_MOVE_PLIES ? wdl / 2 : wdl;
}

// The result after each root move, for the lines' chances.
void probe_root_moves(const Position& pos) {
    Move legal[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, legal);
    Position after = pos;
    for (u32 i = 0; i < n; ++i) {
        const u32 selectors = is_promotion(pos, legal[i].from, legal[i].to) ? 4 : 1;
        for (u32 s = 0; s < selectors && Root.table_move_count < MAX_MOVES; ++s) {
            MoveUndo u;
            u.promotion = u8(s);
            make_move(after, legal[i].from, legal[i].to, u);
            const i32 r = counted_result(after);
            unmake_move(after, u);
            Root.table_moves[Root.table_move_count++] = {
                legal[i], u8(s), i8(r == ROOT_NO_TABLE ? ROOT_NO_TABLE : -r)};
        }
    }
}
}  // namespace

void root_begin_search(const Position& pos, SearchMode mode) {
    Root.mode = mode;
    Root.iteration_depth = 0;  // no iteration yet: a line reported now is of depth 0
    Root.piece_count = popcount(occupancy(pos));
    Root.halfmove = pos.halfmove;
    const auto& p = pos.pieces;
    Root.material =
        i32(popcount(p[PAWN][0] | p[PAWN][1]) +
            3 * popcount(p[KNIGHT][0] | p[KNIGHT][1] | p[BISHOP][0] | p[BISHOP][1]) +
            5 * popcount(p[ROOK][0] | p[ROOK][1]) + 9 * popcount(p[QUEEN][0] | p[QUEEN][1]));
    Root.table_move_count = 0;
    if (Root.piece_count <= EGT_MAX_PIECES && egt_tables_available()) {
        Position probe = pos;
        if (counted_result(probe) != ROOT_NO_TABLE) probe_root_moves(pos);
    }
    Root.allowed_count = 0;
    Root.excluded_count = 0;
}

// A repeated wanted move is kept once. If none is legal, allowed_count stays 0, which the filter
// reads as no restriction, hence the return of n.
u32 root_allow_moves(const Position& pos, const Move* wanted, u32 wanted_count) {
    Move legal[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, legal);
    u32 kept = 0;
    for (u32 i = 0; i < wanted_count && i < MAX_MOVES; ++i)
        if (listed(legal, n, wanted[i]) && !listed(Root.allowed, kept, wanted[i]))
            Root.allowed[kept++] = wanted[i];
    Root.allowed_count = kept;
    return kept ? kept : n;
}

void root_exclude_lines(const Move* first_moves, u32 k) {
    const u32 n = k < MAX_MULTI_PV ? k : MAX_MULTI_PV;
    for (u32 i = 0; i < n; ++i) Root.excluded[i] = first_moves[i];
    Root.excluded_count = n;
}

i32 root_line_result(Move first) {
    const Move m = pv_move(first);
    const u32 selector = pv_is_promotion(first) ? pv_selector(first) : 0;
    for (u32 i = 0; i < Root.table_move_count; ++i) {
        const RootMoveResult& r = Root.table_moves[i];
        if (same_move(r.move, m) && r.selector == selector) return r.result;
    }
    return ROOT_NO_TABLE;
}

void root_begin_iteration(i32 depth) { Root.iteration_depth = depth; }

void root_forget_previous() { Root.previous_occupancy[0] = Root.previous_occupancy[1] = 0; }

// The comparison must precede the overwrite below. Iteration 1 always yields false, even for
// unchanged occupancies.
bool root_enter(const Position& pos) {
    const bool same = Root.iteration_depth != 1 && Root.previous_occupancy[0] == pos.pieces[0][0] &&
                      Root.previous_occupancy[1] == pos.pieces[0][1];
    Root.previous_occupancy[0] = pos.pieces[0][0];
    Root.previous_occupancy[1] = pos.pieces[0][1];
    Root.piece_count = popcount(occupancy(pos));
    return same;
}

u32 root_filter_moves(Move* list, u32 count) {
    if (root_unfiltered()) return count;
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i) {
        const Move m = list[i];
        if (Root.allowed_count && !listed(Root.allowed, Root.allowed_count, m)) continue;
        if (listed(Root.excluded, Root.excluded_count, m)) continue;
        // Compacting in place is safe because kept never exceeds i; the order survives.
        list[kept++] = m;
    }
    return kept;
}

void root_move_started(u32& started) {
    const u64 now = total_nodes();
    // A slot holds the total at its move's start until the next move begins, then the difference:
    // starts at 100 and 250 leave 150 in slot 0 and 250 in slot 1.
    if (started) Root.move_nodes[started - 1] = now - Root.move_nodes[started - 1];
    Root.move_nodes[started++] = now;
}

void root_search_ended(u32 started, u64 local_nodes) {
    // end_node calls this before count_nodes, so the root's own nodes are added here.
    const u64 now = total_nodes() + local_nodes;
    if (started) Root.move_nodes[started - 1] = now - Root.move_nodes[started - 1];
    if (started && now > Root.nodes_at_end)
        Root.first_move_fraction = double(Root.move_nodes[0]) / double(now - Root.nodes_at_end);
    // Updated last, since the fraction above divides by the nodes spent since the previous end.
    Root.nodes_at_end = now;
}
