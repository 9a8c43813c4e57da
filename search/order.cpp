// Move ordering, killers and history, static exchange evaluation.
#include "search/order.h"
#include <algorithm>
#include <cstring>
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "eval/eval.h"

// Both tables are written by every search thread: each starts on a cache line of its own and
// fills whole lines, so that no read-only table shares a line with them.
alignas(CACHE_LINE_BYTES) KillerEntry Killers[KILLER_PLIES];
alignas(CACHE_LINE_BYTES) HistoryEntry History[12][64];
// Killers takes 128 * 8 = 1024 bytes and History 12 * 64 * 8 = 6144; changing a dimension or an
// entry's size must keep both multiples of the line size.
static_assert(sizeof Killers % CACHE_LINE_BYTES == 0 && sizeof History % CACHE_LINE_BYTES == 0);

// Soft lock around the ageing passes: waiting gives up after 10000 attempts, since a lost
// ageing race only costs ordering quality.
static u32 AgeingLock = 0;
static void soft_lock() {
    for (int i = 0; i < 10000; ++i)
        if (!(__atomic_fetch_or(&AgeingLock, 1u, __ATOMIC_ACQUIRE) & 1u)) return;
}
static void soft_unlock() { __atomic_fetch_and(&AgeingLock, ~1u, __ATOMIC_RELEASE); }

void age_killers(u32 n) {
    soft_lock();
    for (KillerEntry& e : Killers) {
        KillerEntry k = relaxed_load(e);
        k.c1 = u16(k.c1 >> n);
        k.c2 = u16(k.c2 >> n);
        relaxed_store(e, k);
    }
    soft_unlock();
}

void age_history(u32 n) {
    soft_lock();
    for (auto& row : History)
        for (HistoryEntry& h : row) {
            // Both counters shift by the same amount, so the ratio of good to tried stays about
            // the same.
            relaxed_store(h.good, relaxed_load(h.good) >> n);
            relaxed_store(h.tried, relaxed_load(h.tried) >> n);
        }
    soft_unlock();
}

// The first index is a piece_index (0 to 11), not a piece code from the board.
void history_tried(u32 piece, u32 to, i32 amount) { relaxed_add(History[piece][to].tried, amount); }
void history_good(u32 piece, u32 to, i32 amount) { relaxed_add(History[piece][to].good, amount); }

void update_killers(i32 ply, Move m) {
    // The entry is changed in a local copy and stored whole, so a reader never sees a move paired
    // with another move's count.
    KillerEntry k = relaxed_load(Killers[ply]);
    if (same_move(m, k.m1)) {
        ++k.c1;
    } else if (same_move(m, k.m2)) {
        ++k.c2;
    } else {
        // A new move replaces only the weaker slot. In an empty entry its count of 1 beats 0 and
        // it moves up to m1 below; the next different move also gets 1, ties, and stays in m2
        // until it is hit again.
        k.m2 = m;
        k.c2 = 1;
    }
    if (k.c2 > k.c1) {
        const Move tm = k.m1;
        const u16 tc = k.c1;
        k.m1 = k.m2, k.c1 = k.c2;
        k.m2 = tm, k.c2 = tc;
    }
    relaxed_store(Killers[ply], k);
}

void clear_killers_history() {
    std::memset(Killers, 0, sizeof Killers);
    std::memset(History, 0, sizeof History);
}

// Must run before the move is made, since the mover is read from its from square. The table values
// carry one fixed sign per colour while pst_mid and pst_end are seen from the side to move, hence
// the negation for Black.
i32 blend_after_move(const Position& pos, u32 from, u32 to, u8 victim, i32 phase) {
    const u32 mp = piece_index(pos.board[from]);
    i32 dm = PieceSquare[mp][to].mid - PieceSquare[mp][from].mid;
    i32 de = PieceSquare[mp][to].end - PieceSquare[mp][from].end;
    if (victim) {
        const u32 vp = piece_index(victim);
        dm -= PieceSquare[vp][to].mid;
        de -= PieceSquare[vp][to].end;
    }
    if (pos.side == BLACK) dm = -dm, de = -de;
    return blend(pos.pst_mid + dm, pos.pst_end + de, phase);
}

namespace {

// Keeps the best `limit` by key and, beyond them, the moves that give check, best first; equal
// keys keep the list's order. Each move's key and place go into one number, sorted once.
u32 keep_and_truncate(const Position& pos, Move* list, u32 count, const i32* key, u32 limit) {
    u64 order[MAX_MOVES];
    Move moves[MAX_MOVES];
    for (u32 i = 0; i < count; ++i) {
        // Flipping the sign bit makes signed keys compare correctly as unsigned: -1 becomes
        // 0x7FFFFFFF and 0 becomes 0x80000000. The low half falls as i rises, so in the descending
        // sort the earlier of two equal keys comes first; MAX_MOVES - 1 - low half gives the index
        // back.
        order[i] = (u64(u32(key[i]) ^ 0x80000000u) << 32) | (MAX_MOVES - 1 - i);
        moves[i] = list[i];
    }
    std::sort(order, order + count, [](u64 a, u64 b) { return a > b; });
    u32 out = 0;
    for (u32 i = 0; i < count && i < limit; ++i)
        list[out++] = moves[MAX_MOVES - 1 - u32(order[i] & 0xFFFFFFFFu)];
    if (count <= limit) return out;
    CheckInfo ci;
    check_info(pos, ci);
    for (u32 i = limit; i < count; ++i) {
        const Move m = moves[MAX_MOVES - 1 - u32(order[i] & 0xFFFFFFFFu)];
        // Checks are appended past the limit, so the returned count can exceed it.
        if (gives_check(pos, ci, m.from, m.to)) list[out++] = m;
    }
    return out;
}

}  // namespace

i32 order_moves(SearchState& state, Move* list, u32& count, i32 depth, i32 ply, u32 limit) {
    const Position& pos = state.pos;
    // At least one move of a non-empty list survives the cut.
    if (limit == 0) limit = 1;
    i32 key[MAX_MOVES];
    key[0] = 0;  // (an empty list leaves the array unread; this keeps the compiler's check calm)
    if (depth >= 2) {
        KillerEntry k0 = relaxed_load(Killers[ply]);
        // Ageing halves the counts of every ply, which keeps the 16-bit counters far from
        // wrapping; the entry is read again so that the keys use its current state.
        if (k0.c1 > 8192 || k0.c2 > 8192) {
            age_killers(1);
            k0 = relaxed_load(Killers[ply]);
        }
        // Two plies away the same side is to move, so those killers can apply here as well. Near
        // either end of the table the node's own ply stands in; the duplicates do no harm because
        // the first match wins.
        const KillerEntry km = relaxed_load(Killers[ply < 2 ? ply : ply - 2]);
        const KillerEntry kp = relaxed_load(Killers[ply + 2 < i32(KILLER_PLIES) ? ply + 2 : ply]);
        const Move killers[6] = {k0.m1, k0.m2, km.m1, km.m2, kp.m1, kp.m2};
        // Only a move to a killer's target square can be a killer: the others skip the comparisons.
        Bitboard killer_targets = 0;
        for (const Move& k : killers) killer_targets |= bit(k.to);
        i32 exempt = 0;
        bool age = false;
        for (u32 i = 0; i < count; ++i) {
            const Move m = list[i];
            const u8 mover = pos.board[m.from], victim = pos.board[m.to];
            const bool pawn = type_of(mover) == PAWN;
            if (victim || (pawn && (m.to == pos.ep_square || promotion_rank(m.to)))) {
                // The victim decides and the cheaper mover breaks ties: pawn takes queen gives 16
                // * 7250 - 100 = 115900, queen takes pawn 16 * 6350 - 1000 = 100600. The 6250
                // keeps this whole group far above the killers.
                key[i] = 16 * (PieceValue[type_of(victim)] + 6250) - PieceValue[type_of(mover)];
                continue;
            }
            i32 k = -1;
            if (killer_targets & bit(m.to)) {
                for (u32 j = 0; j < 6; ++j)
                    if (same_move(m, killers[j])) {
                        // Killers get 190 down to 140 in the order of the array: own ply first,
                        // then two plies back, then two plies ahead.
                        k = 190 - 10 * i32(j);
                        break;
                    }
            }
            if (k >= 0) {
                key[i] = k;
                ++exempt;
            } else {
                const HistoryEntry& h = History[piece_index(mover)][m.to];
                // The offset puts the remaining quiet moves below the killers: a good count of 500
                // gives -999999500.
                key[i] = relaxed_load(h.good) - 1000000000;
                if (relaxed_load(h.tried) > 33554432) age = true;
            }
        }
        count = keep_and_truncate(pos, list, count, key, limit);
        // Ageing waits until the list is sorted, so this call does not halve counters between two
        // of its own keys.
        if (age) age_history(1);
        return exempt;
    }
    // Shallow nodes: by the blended piece-square score after the move.
    const u32 c = colour_index(pos.side);
    for (u32 i = 0; i < count; ++i) {
        const Move m = list[i];
        const u8 mover = pos.board[m.from];
        u8 victim = pos.board[m.to];
        // An en passant target square is empty, so the captured pawn has to be supplied by hand.
        if (!victim && type_of(mover) == PAWN && m.to == pos.ep_square)
            victim = make_code(PAWN, other_colour(c));
        key[i] = blend_after_move(pos, m.from, m.to, victim,
                                  pos.game_phase - PhaseWeight[type_of(victim)]);
    }
    count = keep_and_truncate(pos, list, count, key, limit);
    return 0;
}

// Value for `side` of capturing `victim` on t with the piece `mover` standing on `from`.
static i32 capture_value(const Position& pos, u32 side, u8 victim, u8 mover, u32 from, u32 t) {
    i32 m = 0, e = 0;
    if (victim) {
        m -= PieceSquare[piece_index(victim)][t].mid;
        e -= PieceSquare[piece_index(victim)][t].end;
    }
    // Only a pawn's own change of square counts; for other movers the value is the victim's alone.
    if (type_of(mover) == PAWN) {
        const u32 p = piece_index(mover);
        m += PieceSquare[p][t].mid - PieceSquare[p][from].mid;
        e += PieceSquare[p][t].end - PieceSquare[p][from].end;
    }
    if (side == BLACK) m = -m, e = -e;
    return blend(m, e, pos.game_phase);
}

i32 see(const SearchState& state, u32 from, u32 to) {
    const Position& pos = state.pos;
    const auto& p = pos.pieces;
    const u32 T = to;
    u32 side = pos.side;
    u8 mover = pos.board[from];
    u8 target = pos.board[T];
    if (!target && type_of(mover) == PAWN && T == pos.ep_square)
        target = make_code(PAWN, opponent_colour(side));
    // gain[k] holds the value of the k-th capture on its own, for the side making it; the loop at
    // the end folds them into one result.
    i32 gain[40];
    gain[0] = capture_value(pos, side, target, mover, from, T);

    // The mover leaves the occupancy first, so that a slider lined up behind it already counts as
    // an attacker.
    Bitboard occ = occupancy(pos) & ~bit(from);
    const Bitboard diag = p[BISHOP][0] | p[BISHOP][1] | p[QUEEN][0] | p[QUEEN][1];
    const Bitboard orth = p[ROOK][0] | p[ROOK][1] | p[QUEEN][0] | p[QUEEN][1];
    Bitboard attackers = (PawnAttacks[0][T] & p[PAWN][0]) | (PawnAttacks[1][T] & p[PAWN][1]) |
                         (KnightAttacks[T] & (p[KNIGHT][0] | p[KNIGHT][1])) |
                         (KingAttacks[T] & (p[KING][0] | p[KING][1])) |
                         (bishop_attacks(T, occ) & diag) | (rook_attacks(T, occ) & orth);
    attackers &= occ;
    Bitboard dropped = 0;
    side = other_side(side);
    if (!(attackers & p[0][colour_index(side)])) return gain[0];

    u8 on_target = mover;
    u32 n = 1;
    while (n < 40) {
        const u32 c = colour_index(side);
        const Bitboard mine = attackers & p[0][c] & occ & ~dropped;
        if (!mine) break;
        Bitboard pick = 0;
        // Takes the least valuable attacker by trying the piece types in ascending order.
        for (u32 t = PAWN; t <= QUEEN && !pick; ++t) pick = mine & p[t][c];
        if (!pick) {
            // Only the king is left: it may take only when the other side has no attacker.
            if (attackers & p[0][other_colour(c)] & occ & ~dropped) break;
            pick = mine & p[KING][c];
        }
        const u32 a = lsb(pick);
        // Pinned against its own king along a line other than the one to the target?
        const u32 K = pos.king_square[c];
        // A pin is possible only if the piece shares a line with its king, would leave that line
        // by capturing, and nothing stands between the two.
        if (a != K && Direction[a][K] && Direction[a][T] != Direction[a][K] &&
            !(Between[K][a] & occ)) {
            const u32 d = Direction[a][K];
            const Bitboard o = occ & ~bit(a);
            const u32 e = other_colour(c);
            const bool rookline = d == 1 || d == 8;
            // Looks out from the king with the piece removed: an enemy slider that now appears,
            // with the piece between it and the king, is the pinner. Masking with occ skips
            // sliders already used up in the exchange.
            Bitboard pinners = rookline ? (rook_attacks(K, o) & (p[ROOK][e] | p[QUEEN][e]))
                                        : (bishop_attacks(K, o) & (p[BISHOP][e] | p[QUEEN][e]));
            bool pinned = false;
            for (pinners &= occ; pinners && !pinned;)
                pinned = Between[K][pop_lsb(pinners)] & bit(a);
            if (pinned) {
                // A pinned piece is out for the rest of the exchange and no longer stops the enemy
                // king from capturing. The same side then tries its next attacker.
                dropped |= bit(a);
                continue;
            }
        }
        const u8 piece = pos.board[a];
        gain[n++] = capture_value(pos, side, on_target, piece, a, T);
        on_target = piece;
        occ &= ~bit(a);
        // The capturing piece may uncover a slider behind it on the same line, as with doubled
        // rooks, so only that line's kind of slider is looked up again.
        const u32 d = Direction[a][T];
        if (d == 1 || d == 8)
            attackers |= rook_attacks(T, occ) & orth & occ;
        else if (d == 7 || d == 9)
            attackers |= bishop_attacks(T, occ) & diag & occ;
        attackers &= occ;
        side = other_side(side);
    }
    // Works back from the last capture; a side may decline to recapture, hence the floor at 0.
    // Gains of 100, 500, 300 give 500 - 300 = 200, then 100 - 200 = -100; gains of 100, 300, 500
    // give 0, then 100. The first capture is taken as played, so its result may be negative.
    for (u32 k = n - 1; k >= 2; --k) {
        const i32 v = gain[k - 1] - gain[k];
        gain[k - 1] = v > 0 ? v : 0;
    }
    return n == 1 ? gain[0] : gain[0] - gain[1];
}

Bitboard opponent_attacks(const SearchState& state) {
    const Position& pos = state.pos;
    const u32 e = opponent_colour(pos.side);  // opponent's colour index
    const auto& p = pos.pieces;
    const Bitboard own = p[0][e];
    Bitboard a = pawn_attacks_of(p[PAWN][e], e);
    a |= KingAttacks[pos.king_square[e]];
    for (Bitboard b = p[KNIGHT][e]; b;) a |= KnightAttacks[pop_lsb(b)];
    // Only the opponent's own pieces block, so a square behind the mover's king on a checking line
    // still counts as attacked.
    for (Bitboard b = p[BISHOP][e] | p[QUEEN][e]; b;) a |= bishop_attacks(pop_lsb(b), own);
    for (Bitboard b = p[ROOK][e] | p[QUEEN][e]; b;) a |= rook_attacks(pop_lsb(b), own);
    return a;
}
