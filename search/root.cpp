// The root record: set-up by the driver, the move filter, and the root node's node accounting.
#include "search/root.h"
#include "board/bitops.h"
#include "search/parallel.h"

RootRecord Root = {};

void root_begin_search(const Position& pos, SearchMode mode, const SearchReporter* reporter) {
    Root.mode = mode;
    Root.reporter = reporter;
    Root.report_improvements = true;
    Root.piece_count = popcount(occupancy(pos));
    Root.halfmove = pos.halfmove;
    Root.max_nodes = 0;
    Root.allowed_count = 0;
    Root.excluded_count = 0;
}

void root_forget_previous() { Root.previous_occupancy[0] = Root.previous_occupancy[1] = 0; }

namespace {
bool listed(const Move* moves, u32 n, Move m) {
    for (u32 i = 0; i < n; ++i)
        if (same_move(moves[i], m)) return true;
    return false;
}
}  // namespace

u32 root_filter_moves(Move* list, u32 count) {
    if (Root.allowed_count == 0 && Root.excluded_count == 0) return count;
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
