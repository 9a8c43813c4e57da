// The evaluation's term families, callable one by one (the driver runs them in a fixed order).
#pragma once
#include "board/position.h"

// Everything the piece scan, the threat and the king terms share.
struct EvalInfo {
    i32 mid, end, fixed;
    Bitboard occ;
    Bitboard pawn_att[2];   // P
    Bitboard att[2];        // A: accumulated attacks
    Bitboard minor_att[2];  // M: pawns, knights and bishops
    Bitboard rook_att[2];   // A after the rooks, before the queens
    Bitboard zone[2];       // king zones
    i32 units[2];           // attack units against the other side's king, by attacker
    i32 material[2];        // piece material: 3 per minor, 5 per rook, 10 per queen
};

// Fills the maps and sums for a new evaluation: fixed = material-table entry, A = P.
void eval_init(const Position& pos, EvalInfo& ei, bool queens);
// Each adds White's terms and subtracts Black's; with queens set it also counts attack units.
void eval_knights(const Position& pos, EvalInfo& ei, u32 colour, bool queens);
void eval_bishops(const Position& pos, EvalInfo& ei, u32 colour, bool queens);
void eval_rooks(const Position& pos, EvalInfo& ei, u32 colour, bool queens);
void eval_threat(const Position& pos, EvalInfo& ei);
void eval_queens(const Position& pos, EvalInfo& ei, u32 colour);
// Judges the king of `colour`, attacked with piece material m.
void eval_king(const Position& pos, EvalInfo& ei, u32 colour, i32 m);
// Unstoppable passed pawns and the race between them (fixed part).
void eval_passer_races(const Position& pos, EvalInfo& ei);
// The score from the side to move: the sums and the pawns (White's view) turned to the side to
// move, the piece squares added, the phases blended and the fixed part added.
i32 eval_total(const Position& pos, const EvalInfo& ei, i32 pawns_mid, i32 pawns_end);
