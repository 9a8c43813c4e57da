// make_move, unmake_move and advance_key.
#include "board/makemove.h"
#include <cstring>
#include "board/geometry.h"

PrefetchTargets Prefetch = {nullptr, 0, nullptr};

static inline void prefetch_all(u64 key) {
    prefetch_tt_cluster(key);
    if (Prefetch.eval_cache) __builtin_prefetch(Prefetch.eval_cache + (key & 0x7FFFF) * 8);
}

// Rook squares of the four castling moves, by the king's destination.
static bool castling_rook(u32 from, u32 to, u32& rf, u32& rt) {
    if (from == 32 && to == 16) { rf = 0; rt = 24; return true; }    // e1c1: a1-d1
    if (from == 32 && to == 48) { rf = 56; rt = 40; return true; }   // e1g1: h1-f1
    if (from == 39 && to == 23) { rf = 7; rt = 31; return true; }    // e8c8: a8-d8
    if (from == 39 && to == 55) { rf = 63; rt = 47; return true; }   // e8g8: h8-f8
    return false;
}

void make_move(Position& pos, u32 from, u32 to, MoveUndo& u) {
    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u8 m = pos.board[from], x = pos.board[to];
    const u32 p = piece_index(m);

    u.key = pos.key;
    u.pawn_key = pos.pawn_key;
    std::memcpy(&u.counters, &pos.castling, sizeof u.counters);
    u.kind = KIND_QUIET;
    u.captured = 0;
    u.captured_square = u8(to);
    u.from = u8(from);
    u.to = u8(to);

    u64 d = PieceKey[p][from] ^ PieceKey[p][to];
    i32 dmid = PieceSquare[p][to].mid - PieceSquare[p][from].mid;
    i32 dend = PieceSquare[p][to].end - PieceSquare[p][from].end;

    if (pos.ep_square != NO_SQUARE) {
        pos.key ^= en_passant_key(pos.ep_square);
        pos.ep_square = NO_SQUARE;
    }

    if (x) {
        const u32 q = piece_index(x);
        pos.key ^= SideKey ^ PieceKey[q][to] ^ d;
        prefetch_all(pos.key);
        u.captured = x;
        u.kind = KIND_CAPTURE;
        if (type_of(x) == PAWN) pos.pawn_key ^= PieceKey[q][to];
        if (type_of(m) == PAWN) pos.pawn_key ^= d;
        dmid -= PieceSquare[q][to].mid;
        dend -= PieceSquare[q][to].end;
        pos.material_index -= MaterialWeight[q];
        pos.game_phase -= PhaseWeight[type_of(x)];
        pos.pieces[0][e] ^= bit(to);
        pos.pieces[type_of(x)][e] ^= bit(to);
        pos.halfmove = 0;
    } else {
        pos.key ^= SideKey ^ d;
        if (type_of(m) != PAWN) {
            prefetch_all(pos.key);
            pos.halfmove = u8(pos.halfmove + 1);
        } else {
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
                d ^= PieceKey[ep][s];
                pos.material_index -= MaterialWeight[ep];
                dmid -= PieceSquare[ep][s].mid;
                dend -= PieceSquare[ep][s].end;
                pos.board[s] = 0;
                pos.pieces[0][e] ^= bit(s);
                pos.pieces[PAWN][e] ^= bit(s);
                pos.pawn_key ^= d;
            } else if (Distance[from][to] == 2) {
                // Two-square advance: an en passant square only when an enemy pawn can use it.
                const u8 enemy_pawn = make_code(PAWN, e);
                if ((to >= 8 && pos.board[to - 8] == enemy_pawn) ||
                    (to < 56 && pos.board[to + 8] == enemy_pawn)) {
                    pos.ep_square = u8((from + to) / 2);
                    pos.key ^= en_passant_key(pos.ep_square);
                }
                prefetch_all(pos.key);
                pos.pawn_key ^= d;
            } else {
                prefetch_all(pos.key);
                pos.pawn_key ^= d;
            }
        }
    }

    const Bitboard b = bit(from) | bit(to);
    pos.pieces[0][c] ^= b;
    pos.pieces[type_of(m)][c] ^= b;

    if (pos.castling && (b & 0x8100008100000081ull)) {
        pos.key ^= CastleKey[pos.castling];
        pos.castling &= CastleMask[to] & CastleMask[from];
        pos.key ^= CastleKey[pos.castling];
    }

    pos.board[to] = m;
    pos.board[from] = 0;

    if (type_of(m) == PAWN && promotion_rank(to)) {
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
            dmid += PieceSquare[np][to].mid - PieceSquare[queen][to].mid;
            dend += PieceSquare[np][to].end - PieceSquare[queen][to].end;
            pos.key ^= PieceKey[queen][to] ^ PieceKey[np][to];
        }
    }

    if (type_of(m) == KING) {
        pos.king_square[c] = u8(to);
        u32 rf = 0, rt = 0;
        if (castling_rook(from, to, rf, rt)) {
            const u32 rook = piece_index(ROOK, c);
            pos.key ^= PieceKey[rook][rf] ^ PieceKey[rook][rt];
            pos.board[rt] = pos.board[rf];
            pos.board[rf] = 0;
            const Bitboard rb = bit(rf) | bit(rt);
            pos.pieces[0][c] ^= rb;
            pos.pieces[ROOK][c] ^= rb;
            dmid += PieceSquare[rook][rt].mid - PieceSquare[rook][rf].mid;
            dend += PieceSquare[rook][rt].end - PieceSquare[rook][rf].end;
            u.kind = KIND_CASTLING;
        }
    }

    if (c == 1) {
        dmid = -dmid;
        dend = -dend;
    }
    pos.pst_mid = i16(-i16(pos.pst_mid + dmid));
    pos.pst_end = i16(-i16(pos.pst_end + dend));
    pos.side = u8(other_side(pos.side));
}

void unmake_move(Position& pos, const MoveUndo& u) {
    pos.key = u.key;
    pos.pawn_key = u.pawn_key;
    std::memcpy(&pos.castling, &u.counters, sizeof u.counters);

    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u32 from = u.from, to = u.to;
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
