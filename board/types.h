// Basic types of the board: fixed-width integers, squares, bitboards, moves and piece codes.
#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Squares are numbered file-major: square = file * 8 + rank (a1 = 0, a2 = 1, b1 = 8, h8 = 63).
using Square = u32;
// Bit n of a Bitboard is square n; one file is one byte.
using Bitboard = u64;

constexpr u32 NO_SQUARE = 64;

constexpr u32 file_of(u32 sq) { return sq >> 3; }
constexpr u32 rank_of(u32 sq) { return sq & 7; }
constexpr u32 make_square(u32 file, u32 rank) { return file * 8 + rank; }
constexpr Bitboard bit(u32 sq) { return Bitboard(1) << sq; }
// A pawn that reaches this square promotes: rank 1 or rank 8.
constexpr bool promotion_rank(u32 sq) { return rank_of(sq) == 0 || rank_of(sq) == 7; }

// Sides: 1 White, 2 Black. Tables by colour use the colour index: 0 White, 1 Black.
constexpr u32 WHITE = 1;
constexpr u32 BLACK = 2;
constexpr u32 colour_index(u32 side) { return side - 1; }
constexpr u32 other_side(u32 side) { return 3 - side; }
constexpr u32 opponent_colour(u32 side) { return 2 - side; }  // colour index of the other side
constexpr u32 other_colour(u32 colour) { return 1 - colour; }

// Piece types and codes. A code is the colour bit (0x40 White, 0x80 Black) plus the type.
enum PieceType : u32 { PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
constexpr u8 WHITE_BIT = 0x40;
constexpr u8 BLACK_BIT = 0x80;

constexpr u32 type_of(u8 code) { return code & 7; }
constexpr u32 colour_of(u8 code) { return (code >> 6) - 1; }  // 0 or 1
constexpr u8 make_code(u32 type, u32 colour) { return u8((0x40 << colour) | type); }
// Piece index: (type - 1) * 2 + colour index: 0 wP, 1 bP, 2 wN, ... 10 wK, 11 bK.
constexpr u32 piece_index(u8 code) { return (type_of(code) - 1) * 2 + colour_of(code); }
constexpr u32 piece_index(u32 type, u32 colour) { return (type - 1) * 2 + colour; }

// A move is two bytes {from, to}; the promotion piece is chosen when the move is made.
struct Move {
    u8 from;
    u8 to;
};
static_assert(sizeof(Move) == 2);

// Both bytes compared as one word: a single test (the move ordering compares every quiet move
// with six killers).
constexpr bool same_move(Move a, Move b) { return std::bit_cast<u16>(a) == std::bit_cast<u16>(b); }

// Largest list a generator can write: 218 legal moves in the richest known position plus a few
// king moves that still await their safety test; every move list in the engine has this size.
constexpr u32 MAX_MOVES = 256;

// Bitboard masks of files and ranks.
constexpr Bitboard FILE_A = 0xFFull;
constexpr Bitboard RANK_1 = 0x0101010101010101ull;
constexpr Bitboard RANK_8 = 0x8080808080808080ull;
// The dark squares (a1, c1, .., b2, ..): a1 = bit 0 is dark.
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;
constexpr Bitboard file_mask(u32 f) { return FILE_A << (8 * f); }
constexpr Bitboard rank_mask(u32 r) { return RANK_1 << r; }
