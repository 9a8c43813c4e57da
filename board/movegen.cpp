// Move generation with pin handling. The order of the emitted moves is part of the design:
// search node counts depend on it.
#include "board/movegen.h"
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"

static inline void emit_all(Move*& out, u32 from, Bitboard targets) {
    while (targets) *out++ = Move{u8(from), u8(pop_lsb(targets))};
}
// Emits (to - offset, to) for every target square.
static inline void emit_offset(Move*& out, Bitboard targets, int offset) {
    while (targets) {
        const u32 to = pop_lsb(targets);
        *out++ = Move{u8(int(to) - offset), u8(to)};
    }
}

namespace {

// The targets of a group of pawns: double and single pushes and the captures to either side,
// each group with the offset from its pawns' squares to their targets.
struct PawnTargets {
    Bitboard dbl, single, cap_a, cap_b;  // cap_a from to - 9 (White) / to - 7 (Black)
    int off_dbl, off_single, off_a, off_b;
};

// Where a generator's moves go. A list keeps them in generation order (search node counts depend
// on that order); a count keeps only how many legal moves there are, promotions once per piece,
// as perft counts its last ply without looking at the moves.
struct MoveList {
    Move* out;
    void queen(u32 from, Bitboard t) { emit_all(out, from, t); }
    void targets(u32 from, Bitboard t) { emit_all(out, from, t); }
    void pawns(const PawnTargets& t) {
        emit_offset(out, t.dbl, t.off_dbl);
        emit_offset(out, t.single, t.off_single);
        emit_offset(out, t.cap_a, t.off_a);
        emit_offset(out, t.cap_b, t.off_b);
    }
    void move(u32 from, u32 to) { *out++ = Move{u8(from), u8(to)}; }
    void pawn(u32 from, u32 to) { move(from, to); }
    // King steps: the list leaves their safety test to its caller.
    void king_steps(const Position&, u32 king, Bitboard t) { emit_all(out, king, t); }
};

struct MoveCount {
    Bitboard last_rank;
    u32 n = 0;
    void queen(u32, Bitboard t) { n += popcount(t); }
    // A rook's, bishop's or knight's moves: at most 15.
    void targets(u32, Bitboard t) { n += popcount_max15(t); }
    // Pushes land on empty squares and captures on enemy pieces, and a double push's square is
    // never a single push's (the pawn it would come from blocks the double push): only the two
    // capture groups may share targets, so three groups are counted as one.
    void pawns(const PawnTargets& t) {
        const Bitboard apart = t.dbl | t.single | t.cap_a;
        n += popcount(apart) + popcount_max15(t.cap_b);
        if ((apart | t.cap_b) & last_rank)  // promotions, rarely: three more moves each
            n += 3 * (popcount_max15(apart & last_rank) + popcount_max15(t.cap_b & last_rank));
    }
    void move(u32, u32) { ++n; }
    void pawn(u32, u32 to) { n += (bit(to) & last_rank) ? 4 : 1; }
    void king_steps(const Position& pos, u32 king, Bitboard t) {
        while (t) n += king_move_safe(pos, king, pop_lsb(t));
    }
};

// Squares attacked by the pawns of the side not to move.
inline Bitboard enemy_pawn_attacks(const Position& pos, u32 side) {
    return pawn_attacks_of(pos.pieces[PAWN][opponent_colour(side)], opponent_colour(side));
}

// Squares of a rank from file a to file b, both included.
inline Bitboard rank_span(u32 rank, u32 a, u32 b) {
    Bitboard m = 0;
    for (u32 f = a < b ? a : b; f <= (a < b ? b : a); ++f) m |= bit(make_square(f, rank));
    return m;
}

// Chess960 castling: the king goes to the c- or g-file, the rook to the d- or f-file; every
// square they cross or land on is empty but for the two of them, and no square the king
// crosses, its own included, is attacked, with king and rook lifted off the board (a rook that
// shielded the king's new square from a rook beyond it would not shield it any more).
template <class Sink>
void castling_960(const Position& pos, Sink& sink, u32 side, u32 king) {
    const u32 c = colour_index(side), rank = rank_of(king);
    const u32 enemy_king = pos.king_square[other_colour(c)];
    for (u32 wing = 0; wing < 2; ++wing) {  // the queen's side first
        const u32 right = 2 * c + wing;
        if (!(pos.castling & (1u << right))) continue;
        const u32 rook = pos.castle_rook[right];
        const CastlingTargets t = castling_targets(king, rook);
        const u32 king_to = t.king_to, rook_to = t.rook_to;
        const Bitboard lifted = bit(king) | bit(rook);
        const Bitboard crossed = rank_span(rank, file_of(king), file_of(king_to)) |
                                 rank_span(rank, file_of(rook), file_of(rook_to));
        if (occupancy(pos) & crossed & ~lifted) continue;
        Position& p = const_cast<Position&>(pos);  // king and rook lifted, and put back below
        p.pieces[0][c] ^= lifted;
        bool safe = true;
        for (Bitboard b = rank_span(rank, file_of(king), file_of(king_to)); b && safe;) {
            const u32 sq = pop_lsb(b);
            safe = find_attacker(p, sq, side) == 0 && Distance[enemy_king][sq] >= 2;
        }
        p.pieces[0][c] ^= lifted;
        if (safe) sink.move(king, rook);
    }
}

template <class Sink>
void king_moves(const Position& pos, Sink& sink, u32 side, u32 king) {
    const u32 c = colour_index(side);
    const Bitboard own = pos.pieces[0][c];
    const u32 enemy_king = pos.king_square[other_colour(c)];
    sink.king_steps(
        pos, king,
        KingAttacks[king] & ~(KingAttacks[enemy_king] | own | enemy_pawn_attacks(pos, side)));
    if (pos.castling && pos.chess960) {
        castling_960(pos, sink, side, king);
    } else if (pos.castling) {
        const Bitboard occ = occupancy(pos);
        auto safe = [&](u32 sq) {
            return find_attacker(pos, sq, side) == 0 && Distance[enemy_king][sq] >= 2;
        };
        if (side == WHITE) {
            // b1, c1, d1 empty; c1, d1, e1 safe.
            if ((pos.castling & 1) && !(occ & (bit(8) | bit(16) | bit(24))) && safe(16) &&
                safe(24) && safe(32))
                sink.move(32, 16);
            if ((pos.castling & 2) && !(occ & (bit(40) | bit(48))) && safe(32) && safe(40) &&
                safe(48))
                sink.move(32, 48);
        } else {
            if ((pos.castling & 4) && !(occ & (bit(15) | bit(23) | bit(31))) && safe(23) &&
                safe(31) && safe(39))
                sink.move(39, 23);
            if ((pos.castling & 8) && !(occ & (bit(47) | bit(55))) && safe(39) && safe(47) &&
                safe(55))
                sink.move(39, 55);
        }
    }
}

template <class Sink>
void en_passant(const Position& pos, Sink& sink, u32 side) {
    const u32 t = pos.ep_square;
    if (t == NO_SQUARE) return;
    const u32 c = colour_index(side), e = other_colour(c);
    const u8 own_pawn = make_code(PAWN, c);
    u32 cand[2], n = 0;
    if (side == WHITE) {
        if (t >= 9 && pos.board[t - 9] == own_pawn) cand[n++] = t - 9;
        if (t <= 55 && pos.board[t + 7] == own_pawn) cand[n++] = t + 7;
    } else {
        if (t >= 7 && pos.board[t - 7] == own_pawn) cand[n++] = t - 7;
        if (t <= 55 && pos.board[t + 9] == own_pawn) cand[n++] = t + 9;
    }
    const u32 captured = side == WHITE ? t - 1 : t + 1;
    Position& p = const_cast<Position&>(pos);  // toggled and restored below
    for (u32 i = 0; i < n; ++i) {
        const u32 f = cand[i];
        const Bitboard mv = bit(f) | bit(t);
        p.pieces[PAWN][c] ^= mv;
        p.pieces[0][c] ^= mv;
        p.pieces[PAWN][e] ^= bit(captured);
        p.pieces[0][e] ^= bit(captured);
        const u32 attacked = find_attacker(p, p.king_square[c], side);
        p.pieces[PAWN][c] ^= mv;
        p.pieces[0][c] ^= mv;
        p.pieces[PAWN][e] ^= bit(captured);
        p.pieces[0][e] ^= bit(captured);
        if (!attacked) sink.move(f, t);
    }
}

// The four pawn groups in generation order: double pushes, single pushes, the two captures.
PawnTargets pawn_targets(Bitboard pawns, u32 side, Bitboard empty, Bitboard enemy) {
    PawnTargets t;
    if (side == WHITE) {
        t.single = (pawns << 1) & empty;
        t.dbl = ((t.single & rank_mask(2)) << 1) & empty;
        t.cap_a = (pawns << 9) & enemy;
        t.cap_b = (pawns >> 7) & enemy;
        t.off_dbl = 2, t.off_single = 1, t.off_a = 9, t.off_b = -7;
    } else {
        t.single = (pawns >> 1) & empty;
        t.dbl = ((t.single & rank_mask(5)) >> 1) & empty;
        t.cap_a = (pawns << 7) & enemy;
        t.cap_b = (pawns >> 9) & enemy;
        t.off_dbl = -2, t.off_single = -1, t.off_a = 7, t.off_b = -9;
    }
    return t;
}

// The line a piece may move along: its pin line when it is pinned, else 0 (every square).
inline u32 line_of(Bitboard pinned, const u8* pin_line, u32 sq) {
    return (pinned & bit(sq)) ? pin_line[sq] : 0;
}

template <class Sink>
void moves_into(const Position& pos, Sink& sink) {
    const u32 s = pos.side, c = colour_index(s), e = other_colour(c);
    const auto& p = pos.pieces;
    const Bitboard own = p[0][c], enemy = p[0][e], occ = own | enemy;
    const u32 K = pos.king_square[c];

    // 1. Pins, found from the king with the enemy pieces alone as blockers. The two tables are
    // written and read for pinned pieces only (a move generator runs at every node: they are
    // not cleared).
    u8 pin_line[64];
    u8 pawn_pin_dir[64];
    Bitboard pinned = 0, pinned_pawns = 0;
    Bitboard pinners = (rook_attacks(K, enemy) & (p[ROOK][e] | p[QUEEN][e])) |
                       (bishop_attacks(K, enemy) & (p[BISHOP][e] | p[QUEEN][e]));
    while (pinners) {
        const u32 pin = pop_lsb(pinners);
        const Bitboard b = Between[K][pin] & own;
        if (!b || more_than_one(b)) continue;
        const u32 q = lsb(b);
        const u32 d = Direction[q][K];
        pinned |= b;
        if (type_of(pos.board[q]) != PAWN) {
            pin_line[q] = u8(LineOfStep[d]);
        } else if (d != 8) {
            pinned_pawns |= b;
            pawn_pin_dir[q] = u8(d);
        }
    }

    // 2. En passant.
    en_passant(pos, sink, s);

    // 3-5. Sliders, restricted to their pin line.
    for (Bitboard b = p[QUEEN][c]; b;) {
        const u32 q = pop_lsb(b);
        sink.queen(q, queen_attacks(q, occ) & LineMask[line_of(pinned, pin_line, q)][q] & ~own);
    }
    for (Bitboard b = p[ROOK][c]; b;) {
        const u32 r = pop_lsb(b);
        sink.targets(r, rook_attacks(r, occ) & LineMask[line_of(pinned, pin_line, r)][r] & ~own);
    }
    for (Bitboard b = p[BISHOP][c]; b;) {
        const u32 q = pop_lsb(b);
        sink.targets(q, bishop_attacks(q, occ) & LineMask[line_of(pinned, pin_line, q)][q] & ~own);
    }
    // 6. Knights that are not pinned.
    for (Bitboard b = p[KNIGHT][c] & ~pinned; b;) {
        const u32 n = pop_lsb(b);
        sink.targets(n, KnightAttacks[n] & ~own);
    }
    // 7. Pawns that are not pinned.
    const Bitboard empty = ~occ;
    PawnTargets t = pawn_targets(p[PAWN][c] & ~pinned, s, empty, enemy);
    sink.pawns(t);
    // 8. Pinned pawns: each target only along the pin direction.
    if (pinned_pawns) {
        t = pawn_targets(pinned_pawns, s, empty, enemy);
        const Bitboard groups[4] = {t.dbl, t.single, t.cap_a, t.cap_b};
        const int offs[4] = {t.off_dbl, t.off_single, t.off_a, t.off_b};
        const u8 need[4] = {1, 1, u8(s == WHITE ? 9 : 7), u8(s == WHITE ? 7 : 9)};
        for (int g = 0; g < 4; ++g)
            for (Bitboard b = groups[g]; b;) {
                const u32 to = pop_lsb(b);
                const u32 from = u32(int(to) - offs[g]);
                if (pawn_pin_dir[from] == need[g]) sink.pawn(from, to);
            }
    }
    // 9. King steps, then castling.
    king_moves(pos, sink, s, K);
}

}  // namespace

u32 generate_queen_moves(u32 q, Bitboard occ, Bitboard targets, Move* out) {
    Move* start = out;
    emit_all(out, q, queen_attacks(q, occ) & targets);
    return u32(out - start);
}

u32 generate_king_moves(const Position& pos, Move* out, u32 side, u32 king) {
    MoveList list{out};
    king_moves(pos, list, side, king);
    return u32(list.out - out);
}

u32 generate_en_passant(const Position& pos, Move* out, u32 side) {
    MoveList list{out};
    en_passant(pos, list, side);
    return u32(list.out - out);
}

u32 generate_moves(const Position& pos, Move* out) {
    MoveList list{out};
    moves_into(pos, list);
    return u32(list.out - out);
}

u32 generate_moves_to(const Position& pos, Move* out, u32 t, u32 capture) {
    Move* start = out;
    const u32 s = pos.side, c = colour_index(s);
    const auto& p = pos.pieces;
    const u8 own_pawn = make_code(PAWN, c);
    const Bitboard occ = occupancy(pos);
    if (!capture) {
        if (s == WHITE) {
            if (rank_of(t) == 3 && !pos.board[t - 1] && pos.board[t - 2] == own_pawn)
                *out++ = Move{u8(t - 2), u8(t)};
            else if (t != 0 && pos.board[t - 1] == own_pawn)
                *out++ = Move{u8(t - 1), u8(t)};
        } else {
            if (rank_of(t) == 4 && !pos.board[t + 1] && pos.board[t + 2] == own_pawn)
                *out++ = Move{u8(t + 2), u8(t)};
            else if (t < 63 && pos.board[t + 1] == own_pawn)
                *out++ = Move{u8(t + 1), u8(t)};
        }
    } else {
        if (s == WHITE) {
            if (t >= 9 && pos.board[t - 9] == own_pawn) *out++ = Move{u8(t - 9), u8(t)};
            if (t <= 56 && pos.board[t + 7] == own_pawn) *out++ = Move{u8(t + 7), u8(t)};
        } else {
            if (t >= 7 && pos.board[t - 7] == own_pawn) *out++ = Move{u8(t - 7), u8(t)};
            if (t <= 54 && pos.board[t + 9] == own_pawn) *out++ = Move{u8(t + 9), u8(t)};
        }
    }
    for (Bitboard b = p[KNIGHT][c] & KnightAttacks[t]; b;) *out++ = Move{u8(pop_lsb(b)), u8(t)};
    for (Bitboard b = (rook_attacks(t, occ) & (p[ROOK][c] | p[QUEEN][c])) |
                      (bishop_attacks(t, occ) & (p[BISHOP][c] | p[QUEEN][c]));
         b;)
        *out++ = Move{u8(pop_lsb(b)), u8(t)};
    return u32(out - start);
}

u32 generate_evasions(const Position& pos, Move* out, u32 K, u32 x) {
    Move* start = out;
    const u32 s = pos.side, c = colour_index(s), e = other_colour(c);
    Position& p = const_cast<Position&>(pos);  // checker toggled off and back on below
    const u32 xt = type_of(pos.board[x]);

    // 1. Double check: is the king still attacked without the checker?
    p.pieces[xt][e] ^= bit(x);
    const bool double_check = find_attacker(p, K, s) != 0;
    p.pieces[xt][e] ^= bit(x);

    if (!double_check) {
        // 2. Capture the checker with a piece that is not pinned; en passant.
        Move scratch[MAX_MOVES];
        const u32 n = generate_moves_to(pos, scratch, x, 1);
        for (u32 i = 0; i < n; ++i)
            if (!uncovers_attack(pos, scratch[i].from, x, other_side(s))) *out++ = scratch[i];
        if (pos.ep_square != NO_SQUARE) out += generate_en_passant(pos, out, s);
    }

    // 3. King steps, minus the squares the checker reaches through the king.
    Bitboard through = 0;
    switch (xt) {
    case KNIGHT: through = KnightAttacks[x]; break;
    case BISHOP: through = BishopRays[x]; break;
    case ROOK: through = RookRays[x]; break;
    case QUEEN: {
        const u32 d = Direction[x][K];
        through = (d == 1 || d == 8) ? RookRays[x] : BishopRays[x];
        break;
    }
    default: break;
    }
    emit_all(out, K,
             KingAttacks[K] & ~(KingAttacks[pos.king_square[e]] | pos.pieces[0][c] |
                                enemy_pawn_attacks(pos, s) | through));

    // 4. Interpose on the squares between a distant slider and the king.
    const u32 n = Distance[x][K];
    if (!double_check && n > 1 && (xt == BISHOP || xt == ROOK || xt == QUEEN)) {
        const int step = (int(K) - int(x)) / int(n);
        for (u32 k = 1; k < n; ++k) {
            const u32 sq = u32(int(x) + int(k) * step);
            Move scratch[MAX_MOVES];
            const u32 m = generate_moves_to(pos, scratch, sq, 0);
            for (u32 i = 0; i < m; ++i)
                if (!uncovers_attack(pos, scratch[i].from, sq, other_side(s))) *out++ = scratch[i];
        }
    }
    return u32(out - start);
}

u32 generate_captures(const Position& pos, Move* out) {
    Move* start = out;
    const u32 s = pos.side, c = colour_index(s), e = other_colour(c);
    const auto& p = pos.pieces;
    const Bitboard enemy = p[0][e], occ = occupancy(pos), empty = ~occ;
    const Bitboard pawns = p[PAWN][c];
    if (s == WHITE) {
        emit_offset(out, ((pawns & 0xC040404040404040ull) << 1) & empty, 1);
        emit_offset(out, (pawns << 9) & enemy, 9);
        emit_offset(out, (pawns >> 7) & enemy, -7);
    } else {
        emit_offset(out, (pawns >> 1) & empty & RANK_1, -1);
        emit_offset(out, (pawns << 7) & enemy, 7);
        emit_offset(out, (pawns >> 9) & enemy, -9);
    }
    for (Bitboard b = p[ROOK][c]; b;) {
        const u32 r = pop_lsb(b);
        emit_all(out, r, rook_attacks(r, occ) & enemy);
    }
    for (Bitboard b = p[BISHOP][c]; b;) {
        const u32 q = pop_lsb(b);
        emit_all(out, q, bishop_attacks(q, occ) & enemy);
    }
    for (Bitboard b = p[KNIGHT][c]; b;) {
        const u32 n = pop_lsb(b);
        emit_all(out, n, KnightAttacks[n] & enemy);
    }
    const u32 K = pos.king_square[c];
    emit_all(
        out, K,
        KingAttacks[K] & enemy & ~(KingAttacks[pos.king_square[e]] | enemy_pawn_attacks(pos, s)));
    out += generate_en_passant(pos, out, s);
    for (Bitboard b = p[QUEEN][c]; b;) out += generate_queen_moves(pop_lsb(b), occ, enemy, out);
    return u32(out - start);
}

bool king_move_safe(const Position& pos, u32 king, u32 to) {
    Position& p = const_cast<Position&>(pos);
    const u32 c = colour_index(pos.side);
    p.pieces[0][c] ^= bit(king);
    const bool safe = attacked_by_pieces(p, to, pos.side) == 0;
    p.pieces[0][c] ^= bit(king);
    return safe;
}

static u32 generate_for_side_to_move(const Position& pos, Move* out, bool& in_check) {
    const u32 K = own_king(pos);
    const u32 a = find_attacker(pos, K, pos.side);
    in_check = a != 0;
    return a ? generate_evasions(pos, out, K, a - 64) : generate_moves(pos, out);
}

u32 game_state(const Position& pos) {
    Move list[MAX_MOVES];
    bool in_check;
    const u32 n = generate_for_side_to_move(pos, list, in_check);
    const u32 K = own_king(pos);
    for (u32 i = 0; i < n; ++i) {
        if (list[i].from != K) return GAME_ON;
        if (is_castling_960(pos, K, list[i].to) || king_move_safe(pos, K, list[i].to))
            return GAME_ON;
    }
    return in_check ? CHECKMATE : STALEMATE;
}

u32 is_listed_move(const Position& pos, u32 from, u32 to) {
    Move list[MAX_MOVES];
    bool in_check;
    const u32 n = generate_for_side_to_move(pos, list, in_check);
    for (u32 i = 0; i < n; ++i)
        if (list[i].from == from && list[i].to == to) return 1;
    return 0;
}

u32 generate_legal_moves(const Position& pos, Move* out) {
    bool in_check;
    const u32 n = generate_for_side_to_move(pos, out, in_check);
    const u32 K = own_king(pos);
    // Out of check the king's moves come last (generate_moves, step 9): only they need the
    // safety test, and the moves before them stay where they are.
    u32 kept = 0;
    if (!in_check) {
        kept = n;
        while (kept > 0 && out[kept - 1].from == K) --kept;
    }
    for (u32 i = kept; i < n; ++i)
        if (out[i].from != K || is_castling_960(pos, K, out[i].to) ||
            king_move_safe(pos, K, out[i].to))
            out[kept++] = out[i];
    return kept;
}

u32 count_legal_moves(const Position& pos) {
    const Bitboard last_rank = pos.side == WHITE ? RANK_8 : RANK_1;
    if (find_attacker(pos, own_king(pos), pos.side)) {
        Move list[MAX_MOVES];
        const u32 n = generate_legal_moves(pos, list);
        u32 count = n;
        for (u32 i = 0; i < n; ++i)
            if (is_promotion(pos, list[i].from, list[i].to)) count += 3;
        return count;
    }
    MoveCount count{last_rank};
    moves_into(pos, count);
    return count.n;
}
