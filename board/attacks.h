// Attack and check queries; the enemy king never counts as an attacker.
#pragma once
#include "board/position.h"

// 0 if no pawn, knight, bishop, rook or queen of the opponent of side s attacks q,
// else 64 + the square of one attacker (cheapest kind first, lowest square).
u32 find_attacker(const Position& pos, u32 q, u32 s);
// 1 if a knight, bishop, rook or queen of the opponent of s attacks q.
u32 attacked_by_pieces(const Position& pos, u32 q, u32 s);
// The pieces that give check to the king of the side to move.
Bitboard checkers(const Position& pos);
// 1 if the move of the side to move gives check.
u32 gives_check(const Position& pos, u32 from, u32 to);
// 1 if moving the piece on from to to opens a line of a slider of side s onto the other king.
u32 uncovers_attack(const Position& pos, u32 from, u32 to, u32 s);

// What a move needs to be tested for check at one node, found once for all its moves: the
// enemy king, for each piece type the squares from which it gives check, and the own pieces
// whose move away opens a line of an own slider onto that king.
struct CheckInfo {
    u32 enemy_king;
    Bitboard squares[7];  // by piece type (pawns, knights, bishops, rooks, queens)
    Bitboard discoverers;
};
void check_info(const Position& pos, CheckInfo& ci);
// gives_check with the node's CheckInfo: the same answer, promotions, en passant and king moves
// (castling) by the full test.
u32 gives_check(const Position& pos, const CheckInfo& ci, u32 from, u32 to);
