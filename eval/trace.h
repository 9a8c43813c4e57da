// The evaluation term by term, for a person who wants to know why the engine likes a position
// (and for tuning): each term's middlegame and endgame parts for White and for Black, the phase,
// and the blended total, which is evaluate_position's score exactly. A separate path over the
// same term functions: the evaluation the search uses does not change for it.
#pragma once
#include <cstddef>
#include "board/position.h"

enum EvalTerm : u32 {
    TERM_MATERIAL,      // the pieces' values
    TERM_IMBALANCE,     // the material signature's table: pair of bishops, imbalances
    TERM_PIECE_SQUARE,  // where the pieces stand (the piece-square tables less the values)
    TERM_PAWNS,         // pawn structure
    TERM_PASSED,        // passed pawns
    TERM_KNIGHTS,       // mobility and outposts
    TERM_BISHOPS,       // mobility, outposts, lines through one piece
    TERM_ROOKS,         // mobility, files, connection, behind passers, lines
    TERM_QUEENS,        // mobility
    TERM_KING_SAFETY,   // attacks on the king and its escape squares
    TERM_THREATS,       // a piece of the side to move attacked by a lesser one
    TERM_UNSTOPPABLE,   // unstoppable passed pawns and their race
    TERM_COUNT
};

// Values in the evaluation's units (a pawn is about PAWN_UNITS). side[c] is colour c's own part,
// from its own point of view; a term that belongs to neither side alone has only its net. net is
// White's view: White's part less Black's.
struct TermScore {
    bool by_side;
    i32 side[2][2];  // [colour][mid, end]
    i32 net[2];      // [mid, end]
};

struct EvalTrace {
    TermScore term[TERM_COUNT];
    i32 mid, end;        // sums of the nets (White's view)
    i32 phase;           // the game phase: 3 a minor, 5 a rook, 10 a queen (64 at the start)
    i32 endgame_weight;  // the endgame's share of the blend, in 1024ths
    i32 white_view;      // the blended total, White's view
    i32 score;           // the same from the side to move: evaluate_position's score
};

// Traces the position's evaluation (its caches are neither read nor written).
void eval_trace(const Position& pos, EvalTrace& trace);
// Term names as a table shows them.
const char* eval_term_name(EvalTerm term);
// The trace as a table a person can read, in pawns, lines ending in '\n'; returns the length
// (cut to fit size).
size_t eval_trace_text(const EvalTrace& trace, char* out, size_t size);
