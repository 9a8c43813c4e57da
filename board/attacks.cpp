// Attack and check queries.
#include "board/attacks.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"

// Answers which pieces attack a square and whether a move gives check, from precomputed tables and
// without making the move. The square queries look out from the target and intersect what they
// reach with the enemy pieces of that kind, which works because sliding and knight attacks run
// both ways. A move can check directly from its target square or by opening a line, which
// uncovers_attack decides. For many moves in one position, check_info gathers the king's data
// once; the gives_check that takes it handles plain moves by mask and hands special ones to the
// full test.
u32 find_attacker(const Position& pos, u32 q, u32 s) {
    const u32 e = opponent_colour(s);  // attackers' colour index
    const auto& p = pos.pieces;
    const Bitboard occ = occupancy(pos);
    Bitboard b = PawnAttacks[e][q] & p[PAWN][e];
    // The 64 keeps an attacker on a1, square 0, apart from the answer 0 for none: a1 gives 64 and
    // h8 gives 127.
    if (b) return 64 + lsb(b);
    b = KnightAttacks[q] & p[KNIGHT][e];
    if (b) return 64 + lsb(b);
    // A slider can attack only along its lines through q: most often none stands on them, and
    // the attack lookup is saved.
    const Bitboard diagonal = p[BISHOP][e] | p[QUEEN][e], straight = p[ROOK][e] | p[QUEEN][e];
    if (BishopRays[q] & diagonal) {
        b = bishop_attacks(q, occ) & diagonal;
        if (b) return 64 + lsb(b);
    }
    if (RookRays[q] & straight) {
        b = rook_attacks(q, occ) & straight;
        if (b) return 64 + lsb(b);
    }
    return 0;
}

// Runs knight and slider tests like those of find_attacker but stops at yes or no. Pawns and the
// king are left out, so 0 does not mean that nothing attacks q.
u32 attacked_by_pieces(const Position& pos, u32 q, u32 s) {
    const u32 e = opponent_colour(s);
    const auto& p = pos.pieces;
    const Bitboard occ = occupancy(pos);
    if (KnightAttacks[q] & p[KNIGHT][e]) return 1;
    if (bishop_attacks(q, occ) & (p[BISHOP][e] | p[QUEEN][e])) return 1;
    if (rook_attacks(q, occ) & (p[ROOK][e] | p[QUEEN][e])) return 1;
    return 0;
}

u32 uncovers_attack(const Position& pos, u32 from, u32 to, u32 s) {
    const u32 E = pos.king_square[opponent_colour(s)];
    const u32 d = Direction[E][from];
    // Direction names a line, not a way along it. Zero means from shares no line with the king;
    // equal values mean the piece stays on that line and keeps it closed.
    if (d == 0 || Direction[E][to] == d) return 0;
    const u32 k = LineOfStep[d];
    const u32 c = colour_index(s);
    const auto& p = pos.pieces;
    Bitboard cand = ((k == 1 || k == 3) ? p[ROOK][c] : p[BISHOP][c]) | p[QUEEN][c];
    cand &= LineMask[k][E];
    if (!cand) return 0;
    // There is no need to add to as a blocker, since it lies off the one line that cand is limited
    // to.
    const Bitboard occ = occupancy(pos) & ~bit(from);
    const Bitboard att = (k == 2 || k == 4) ? bishop_attacks(E, occ) : rook_attacks(E, occ);
    return (att & cand) ? 1 : 0;
}

// Chess960 castling, written as the king taking its own rook: king and rook may start anywhere
// on the rank and either may stand where the other lands, so the position after the move is
// built and the enemy king's lines are looked at whole (the rook's check or a discovered one).
static u32 castling_gives_check_960(const Position& pos, u32 king, u32 rook) {
    const u32 c = colour_index(pos.side), E = pos.king_square[other_colour(c)];
    const CastlingTargets t = castling_targets(king, rook);
    const u32 king_to = t.king_to, rook_to = t.rook_to;
    const auto& p = pos.pieces;
    // Both start squares are cleared before the landing squares are set, because they can
    // coincide: a king on f1 and a rook on g1 swap places, and clearing last would erase them.
    const Bitboard occ = (occupancy(pos) & ~(bit(king) | bit(rook))) | bit(king_to) | bit(rook_to);
    const Bitboard rooks = (p[ROOK][c] & ~bit(rook)) | bit(rook_to) | p[QUEEN][c];
    const Bitboard bishops = p[BISHOP][c] | p[QUEEN][c];
    return ((rook_attacks(E, occ) & rooks) | (bishop_attacks(E, occ) & bishops)) ? 1 : 0;
}

u32 gives_check(const Position& pos, u32 from, u32 to) {
    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u32 E = pos.king_square[e];
    const Bitboard occ = occupancy(pos);
    const auto& p = pos.pieces;
    switch (type_of(pos.board[from])) {
    case PAWN: {
        if (PawnAttacks[e][to] & p[KING][e]) return 1;
        const u32 r = rank_of(to);
        // The new piece is judged as a queen, as the promotion choice is not passed in. from is
        // taken out because the pawn vacates it: with the king on e5, e7 to e8 has e6 and e7
        // between.
        if ((r == 0 || r == 7) && Direction[E][to] && !(Between[E][to] & occ & ~bit(from)))
            return 1;
        if (to == pos.ep_square) {
            // The captured pawn stands beside from, on the file of to: e5 takes d6 is 36 to 29, so
            // cap is 28, d5.
            const u32 cap = to > from ? from + 8 : from - 8;
            if (Direction[E][cap]) {
                // Two pawns leave their squares at once, while uncovers_attack clears only from.
                // With both on the king's rank, a rook beyond them checks although removing either
                // one alone would not open the line.
                const Bitboard o = (occ | bit(to)) & ~bit(cap) & ~bit(from);
                if (bishop_attacks(E, o) & (p[BISHOP][c] | p[QUEEN][c])) return 1;
                if (rook_attacks(E, o) & (p[ROOK][c] | p[QUEEN][c])) return 1;
            }
        }
        break;
    }
    case KNIGHT:
        if (KnightAttacks[to] & p[KING][e]) return 1;
        break;
    case BISHOP: {
        const u32 d = Direction[E][to];
        // Between is also empty for squares on no common line, so the step has to be tested too; 7
        // and 9 are the diagonals.
        if ((d == 7 || d == 9) && !(Between[E][to] & occ)) return 1;
        break;
    }
    case ROOK: {
        const u32 d = Direction[E][to];
        if ((d == 1 || d == 8) && !(Between[E][to] & occ)) return 1;
        break;
    }
    case QUEEN:
        if (Direction[E][to] && !(Between[E][to] & occ)) return 1;
        break;
    case KING:
        if (pos.chess960) {
            if (pos.board[to] && colour_of(pos.board[to]) == c)
                return castling_gives_check_960(pos, from, to);
        } else if (file_of(from) == 4 && Distance[from][to] >= 2) {
            const u32 r = to == 48 ? 40 : to == 16 ? 24 : to == 23 ? 31 : 47;  // f1, d1, d8, f8
            // The king is moved first so that the rook sees through its old square. The rook still
            // counted on its corner changes nothing, as the king on to stands in front of it.
            if (rook_attacks(r, (occ | bit(to)) & ~bit(from)) & p[KING][e]) return 1;
        }
        break;
    }
    return uncovers_attack(pos, from, to, pos.side);
}

void check_info(const Position& pos, CheckInfo& ci) {
    const u32 c = colour_index(pos.side), e = other_colour(c);
    const u32 E = pos.king_square[e];
    const Bitboard occ = occupancy(pos);
    const auto& p = pos.pieces;
    ci.enemy_king = E;
    ci.squares[0] = ci.squares[KING] = 0;
    ci.squares[PAWN] = PawnAttacks[c][E];
    ci.squares[KNIGHT] = KnightAttacks[E];
    ci.squares[BISHOP] = bishop_attacks(E, occ);
    ci.squares[ROOK] = rook_attacks(E, occ);
    ci.squares[QUEEN] = ci.squares[BISHOP] | ci.squares[ROOK];
    ci.discoverers = 0;
    Bitboard snipers =
        (RookRays[E] & (p[ROOK][c] | p[QUEEN][c])) | (BishopRays[E] & (p[BISHOP][c] | p[QUEEN][c]));
    while (snipers) {
        // Exactly one piece in between, and an own one, makes a discoverer; with two, moving one
        // leaves the line shut.
        const Bitboard b = Between[E][pop_lsb(snipers)] & occ;
        if (b && !more_than_one(b) && (b & p[0][c])) ci.discoverers |= b;
    }
}

// ci must come from check_info on this same position, since its masks depend on the occupancy and
// the side to move.
u32 gives_check(const Position& pos, const CheckInfo& ci, u32 from, u32 to) {
    const u32 type = type_of(pos.board[from]);
    if (type == KING || (type == PAWN && (promotion_rank(to) || to == pos.ep_square)))
        return gives_check(pos, from, to);
    if (ci.squares[type] & bit(to)) return 1;
    // With the king on e8 and a rook on e1, a pawn going e5 to e6 keeps direction 1 and gives no
    // check, while a knight going e5 to d7 changes it to 9 and does.
    return (ci.discoverers & bit(from)) &&
           Direction[ci.enemy_king][to] != Direction[ci.enemy_king][from];
}

Bitboard checkers(const Position& pos) {
    const u32 us = colour_index(pos.side), them = other_colour(us);
    const u32 k = pos.king_square[us];
    const auto& p = pos.pieces;
    const Bitboard occ = occupancy(pos);
    return (PawnAttacks[us][k] & p[PAWN][them]) | (KnightAttacks[k] & p[KNIGHT][them]) |
           (bishop_attacks(k, occ) & (p[BISHOP][them] | p[QUEEN][them])) |
           (rook_attacks(k, occ) & (p[ROOK][them] | p[QUEEN][them]));
}
