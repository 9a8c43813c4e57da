// FEN text in and out, and coordinate move text.
#pragma once
#include <cstddef>
#include "board/position.h"

constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets pos from FEN text (at most len characters are read; a NUL also ends the text) and
// returns the new material index. Text that does not describe a legal, supported position
// returns -1 and leaves pos untouched. Castling rights without king and rook on their squares
// are dropped, an en passant square without a pawn that could just have made the double step
// is dropped, and the halfmove clock is capped at 100. Missing trailing fields default to
// "- - 0 1". The castling field may name the rooks by file (Shredder-FEN, "HAha"); KQkq name
// the rooks of the standard array, or in Chess960 the outermost rook of each wing (X-FEN).
// The position keeps no fullmove number: it goes to fullmove when asked for (1 when missing or
// 0, at most MAX_FULLMOVE).
constexpr u32 MAX_FULLMOVE = 999999;
i32 parse_fen(const char* text, size_t len, Position& pos, bool chess960 = false,
              u32* fullmove = nullptr);
inline i32 parse_fen(const char* text, Position& pos, bool chess960 = false,
                     u32* fullmove = nullptr) {
    return parse_fen(text, size_t(-1), pos, chess960, fullmove);
}

// Writes FEN text with this fullmove number (the game's, which the position does not keep) and
// a line feed, NUL-terminated, into buf (at least 96 bytes); returns the length without the NUL.
u32 print_fen(char* buf, const Position& pos, u32 fullmove = 1);
// The board as a person reads it, White at the bottom: framed ranks 8 to 1 of piece letters
// (White's upper case) with their numbers, the files beneath; NUL-terminated, lines ending in a
// line feed. Returns the length.
constexpr u32 BOARD_TEXT_CAPACITY = 768;
u32 board_text(char* buf, const Position& pos);

// Square text: file letter then rank digit.
inline bool is_file_char(char c) { return c >= 'a' && c <= 'h'; }
inline bool is_rank_char(char c) { return c >= '1' && c <= '8'; }
// True when the four characters at t have the shape of a coordinate move.
inline bool has_move_shape(const char* t) {
    return is_file_char(t[0]) && is_rank_char(t[1]) && is_file_char(t[2]) && is_rank_char(t[3]);
}

// The legal move a text names: coordinates (with a promotion letter exactly when the move
// promotes), or castling written O-O / O-O-O (0-0 / 0-0-0), as the king taking its own rook,
// or as the king's step to its castling square (where that is no plain king move). The
// promotion selector of a promotion goes to selector. False when the text names no legal move.
bool parse_move_text(const Position& pos, const char* text, Move& m, u32& selector);
// The squares of a castling move (either encoding) for its text: the wing, the king's castling
// square and the castling rook's square.
struct CastlingSquares {
    bool king_side;
    u32 king_to, rook;
};
CastlingSquares castling_squares(Move m, bool chess960_encoding);
// The promotion selector (0 queen, 1 rook, 2 bishop, 3 knight) of a promotion letter ("qrbn",
// either case); false for any other character.
bool promotion_selector(char letter, u32& selector);
// Writes "e2e4" (and the promotion letter "qrbn"[selector] when promote is set) plus a NUL;
// returns the length.
u32 move_to_text(char* buf, u32 from, u32 to, bool promote, u32 selector);
