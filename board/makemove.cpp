// make_move, unmake_move and advance_key.
#include "board/makemove.h"
#include <cstring>
#include "board/geometry.h"

PrefetchTargets Prefetch = {nullptr, 0, nullptr};

void prefetch_set_tt(const char* entries) { Prefetch.tt = entries; }
void prefetch_set_tt_mask(u64 mask) { relaxed_store(Prefetch.tt_cluster_mask, mask); }
void prefetch_set_eval_cache(const char* entries) { Prefetch.eval_cache = entries; }
void prefetch_off() { Prefetch = {nullptr, 0, nullptr}; }

static inline void prefetch_all(u64 key) {
    prefetch_tt_cluster(key);
    if (Prefetch.eval_cache) __builtin_prefetch(Prefetch.eval_cache + (key & 0x7FFFF) * 8);
}

namespace {

// What a move changes in the keys and piece-square sums, gathered while it is made and applied
// at its end: the piece keys of every piece that moves, appears or goes, and the sums' change
// from White's point of view.
struct Change {
    u64 pieces;
    i32 mid, end;
};

inline void add_square(Change& ch, u32 piece, u32 sq, i32 sign) {
    ch.mid += sign * PieceSquare[piece][sq].mid;
    ch.end += sign * PieceSquare[piece][sq].end;
}

// The en passant square of the position before the move is gone.
inline void clear_en_passant(Position& pos) {
    if (pos.ep_square != NO_SQUARE) {
        pos.key ^= en_passant_key(pos.ep_square);
        pos.ep_square = NO_SQUARE;
    }
}

// A capture on `to`: the victim leaves its bitboards, material and phase.
inline void take(Position& pos, MoveUndo& u, Change& ch, u8 m, u8 x, u32 to, u32 e) {
    const u32 q = piece_index(x);
    pos.key ^= SideKey ^ PieceKey[q][to] ^ ch.pieces;
    prefetch_all(pos.key);
    u.captured = x;
    u.kind = KIND_CAPTURE;
    if (type_of(x) == PAWN) pos.pawn_key ^= PieceKey[q][to];
    if (type_of(m) == PAWN) pos.pawn_key ^= ch.pieces;
    add_square(ch, q, to, -1);
    pos.material_index -= MaterialWeight[q];
    pos.game_phase -= PhaseWeight[type_of(x)];
    pos.pieces[0][e] ^= bit(to);
    pos.pieces[type_of(x)][e] ^= bit(to);
    pos.halfmove = 0;
}

// A pawn's move without a capture on `to`: en passant, the two-square advance (with an en passant
// square only when an enemy pawn can use it), or one square.
inline void pawn_step(Position& pos, MoveUndo& u, Change& ch, u32 from, u32 to, u32 e) {
    pos.halfmove = 0;
    const u32 dir = Direction[from][to];
    if (dir == 7 || dir == 9) {
        // En passant: the captured pawn stands beside from, on to's file.
        const u32 s = to > from ? from + 8 : from - 8;
        const u32 ep = piece_index(PAWN, e);
        pos.key ^= PieceKey[ep][s];
        prefetch_all(pos.key);
        u.captured_square = u8(s);
        u.kind = KIND_EN_PASSANT;
        u.captured = pos.board[s];
        ch.pieces ^= PieceKey[ep][s];
        pos.material_index -= MaterialWeight[ep];
        add_square(ch, ep, s, -1);
        pos.board[s] = 0;
        pos.pieces[0][e] ^= bit(s);
        pos.pieces[PAWN][e] ^= bit(s);
    } else if (Distance[from][to] == 2) {
        const u8 enemy_pawn = make_code(PAWN, e);
        if ((to >= 8 && pos.board[to - 8] == enemy_pawn) ||
            (to < 56 && pos.board[to + 8] == enemy_pawn)) {
            pos.ep_square = u8((from + to) / 2);
            pos.key ^= en_passant_key(pos.ep_square);
        }
        prefetch_all(pos.key);
    } else {
        prefetch_all(pos.key);
    }
    pos.pawn_key ^= ch.pieces;
}

// Rights lost by a move from or to a square of a castling king or rook.
inline void update_rights(Position& pos, u32 from, u32 to) {
    if (!pos.castling || !((bit(from) | bit(to)) & pos.castle_squares)) return;
    pos.key ^= CastleKey[pos.castling];
    if (!pos.chess960) {
        pos.castling &= CastleMask[to] & CastleMask[from];
    } else {
        for (u32 i = 0; i < 4; ++i) {
            const u32 rook = pos.castle_rook[i], king = pos.king_square[i / 2];
            if (from == rook || to == rook || from == king) pos.castling &= ~(1u << i);
        }
    }
    pos.key ^= CastleKey[pos.castling];
}

// A pawn on the last rank becomes the piece of its selector (the queen unless told otherwise).
inline void promote(Position& pos, MoveUndo& u, Change& ch, u8 m, u32 to, u32 c) {
    const u32 F = u.promotion & 3, t = 5 - F;
    const u32 queen = piece_index(QUEEN, c);
    u.kind += KIND_PROMOTION;
    pos.pawn_key ^= PieceKey[queen][to];
    pos.material_index -= MaterialWeight[piece_index(PAWN, c)];
    pos.pieces[PAWN][c] ^= bit(to);
    pos.board[to] = u8(m - F + 4);
    const u32 np = piece_index(t, c);
    pos.material_index += MaterialWeight[np];
    pos.pieces[t][c] |= bit(to);
    pos.game_phase += PhaseWeight[t];
    if (F) {
        add_square(ch, np, to, 1);
        add_square(ch, queen, to, -1);
        pos.key ^= PieceKey[queen][to] ^ PieceKey[np][to];
    }
}

// The rook of a castling move in the standard array: its squares by the king's destination.
bool castling_rook(u32 from, u32 to, u32& rf, u32& rt) {
    if (from == 32 && to == 16) {
        rf = 0;
        rt = 24;
        return true;
    }  // e1c1: a1-d1
    if (from == 32 && to == 48) {
        rf = 56;
        rt = 40;
        return true;
    }  // e1g1: h1-f1
    if (from == 39 && to == 23) {
        rf = 7;
        rt = 31;
        return true;
    }  // e8c8: a8-d8
    if (from == 39 && to == 55) {
        rf = 63;
        rt = 47;
        return true;
    }  // e8g8: h8-f8
    return false;
}

// The king's move; a castling move in the standard array takes its rook along.
inline void king_step(Position& pos, MoveUndo& u, Change& ch, u32 from, u32 to, u32 c) {
    pos.king_square[c] = u8(to);
    u32 rf = 0, rt = 0;
    if (!castling_rook(from, to, rf, rt)) return;
    const u32 rook = piece_index(ROOK, c);
    pos.key ^= PieceKey[rook][rf] ^ PieceKey[rook][rt];
    pos.board[rt] = pos.board[rf];
    pos.board[rf] = 0;
    const Bitboard rb = bit(rf) | bit(rt);
    pos.pieces[0][c] ^= rb;
    pos.pieces[ROOK][c] ^= rb;
    add_square(ch, rook, rt, 1);
    add_square(ch, rook, rf, -1);
    u.kind = KIND_CASTLING;
}

// The sums from the side to move's point of view, and the move passes.
inline void finish(Position& pos, const Change& ch, u32 c) {
    const i32 dmid = c == 1 ? -ch.mid : ch.mid, dend = c == 1 ? -ch.end : ch.end;
    pos.pst_mid = i16(-i16(pos.pst_mid + dmid));
    pos.pst_end = i16(-i16(pos.pst_end + dend));
    pos.side = u8(other_side(pos.side));
}

// Chess960 castling, written as the king taking its own rook (castling_targets).
void make_castling_960(Position& pos, MoveUndo& u, u32 from, u32 to, u32 c) {
    const CastlingTargets sq = castling_targets(from, to);
    const u32 king = piece_index(KING, c), rook = piece_index(ROOK, c);
    const u8 king_code = pos.board[from], rook_code = pos.board[to];
    u.kind = KIND_CASTLING;
    clear_en_passant(pos);
    pos.key ^= SideKey ^ PieceKey[king][from] ^ PieceKey[king][sq.king_to] ^ PieceKey[rook][to] ^
               PieceKey[rook][sq.rook_to];
    prefetch_all(pos.key);
    update_rights(pos, from, to);
    pos.halfmove = halfmove_after(pos.halfmove);
    pos.board[from] = pos.board[to] = 0;
    pos.board[sq.king_to] = king_code;
    pos.board[sq.rook_to] = rook_code;
    pos.pieces[0][c] ^= bit(from) | bit(to);
    pos.pieces[0][c] |= bit(sq.king_to) | bit(sq.rook_to);
    pos.pieces[KING][c] = bit(sq.king_to);
    pos.pieces[ROOK][c] = (pos.pieces[ROOK][c] & ~bit(to)) | bit(sq.rook_to);
    pos.king_square[c] = u8(sq.king_to);
    Change ch = {0, 0, 0};
    add_square(ch, king, sq.king_to, 1);
    add_square(ch, king, from, -1);
    add_square(ch, rook, sq.rook_to, 1);
    add_square(ch, rook, to, -1);
    finish(pos, ch, c);
}

void unmake_castling_960(Position& pos, const MoveUndo& u, u32 c) {
    const CastlingTargets sq = castling_targets(u.from, u.to);
    const u8 king_code = pos.board[sq.king_to], rook_code = pos.board[sq.rook_to];
    pos.board[sq.king_to] = pos.board[sq.rook_to] = 0;
    pos.board[u.from] = king_code;
    pos.board[u.to] = rook_code;
    pos.pieces[0][c] &= ~(bit(sq.king_to) | bit(sq.rook_to));
    pos.pieces[0][c] |= bit(u.from) | bit(u.to);
    pos.pieces[KING][c] = bit(u.from);
    pos.pieces[ROOK][c] = (pos.pieces[ROOK][c] & ~bit(sq.rook_to)) | bit(u.to);
}

}  // namespace

void make_move(Position& pos, u32 from, u32 to, MoveUndo& u) {
    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u8 m = pos.board[from], x = pos.board[to];
    const u32 p = piece_index(m);
    // 1. What unmake_move restores.
    u.key = pos.key;
    u.pawn_key = pos.pawn_key;
    std::memcpy(&u.counters, &pos.castling, sizeof u.counters);
    u.kind = KIND_QUIET;
    u.captured = 0;
    u.captured_square = u8(to);
    u.from = u8(from);
    u.to = u8(to);
    // 2. Chess960 castling: the king takes its own rook.
    if (is_castling_960(pos, from, to)) {
        make_castling_960(pos, u, from, to, c);
        return;
    }
    // 3. The moving piece's keys and squares; the old en passant square goes.
    Change ch = {PieceKey[p][from] ^ PieceKey[p][to], 0, 0};
    add_square(ch, p, to, 1);
    add_square(ch, p, from, -1);
    clear_en_passant(pos);
    // 4. A capture, a pawn's step, or another piece's quiet move.
    if (x) {
        take(pos, u, ch, m, x, to, e);
    } else {
        pos.key ^= SideKey ^ ch.pieces;
        if (type_of(m) != PAWN) {
            prefetch_all(pos.key);
            pos.halfmove = halfmove_after(pos.halfmove);
        } else {
            pawn_step(pos, u, ch, from, to, e);
        }
    }
    // 5. The piece on its new square; the castling rights it ends.
    const Bitboard b = bit(from) | bit(to);
    pos.pieces[0][c] ^= b;
    pos.pieces[type_of(m)][c] ^= b;
    update_rights(pos, from, to);
    pos.board[to] = m;
    pos.board[from] = 0;
    // 6. Promotion, or the king's move (with a castling rook).
    if (type_of(m) == PAWN && promotion_rank(to)) promote(pos, u, ch, m, to, c);
    if (type_of(m) == KING) king_step(pos, u, ch, from, to, c);
    // 7. The sums, and the other side to move.
    finish(pos, ch, c);
}

void unmake_move(Position& pos, const MoveUndo& u) {
    pos.key = u.key;
    pos.pawn_key = u.pawn_key;
    std::memcpy(&pos.castling, &u.counters, sizeof u.counters);

    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u32 from = u.from, to = u.to;
    if ((u.kind & KIND_CASTLING) && pos.chess960) {
        unmake_castling_960(pos, u, c);
        return;
    }
    if (u.kind & KIND_PROMOTION) {
        pos.board[to] = make_code(PAWN, c);
        pos.pieces[5 - (u.promotion & 3)][c] &= ~bit(to);
        pos.pieces[PAWN][c] |= bit(to);
    }
    const Bitboard b = bit(from) | bit(to);
    pos.pieces[0][c] ^= b;
    pos.pieces[type_of(pos.board[to])][c] ^= b;
    pos.board[from] = pos.board[to];
    pos.board[to] = 0;
    if (u.kind & KIND_CAPTURE) {
        const u32 s = u.captured_square;
        pos.board[s] = u.captured;
        pos.pieces[0][e] ^= bit(s);
        pos.pieces[type_of(u.captured)][e] ^= bit(s);
    } else if (u.kind & KIND_CASTLING) {
        u32 rf = 0, rt = 0;
        castling_rook(from, to, rf, rt);
        pos.board[rf] = pos.board[rt];
        pos.board[rt] = 0;
        const Bitboard rb = bit(rf) | bit(rt);
        pos.pieces[0][c] ^= rb;
        pos.pieces[ROOK][c] ^= rb;
    }
}

void advance_key(Position& pos, u32 from, u32 to) {
    const u8 m = pos.board[from];
    const u32 p = piece_index(m);
    if (is_castling_960(pos, from, to)) {
        const CastlingTargets sq = castling_targets(from, to);
        const u32 rook = piece_index(pos.board[to]);
        clear_en_passant(pos);
        pos.key ^= SideKey ^ PieceKey[p][from] ^ PieceKey[p][sq.king_to] ^ PieceKey[rook][to] ^
                   PieceKey[rook][sq.rook_to];
        prefetch_tt_cluster(pos.key);
        return;
    }
    u64 k = SideKey;
    if (pos.board[to]) k ^= PieceKey[piece_index(pos.board[to])][to];
    k ^= PieceKey[p][from] ^ PieceKey[p][to];
    if (pos.ep_square != NO_SQUARE) {
        pos.key ^= en_passant_key(pos.ep_square);
        pos.ep_square = NO_SQUARE;
    }
    if (type_of(m) == PAWN) {
        const u32 dir = Direction[from][to];
        if ((dir == 7 || dir == 9) && !pos.board[to]) {
            const u32 s = to > from ? from + 8 : from - 8;
            if (pos.board[s]) k ^= PieceKey[piece_index(pos.board[s])][s];
        } else if (Distance[from][to] == 2) {
            const u8 enemy_pawn = make_code(PAWN, opponent_colour(pos.side));
            if ((to >= 8 && pos.board[to - 8] == enemy_pawn) ||
                (to < 56 && pos.board[to + 8] == enemy_pawn)) {
                pos.ep_square = u8((from + to) / 2);
                k ^= en_passant_key(pos.ep_square);
            }
        }
    } else if (type_of(m) == KING) {
        u32 rf = 0, rt = 0;
        if (castling_rook(from, to, rf, rt)) {
            const u32 rook = piece_index(ROOK, colour_index(pos.side));
            k ^= PieceKey[rook][rf] ^ PieceKey[rook][rt];
        }
    }
    pos.key ^= k;
    prefetch_tt_cluster(pos.key);
}
