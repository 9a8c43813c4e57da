// DTZ probing: a cache of the 64 most recently used DTZ tables (slot 0 the most recent), the
// stored distance of a position, and the distance derived from the successors where a file
// stores only the other side to move.
#include <cstdio>
#include <cstdlib>
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "tablebase/decode.h"
#include "tablebase/files.h"
#include "tablebase/index.h"
#include "tablebase/registry.h"

namespace {

struct DtzSlot {
    u64 first_key;        // the table's own key (its stem's first side as White)
    u64 second_key;       // the colour-swapped key
    EgtEntryHead* entry;  // null when the table failed to load
};
DtzSlot DtzCache[DTZ_CACHE_SIZE];
u32 CacheGeneration = 0;  // the registration the cached tables were opened under

// Value map of a position's WDL value -2..2: losses, blessed losses, draws and wins, cursed wins.
constexpr u32 DtzMapSelector[5] = {1, 3, 0, 2, 0};
// Header flag that marks loss (8) or win (4) distances stored in plies, by WDL value; cursed
// wins and blessed losses have none (always in moves).
constexpr u32 PlyPrecisionFlag[5] = {8, 0, 0, 0, 4};

void free_dtz(EgtEntryHead* e) {
    if (!e) return;
    if (e->has_pawns) {
        EgtDtzPawnEntry* p = reinterpret_cast<EgtDtzPawnEntry*>(e);
        for (EgtDecoder*& d : p->decoder) egt_free_decoder(d);
    } else {
        egt_free_decoder(reinterpret_cast<EgtDtzPawnlessEntry*>(e)->decoder);
    }
    file_unmap(e->map);
    std::free(e);
}

// Tables opened under an earlier registration go.
void reset_cache() {
    for (DtzSlot& s : DtzCache) {
        free_dtz(s.entry);
        s = {0, 0, nullptr};
    }
}

// Fills slot 0 with the DTZ table of the stem; the slot's entry stays null when the file is
// missing (reported once: the material's distances are not asked for again) or damaged.
void load_dtz(const char* stem, u64 first_key, u64 second_key) {
    DtzCache[0] = {first_key, second_key, nullptr};
    EgtHashSlot* slot = egt_find(first_key);
    if (!slot || slot->entry->dtz_missing) return;
    EgtEntryHead& wdl = *slot->entry;
    EgtEntryHead* e;
    if (wdl.has_pawns) {
        EgtDtzPawnEntry* p = static_cast<EgtDtzPawnEntry*>(std::calloc(1, sizeof(EgtDtzPawnEntry)));
        if (!p) return;
        const EgtPawnEntry& w = reinterpret_cast<const EgtPawnEntry&>(wdl);
        p->lead_pawns = w.lead_pawns;
        p->other_pawns = w.other_pawns;
        e = &p->head;
    } else {
        EgtDtzPawnlessEntry* p =
            static_cast<EgtDtzPawnlessEntry*>(std::calloc(1, sizeof(EgtDtzPawnlessEntry)));
        if (!p) return;
        p->encoding = reinterpret_cast<const EgtPawnlessEntry&>(wdl).encoding;
        e = &p->head;
    }
    char path[EGT_PATH_CAPACITY];
    e->map = egt_map_table(EgtDtzDir, stem, ".rtbz", path);
    if (!e->map.base) {
        wdl.dtz_missing = 1;
        std::free(e);
        return;
    }
    e->key = wdl.key;
    e->piece_count = wdl.piece_count;
    e->symmetric = wdl.symmetric;
    e->has_pawns = wdl.has_pawns;
    struct OpenWork {
        EgtEntryHead* entry;
        const char* path;
        int opened;
    } w{e, path, 0};
    const bool read = file_read_guarded(
        [](void* c) {
            OpenWork& o = *static_cast<OpenWork*>(c);
            o.opened = egt_open_dtz(o.entry, o.path);
        },
        &w);
    if (!read) {
        // The file shrank while it was parsed: its distances are not asked for again.
        wdl.dtz_missing = 1;
        egt_report_changed(stem, ".rtbz");
        free_dtz(e);
        return;
    }
    if (!w.opened) {
        file_unmap(e->map);
        std::free(e);
        return;
    }
    DtzCache[0].entry = e;
}

// The DTZ table in slot 0 shrank while it was read: it goes, and its material's distances are
// not asked for again.
void drop_changed_table(const Position& pos) {
    EgtEntryHead* e = DtzCache[0].entry;
    if (!e) return;
    EgtHashSlot* slot = egt_find(DtzCache[0].first_key);
    if (slot) slot->entry->dtz_missing = 1;
    char stem[16];
    const u64 key = egt_material_key(pos, 0);
    egt_material_name(pos, key == DtzCache[0].first_key ? 0 : 1, stem);
    egt_report_changed(stem, ".rtbz");
    free_dtz(e);
    DtzCache[0].entry = nullptr;
}

// Map byte of a value, within the file; -1 when it lies outside.
i32 map_value(const EgtEntryHead* e, const u8* map, u32 index, i32 value) {
    const u64 at = u64(map - e->map.base) + index + u32(value);
    return at < e->map.size ? e->map.base[at] : -1;
}

i32 lookup_locked(const Position& pos, i32 wdl, i32& success) {
    if (CacheGeneration != egt_registry_generation()) {
        reset_cache();
        CacheGeneration = egt_registry_generation();
    }
    const u64 key = egt_material_key(pos, 0);
    // 1. The cache, most recent first.
    if (key != DtzCache[0].first_key && key != DtzCache[0].second_key) {
        u32 found = 0;
        for (u32 i = 1; i < DTZ_CACHE_SIZE && !found; ++i)
            if (DtzCache[i].first_key == key) found = i;
        if (found) {
            const DtzSlot s = DtzCache[found];
            for (u32 i = found; i > 0; --i) DtzCache[i] = DtzCache[i - 1];
            DtzCache[0] = s;
        } else {
            EgtHashSlot* slot = egt_find(key);
            if (!slot) {
                success = 0;
                return 0;
            }
            const u32 mirror = slot->entry->key != key ? 1 : 0;
            char stem[16];
            egt_material_name(pos, mirror, stem);
            const u64 first = egt_material_key(pos, mirror),
                      second = egt_material_key(pos, other_colour(mirror));
            if (DtzCache[DTZ_CACHE_SIZE - 1].entry) free_dtz(DtzCache[DTZ_CACHE_SIZE - 1].entry);
            for (u32 i = DTZ_CACHE_SIZE - 1; i > 0; --i) DtzCache[i] = DtzCache[i - 1];
            recursive_lock_acquire(egt_lock);
            load_dtz(stem, first, second);
            recursive_lock_release(egt_lock);
        }
    }
    const EgtEntryHead* e = DtzCache[0].entry;
    if (!e) {
        success = 0;
        return 0;
    }
    // 2. Orientation, squares, index and value.
    const EgtOrientation o = egt_orientation(pos, e, key);
    const u32 n = e->piece_count;
    i32 v = -1;
    u32 flags;
    u64 index;
    if (!e->has_pawns) {
        const EgtDtzPawnlessEntry& p = *reinterpret_cast<const EgtDtzPawnlessEntry*>(e);
        flags = p.flags;
        if ((flags & 1) != o.read_side && !e->symmetric) {
            success = -1;  // the file stores the other side to move
            return 0;
        }
        if (egt_pawnless_index(pos, o, p.encoding, p.side, n, index)) {
            v = egt_decode(p.decoder, index);
            if (v >= 0 && (flags & 2))
                v = map_value(e, p.map, p.map_index[DtzMapSelector[wdl + 2]], v);
        }
    } else {
        const EgtDtzPawnEntry& p = *reinterpret_cast<const EgtDtzPawnEntry*>(e);
        u8 s[6];
        u32 fg;
        if (!egt_lead_file_group(pos, o, p.side[0].pieces, p.lead_pawns, s, fg)) {
            success = 0;
            return 0;
        }
        flags = p.flags[fg];
        if ((flags & 1) != o.read_side) {
            success = -1;
            return 0;
        }
        if (egt_pawn_index(pos, o, p.side[fg], p.lead_pawns, p.other_pawns, n, s, index)) {
            v = egt_decode(p.decoder[fg], index);
            if (v >= 0 && (flags & 2))
                v = map_value(e, p.map, p.map_index[fg][DtzMapSelector[wdl + 2]], v);
        }
    }
    if (v < 0) {
        success = 0;
        return 0;
    }
    // 3. Distances stored in moves count double: those of cursed wins and blessed losses
    //    always, those of wins and losses unless the header marks them as plies.
    if (!(flags & PlyPrecisionFlag[wdl + 2])) v *= 2;
    return v;
}

// Makes each move of the list (every promotion piece in turn) and calls visit(undo) with the
// position after it; king moves into attack are left out. visit returns false to stop.
template <class Visit>
bool for_each_move(Position& pos, const Move* list, u32 n, Visit visit) {
    const u32 side = pos.side;
    const u32 k = pos.king_square[colour_index(side)];
    for (u32 i = 0; i < n; ++i) {
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, list[i].from, list[i].to, u);
            const bool skip = list[i].from == k && attacked_by_pieces(pos, list[i].to, side);
            const bool go_on = skip || visit(u);
            unmake_move(pos, u);
            if (!go_on) return false;
            if (!(u.kind & KIND_PROMOTION)) break;
        }
    }
    return true;
}

u32 legal_list(const Position& pos, Move* list) {
    const u32 k = own_king(pos);
    const u32 checker = find_attacker(pos, k, pos.side);
    return checker ? generate_evasions(pos, list, k, checker - 64) : generate_moves(pos, list);
}

}  // namespace

i32 egt_dtz_lookup(const Position& pos, i32 wdl, i32& success) {
    struct LookupWork {
        const Position& pos;
        i32 wdl, success, value;
    } w{pos, wdl, 1, 0};
    recursive_lock_acquire(egt_lock);
    // The opening of a table in the cache has a guard of its own, inside its nested lock.
    const bool read = file_read_guarded(
        [](void* c) {
            LookupWork& l = *static_cast<LookupWork*>(c);
            l.value = lookup_locked(l.pos, l.wdl, l.success);
        },
        &w);
    if (!read) {
        drop_changed_table(pos);
        w.success = 0;
        w.value = 0;
    }
    recursive_lock_release(egt_lock);
    success = w.success;
    return w.value;
}

namespace {

// Deriving a distance from the successors needs one level with intact files (the successors'
// side is the stored one); deeper chains only come from damaged files.
constexpr u32 MAX_DERIVATION = 8;

i32 dtz(Position& pos, i32& success, u32 level) {
    if (level > MAX_DERIVATION) {
        success = 0;
        return 0;
    }
    const i32 wdl = egt_wdl(pos, -2, 2, success);
    if (success == 0 || wdl == 0) return 0;
    // A capture realises the value: the zeroing move is the next one.
    if (success == 2) return wdl == 2 ? 1 : 101;
    Move list[MAX_MOVES];
    const u32 n = legal_list(pos, list);
    // A winning pawn move (or quiet promotion) that keeps the win is also a zeroing move.
    if (wdl > 0) {
        i32 found = 0;
        for_each_move(pos, list, n, [&](const MoveUndo& u) {
            const bool pawn_push = (u.kind == KIND_QUIET && type_of(pos.board[u.to]) == PAWN) ||
                                   u.kind == KIND_PROMOTION;
            if (!pawn_push) return true;
            const i32 v = -egt_wdl(pos, -2, 1 - wdl, success);
            if (success == 0) return false;
            if (v == wdl) found = wdl == 2 ? 1 : 101;
            return found == 0;
        });
        if (success == 0) return 0;
        if (found) return found;
    }
    i32 d = 1 + egt_dtz_lookup(pos, wdl, success);
    if (success >= 0) {
        if (wdl & 1) d += 100;
        return wdl > 0 ? d : -d;
    }
    // The file stores the other side to move: the distance comes from the successors.
    if (wdl > 0) {
        i32 best = 65535;
        const bool whole = for_each_move(pos, list, n, [&](const MoveUndo& u) {
            if ((u.kind & KIND_CAPTURE) || type_of(pos.board[u.to]) == PAWN ||
                (u.kind & KIND_PROMOTION))
                return true;  // zeroing moves were settled above
            success = 1;
            const i32 v = -dtz(pos, success, level + 1);
            if (pos.ep_square != NO_SQUARE) success = 0;
            if (success == 0) return false;
            if (v > 0 && v + 1 < best) best = v + 1;
            return true;
        });
        return whole ? best : 0;
    }
    i32 best = -1;
    const bool whole = for_each_move(pos, list, n, [&](const MoveUndo&) {
        i32 v;
        if (pos.halfmove == 0) {
            v = wdl == -2 ? -1 : (egt_wdl(pos, 1, 2, success) == 2 ? 0 : -101);
        } else {
            success = 1;
            v = -dtz(pos, success, level + 1) - 1;
            if (pos.ep_square != NO_SQUARE) success = 0;
        }
        if (success == 0) return false;
        if (v < best) best = v;
        return true;
    });
    return whole ? best : 0;
}

}  // namespace

i32 egt_dtz(Position& pos, i32& success) { return dtz(pos, success, 0); }
