// The root record: set-up by the driver, the move filter, and the root node's node accounting.
#include "search/root.h"
#include "board/bitops.h"
#include "board/movegen.h"
#include "search/parallel.h"
#include "tablebase/egt.h"

RootRecord Root = {};

namespace {
bool listed(const Move* moves, u32 n, Move m) {
    for (u32 i = 0; i < n; ++i)
        if (same_move(moves[i], m)) return true;
    return false;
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
    Root.tablebase_wdl = ROOT_NO_TABLE;
    if (Root.piece_count <= EGT_MAX_PIECES && egt_tables_available() &&
        pos.ep_square == NO_SQUARE) {
        Position probe = pos;
        i32 success = 1;
        const i32 wdl = egt_wdl(probe, -2, 2, success);
        if (success) Root.tablebase_wdl = wdl;
    }
    Root.allowed_count = 0;
    Root.excluded_count = 0;
}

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

void root_begin_iteration(i32 depth) { Root.iteration_depth = depth; }

void root_forget_previous() { Root.previous_occupancy[0] = Root.previous_occupancy[1] = 0; }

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
        list[kept++] = m;
    }
    return kept;
}

void root_move_started(u32& started) {
    const u64 now = total_nodes();
    if (started) Root.move_nodes[started - 1] = now - Root.move_nodes[started - 1];
    Root.move_nodes[started++] = now;
}

void root_search_ended(u32 started, u64 local_nodes) {
    const u64 now = total_nodes() + local_nodes;
    if (started) Root.move_nodes[started - 1] = now - Root.move_nodes[started - 1];
    if (started && now > Root.nodes_at_end)
        Root.first_move_fraction = double(Root.move_nodes[0]) / double(now - Root.nodes_at_end);
    Root.nodes_at_end = now;
}
