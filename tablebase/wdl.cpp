// WDL probing: the stored value of a position (tables opened on first use) and the capture
// search that combines it with the values the side to move can reach by capturing.
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "platform/cpu.h"
#include "tablebase/egt_internal.h"

EgtOrientation egt_orientation(const Position& pos, const EgtEntryHead* entry, u64 white_key) {
    // W: the colour that plays the stem's first side.
    const u32 w = entry->symmetric ? colour_index(pos.side) : (white_key == entry->key ? 0 : 1);
    EgtOrientation o;
    o.read_side = entry->symmetric ? 0 : (w == u32(colour_index(pos.side)) ? 0 : 1);
    o.code_xor = w == 0 ? 0 : 8;
    o.rank_mirror = (entry->has_pawns && w == 1) ? 56 : 0;
    return o;
}

u32 egt_collect(const Position& pos, const u8* codes, u32 from, u32 count, const EgtOrientation& o,
                u8* squares) {
    u32 n = 0;
    for (u32 i = from; i < from + count;) {
        const u32 code = codes[i] ^ o.code_xor;
        Bitboard b = pos.pieces[code & 7][(code >> 3) & 1];
        if (!b) return 0;  // the table's pieces are not those of the position
        while (b) {
            if (n == count) return 0;
            squares[n++] = u8(egt_square(pop_lsb(b)) ^ o.rank_mirror);
            ++i;
        }
    }
    return n == count ? n : 0;
}

u32 egt_lead_pawn(u8* s, u32 lead) {
    for (u32 i = 1; i < lead; ++i)
        if (LeadPawnSlot[s[0]] > LeadPawnSlot[s[i]]) {
            const u8 t = s[0];
            s[0] = s[i];
            s[i] = t;
        }
    return FileGroup[s[0] & 7];
}

namespace {

// The entry of the slot, mapped and parsed on first use; null (and the signature retired)
// when its file is corrupt, missing or cannot be mapped.
EgtEntryHead* ready_entry(EgtHashSlot* slot, const Position& pos, u64 key) {
    EgtEntryHead* e = slot->entry;
    if (__atomic_load_n(&e->ready, __ATOMIC_ACQUIRE)) return e;
    recursive_lock_acquire(egt_lock);
    if (!e->ready) {
        char stem[16];
        egt_material_name(pos, key != e->key ? 1 : 0, stem);
        if (!egt_open_wdl(e, stem)) {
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
    const EgtOrientation o = egt_orientation(pos, e, key);
    const u32 n = e->piece_count;
    u8 s[6];
    i32 v;
    if (!e->has_pawns) {
        const EgtPawnlessEntry& p = *reinterpret_cast<const EgtPawnlessEntry*>(e);
        const EgtSideLayout& layout = p.side[o.read_side];
        if (!egt_collect(pos, layout.pieces, 0, n, o, s)) v = -1;
        else v = egt_decode(p.decoder[o.read_side], egt_index_pawnless(p.encoding, layout, n, s));
    } else {
        const EgtPawnEntry& p = *reinterpret_cast<const EgtPawnEntry*>(e);
        const u32 lead = p.lead_pawns;
        v = -1;
        if (egt_collect(pos, p.file[0].side[0].pieces, 0, lead, o, s)) {
            const EgtFileRecord& f = p.file[egt_lead_pawn(s, lead)];
            const EgtSideLayout& layout = f.side[o.read_side];
            if (egt_collect(pos, layout.pieces, lead, n - lead, o, s + lead))
                v = egt_decode(f.decoder[o.read_side],
                               egt_index_pawns(lead, p.other_pawns, layout, n, s));
        }
    }
    if (v < 0 || v > 4) {
        success = 0;
        return 0;
    }
    return v - 2;
}

i32 egt_wdl(Position& pos, i32 alpha, i32 beta, i32& success) {
    // Captures (all evasions when in check) are played out first: the stored value assumes
    // that none is made.
    const u32 side = pos.side;
    const u32 k = pos.king_square[colour_index(side)];
    const u32 checker = find_attacker(pos, k, side);
    Move list[MAX_MOVES];
    const u32 n = checker ? generate_evasions(pos, list, k, checker - 64) : generate_captures(pos, list);
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, m.from, m.to, u);
            const bool illegal = (m.from == k && attacked_by_pieces(pos, m.to, side)) ||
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
