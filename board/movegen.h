// Move generators: they append to a caller-supplied list of MAX_MOVES entries and return counts.
#pragma once
#include "board/position.h"

// Legal moves for a side not in check (king moves still need the caller's safety test).
u32 generate_moves(const Position& pos, Move* out);
// Moves out of a single or double check; checker = find_attacker(...) - 64.
u32 generate_evasions(const Position& pos, Move* out, u32 king, u32 checker);
// Captures, en passant and pushes to the last rank; pins are not resolved.
u32 generate_captures(const Position& pos, Move* out);
// What the side to move can do: GAME_ON (a move exists), STALEMATE or CHECKMATE.
constexpr u32 GAME_ON = 0, STALEMATE = 1, CHECKMATE = 2;
u32 game_state(const Position& pos);
// 1 if (from, to) is in the generated list of the side to move (no king-safety test).
u32 is_listed_move(const Position& pos, u32 from, u32 to);

u32 generate_king_moves(const Position& pos, Move* out, u32 side, u32 king);
u32 generate_en_passant(const Position& pos, Move* out, u32 side);
u32 generate_queen_moves(u32 q, Bitboard occ, Bitboard targets, Move* out);
u32 generate_moves_to(const Position& pos, Move* out, u32 square, u32 capture);

// Is the king move from king to `to` safe from knights and sliders? Pawn and king attacks are
// already excluded by the generators; the king is taken off the board for the test.
bool king_move_safe(const Position& pos, u32 king, u32 to);

// Generates the moves of the side to move (evasions when in check) and drops king moves into
// attacked squares: the fully legal list, used by the front end and the tools.
u32 generate_legal_moves(const Position& pos, Move* out);
// The number of legal moves of the side to move, a promotion counted once per piece: perft's
// count of its last ply, without a list where the side is not in check.
u32 count_legal_moves(const Position& pos);
