// The Position record and the from-scratch computations of its redundant fields.
#pragma once
#include <cstddef>
#include "board/types.h"

// One position with every redundant view kept exact by make_move/unmake_move.
struct Position {
    u64 key;                // full hash key
    u64 pawn_key;           // XOR of PieceKey over the pawns only
    Bitboard pieces[7][2];  // [type][colour]; type 0 = occupancy of that colour
    u8 board[64];           // piece code per square, 0 = empty
    u32 castling;           // 1 White O-O-O, 2 White O-O, 4 Black O-O-O, 8 Black O-O
    i16 pst_mid;            // piece-square sum, middlegame, side to move's view
    i16 pst_end;            // same for the endgame
    u8 king_square[2];
    u8 side;       // 1 White, 2 Black
    u8 ep_square;  // en passant target square, 64 = none
    u8 halfmove;   // fifty-move clock, saturating at HALFMOVE_MAX
    u8 null_move;  // set while a null move is in effect
    u32 material_index;
    i32 game_phase;  // 3 per minor, 5 per rook, 10 per queen (64 with the initial material)
    // Castling geometry, fixed for a game (set up with the position): the squares of the kings
    // and castling rooks with a right, whose move or capture removes rights; the rook of each
    // right (bits as in castling); chess960: a king or castling rook stands off its square of
    // the standard array, so a castling move is written king takes own rook (otherwise as the
    // king's two-square step); letters: the FEN named the rooks by file (Shredder-FEN), and a
    // FEN written of the position does the same.
    Bitboard castle_squares;
    u8 castle_rook[4];
    u8 chess960;
    u8 letters;
};
static_assert(std::is_trivially_copyable_v<Position>);
static_assert(offsetof(Position, pawn_key) == 8);
static_assert(offsetof(Position, pieces) == 16);

// The fifty-move rule: a game is drawn after this many plies without a capture or pawn move.
constexpr i32 FIFTY_MOVE_PLIES = 100;
// The clock's 8-bit field stops here rather than wrap: a game of many reversible plies stays a
// draw by the rule, whatever their number.
constexpr u8 HALFMOVE_MAX = 255;
// One more reversible ply on the clock.
inline u8 halfmove_after(u8 h) { return u8(h + (h < HALFMOVE_MAX)); }

// Weight of each piece index in the material signature index.
constexpr u32 MaterialWeight[12] = {2916, 26244, 1, 3, 9, 27, 81, 243, 729, 1458, 0, 0};
// Phase weight by piece type 0..7.
constexpr i32 PhaseWeight[8] = {0, 0, 3, 3, 5, 10, 100, 0};

inline Bitboard occupancy(const Position& pos) { return pos.pieces[0][0] | pos.pieces[0][1]; }
// Castling in the Chess960 encoding: the king takes its own rook.
inline bool is_castling_960(const Position& pos, u32 from, u32 to) {
    return pos.board[to] && ((pos.board[to] ^ pos.board[from]) & 0xC0) == 0;
}
// Where castling puts king and rook, in standard chess as in Chess960: the king to the c- or
// g-file, the rook to the d- or f-file of the king's rank (either may land where the other
// stood). to: the castling rook's square, or the king's own castling square; both lie on the
// same side of the king.
struct CastlingTargets {
    u32 king_to, rook_to;
};
constexpr u32 CASTLED_KING_FILE[2] = {2, 6}, CASTLED_ROOK_FILE[2] = {3, 5};  // queen's, king's side
inline CastlingTargets castling_targets(u32 king, u32 to) {
    const u32 wing = file_of(to) > file_of(king) ? 1 : 0;
    return {make_square(CASTLED_KING_FILE[wing], rank_of(king)),
            make_square(CASTLED_ROOK_FILE[wing], rank_of(king))};
}
// Castling, in either encoding: the king's two-file step of the standard array, or Chess960's
// king taking its own rook.
inline bool is_castling(const Position& pos, u32 from, u32 to) {
    const u32 files = (from >> 3) > (to >> 3) ? (from >> 3) - (to >> 3) : (to >> 3) - (from >> 3);
    return (pos.board[from] & 7) == KING && (files == 2 || is_castling_960(pos, from, to));
}
// The move from -> to needs a promotion piece: a pawn moving to the first or last rank.
inline bool is_promotion(const Position& pos, u32 from, u32 to) {
    return (pos.board[from] & 7) == PAWN && promotion_rank(to);
}
// Square of the king of the side to move.
inline u32 own_king(const Position& pos) { return pos.king_square[colour_index(pos.side)]; }

u64 compute_key(const Position& pos);
u64 compute_pawn_key(const Position& pos);
u32 material_index(const Position& pos);
i32 pst_sum_mid(const Position& pos);
i32 pst_sum_end(const Position& pos);
i32 game_phase(const Position& pos);
void build_bitboards(Position& pos);

// Recomputes every redundant field from the board and compares; the debug consistency check.
bool position_is_ok(const Position& pos);

// Piece-square entry: middlegame and endgame value, material included, White's point of view.
struct PstEntry {
    i16 mid;
    i16 end;
};
// By piece index and square; filled by init_piece_square, pawn middlegame halves re-oriented
// between searches. Black entries are stored negated.
extern PstEntry PieceSquare[12][64];
