// WDL probing: the stored value of a position (tables opened on first use) and the capture
// search that combines it with the values the side to move can reach by capturing.
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "platform/cpu.h"
#include "tablebase/decode.h"
#include "tablebase/files.h"
#include "tablebase/index.h"
#include "tablebase/registry.h"

namespace {

// A WDL file that shrank while mapped: its material is retired (once, whichever thread found it)
// and said; the mapping stays until the next registration, other threads may still read it.
void drop_changed_table(EgtEntryHead* e, const Position& pos, u64 key) {
    recursive_lock_acquire(egt_lock);
    const EgtHashSlot* slot = egt_find(key);
    if (slot && slot->entry == e) {
        char stem[16];
        egt_material_name(pos, key != e->key ? 1 : 0, stem);
        egt_retire(e);
        egt_report_changed(stem, ".rtbw");
    }
    recursive_lock_release(egt_lock);
}

struct OpenWork {
    EgtEntryHead* entry;
    const char* stem;
    int opened;
};

// The entry of the slot, mapped and parsed on first use; null (and the signature retired)
// when its file is corrupt, missing or cannot be mapped, or shrinks while it is parsed.
EgtEntryHead* ready_entry(EgtHashSlot* slot, const Position& pos, u64 key) {
    EgtEntryHead* e = slot->entry;
    if (__atomic_load_n(&e->ready, __ATOMIC_ACQUIRE)) return e;
    recursive_lock_acquire(egt_lock);
    if (!e->ready) {
        char stem[16];
        egt_material_name(pos, key != e->key ? 1 : 0, stem);
        OpenWork w{e, stem, 0};
        const bool read = file_read_guarded(
            [](void* c) {
                OpenWork& o = *static_cast<OpenWork*>(c);
                o.opened = egt_open_wdl(o.entry, EgtWdlDir, o.stem);
            },
            &w);
        if (!read) {
            egt_free_wdl_decoders(e);
            file_unmap(e->map);
            egt_report_changed(stem, ".rtbw");
        }
        if (!read || !w.opened) {
            e->map = {nullptr, 0};
            egt_retire(e);  // under either colour order
            recursive_lock_release(egt_lock);
            return nullptr;
        }
        __atomic_store_n(&e->ready, u8(1), __ATOMIC_RELEASE);
    }
    recursive_lock_release(egt_lock);
    return e;
}

struct LookupWork {
    const Position& pos;
    const EgtEntryHead* entry;
    u64 key;
    i32 value;  // the stored value 0..4, or -1 when the position has none
};

void stored_value(void* context) {
    LookupWork& w = *static_cast<LookupWork*>(context);
    const Position& pos = w.pos;
    const EgtEntryHead* e = w.entry;
    const EgtOrientation o = egt_orientation(pos, e, w.key);
    const u32 n = e->piece_count;
    u64 index;
    if (!e->has_pawns) {
        const EgtPawnlessEntry& p = *reinterpret_cast<const EgtPawnlessEntry*>(e);
        if (egt_pawnless_index(pos, o, p.encoding, p.side[o.read_side], n, index))
            w.value = egt_decode(p.decoder[o.read_side], index);
    } else {
        const EgtPawnEntry& p = *reinterpret_cast<const EgtPawnEntry*>(e);
        u8 s[6];
        u32 fg;
        if (egt_lead_file_group(pos, o, p.file[0].side[0].pieces, p.lead_pawns, s, fg)) {
            const EgtFileRecord& f = p.file[fg];
            if (egt_pawn_index(pos, o, f.side[o.read_side], p.lead_pawns, p.other_pawns, n, s,
                               index))
                w.value = egt_decode(f.decoder[o.read_side], index);
        }
    }
}

}  // namespace

i32 egt_wdl_lookup(const Position& pos, i32& success) {
    const u64 key = egt_material_key(pos, 0);
    if (key == 0) return 0;  // two bare kings
    EgtHashSlot* slot = egt_find(key);
    EgtEntryHead* e = slot ? ready_entry(slot, pos, key) : nullptr;
    if (!e) {
        success = 0;
        return 0;
    }
    LookupWork w{pos, e, key, -1};
    if (!file_read_guarded(stored_value, &w)) {
        drop_changed_table(e, pos, key);
        w.value = -1;
    }
    if (w.value < 0 || w.value > 4) {
        success = 0;
        return 0;
    }
    return w.value - 2;
}

i32 egt_wdl(Position& pos, i32 alpha, i32 beta, i32& success) {
    // Captures (all evasions when in check) are played out first: the stored value assumes
    // that none is made.
    const u32 side = pos.side;
    const u32 k = pos.king_square[colour_index(side)];
    const u32 checker = find_attacker(pos, k, side);
    Move list[MAX_MOVES];
    const u32 n =
        checker ? generate_evasions(pos, list, k, checker - 64) : generate_captures(pos, list);
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, m.from, m.to, u);
            const bool illegal =
                (m.from == k && attacked_by_pieces(pos, m.to, side)) ||
                (m.from != k && Direction[k][m.from] && find_attacker(pos, k, side));
            if (illegal || !(u.kind & KIND_CAPTURE) || u.kind == KIND_EN_PASSANT) {
                unmake_move(pos, u);
                break;
            }
            const i32 v = -egt_wdl(pos, -beta, -alpha, success);
            unmake_move(pos, u);
            if (success == 0) return 0;
            if (v > alpha) {
                if (v >= beta) {
                    success = 2;
                    return v;
                }
                alpha = v;
            }
            if (!(u.kind & KIND_PROMOTION)) break;
        }
    }
    const i32 v = egt_wdl_lookup(pos, success);
    if (success == 0) return 0;
    if (alpha >= v) {
        success = alpha > 0 ? 2 : 1;
        return alpha;
    }
    success = 1;
    return v;
}
