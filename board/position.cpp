// From-scratch computations of the Position's redundant fields and the consistency check.
#include "board/position.h"
#include "board/bitops.h"
#include "board/geometry.h"

PstEntry PieceSquare[12][64];

u64 compute_key(const Position& pos) {
    u64 k = 0;
    for (u32 s = 0; s < 64; ++s)
        if (pos.board[s]) k ^= PieceKey[piece_index(pos.board[s])][s];
    if (pos.side == BLACK) k ^= SideKey;
    if (pos.ep_square != NO_SQUARE) k ^= en_passant_key(pos.ep_square);
    // The mask keeps the index within 0..15, and an entry is mixed in even when no castling right
    // is left.
    return k ^ CastleKey[pos.castling & 15];
}

u64 compute_pawn_key(const Position& pos) {
    u64 k = 0;
    for (u32 s = 0; s < 64; ++s)
        if (pos.board[s] && type_of(pos.board[s]) == PAWN)
            k ^= PieceKey[piece_index(pos.board[s])][s];
    return k;
}

// Mixed-radix count: the weights leave room for two knights, bishops and rooks, one queen and
// eight pawns a side, and kings add nothing. Beyond those limits indices collide: three white
// knights give 3, the same as one black knight.
u32 material_index(const Position& pos) {
    u32 m = 0;
    for (u32 s = 0; s < 64; ++s)
        if (pos.board[s]) m += MaterialWeight[piece_index(pos.board[s])];
    return m;
}

static i32 pst_sum(const Position& pos, bool mid) {
    i32 sum = 0;
    for (u32 s = 0; s < 64; ++s)
        if (pos.board[s]) {
            const PstEntry& e = PieceSquare[piece_index(pos.board[s])][s];
            sum += mid ? e.mid : e.end;
        }
    return pos.side == BLACK ? -sum : sum;
}
i32 pst_sum_mid(const Position& pos) { return pst_sum(pos, true); }
i32 pst_sum_end(const Position& pos) { return pst_sum(pos, false); }

i32 game_phase(const Position& pos) {
    const auto& p = pos.pieces;
    return i32(3 * popcount(p[KNIGHT][0] | p[KNIGHT][1] | p[BISHOP][0] | p[BISHOP][1]) +
               5 * popcount(p[ROOK][0] | p[ROOK][1]) + 10 * popcount(p[QUEEN][0] | p[QUEEN][1]));
}

void build_bitboards(Position& pos) {
    // The loop below only sets bits, so every row, occupancy included, must start empty;
    // game_phase counts from the bitboards and so comes after it.
    for (auto& row : pos.pieces) row[0] = row[1] = 0;
    for (u32 s = 0; s < 64; ++s) {
        u8 code = pos.board[s];
        if (!code) continue;
        pos.pieces[type_of(code)][colour_of(code)] |= bit(s);
        pos.pieces[0][colour_of(code)] |= bit(s);
    }
    pos.game_phase = game_phase(pos);
}

bool position_is_ok(const Position& pos) {
    Position copy = pos;
    build_bitboards(copy);
    for (u32 t = 0; t < 7; ++t)
        for (u32 c = 0; c < 2; ++c)
            if (copy.pieces[t][c] != pos.pieces[t][c]) return false;
    if (pos.pieces[0][0] & pos.pieces[0][1]) return false;
    for (u32 c = 0; c < 2; ++c) {
        Bitboard k = pos.pieces[KING][c];
        if (k == 0 || more_than_one(k) || lsb(k) != pos.king_square[c]) return false;
    }
    // compute_key treats every side but BLACK as White, so a bad value would not show in the key.
    if (pos.side != WHITE && pos.side != BLACK) return false;
    // The sums are narrowed to i16 like the stored fields. A PieceSquare table changed since those
    // fields were summed can fail the check on its own.
    return copy.game_phase == pos.game_phase && compute_key(pos) == pos.key &&
           compute_pawn_key(pos) == pos.pawn_key && material_index(pos) == pos.material_index &&
           i16(pst_sum_mid(pos)) == pos.pst_mid && i16(pst_sum_end(pos)) == pos.pst_end;
}
