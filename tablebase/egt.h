// Syzygy endgame tablebases: the registry of the 145 signatures with three to five pieces, the
// win/draw/loss probe and the distance-to-zeroing probe used by the search.
#pragma once
#include "board/position.h"

constexpr u32 EGT_MAX_PIECES = 5;  // tables exist for up to five pieces, kings included
constexpr u32 TBMAX_PIECE = 254;   // pawnless entries
constexpr u32 TBMAX_PAWN = 256;    // entries with pawns
constexpr u32 HSHMAX = 5;          // slots per bucket of EgtHash
constexpr u32 DTZ_CACHE_SIZE = 64;
// Room for any directory the system accepts (PATH_MAX, terminating zero included).
constexpr u32 EGT_DIR_CAPACITY = 4096;

// Exit codes of the fatal conditions of the registry. (A table file that cannot be opened or
// mapped is not fatal: that material has no answer and the engine plays on.)
constexpr int EGT_EXIT_HASH = 104;   // a bucket of EgtHash is full
constexpr int EGT_EXIT_PIECE = 105;  // more than TBMAX_PIECE pawnless stems
constexpr int EGT_EXIT_PAWN = 106;   // more than TBMAX_PAWN stems with pawns

// Number of usable tables, 0 while none. Written by the registration, read by the searches
// (acquire/release through egt_tables_available).
extern int egt_table_count;
inline int egt_tables_available() { return __atomic_load_n(&egt_table_count, __ATOMIC_ACQUIRE); }
inline void egt_set_table_count(int n) { __atomic_store_n(&egt_table_count, n, __ATOMIC_RELEASE); }

// (Re)initialises the registry from a directory list (the text up to its first line end; with
// fewer than two characters, from the environment) and returns the number of tables registered.
// Writes "Found %d syzygy tablebases." (and how many files were found, when there are any)
// unless announcements are switched off. Directories of a list are separated by PATH_LIST_SEPARATOR
// (':', on Windows ';').
int egt_register_all(const char* path);
// The GUI's directory list (len characters; none: no tables): registers it and sets the count
// of usable tables. No search may run meanwhile.
int egt_register_path(const char* path, size_t len);
// The count line goes to standard output (the engine, by default) or nowhere (tools).
void egt_set_announce(bool on);
// Prefix of the lines the tables send to standard output (count, damaged table): none for
// xboard (the default), "info string " for UCI. The text is kept, not copied.
void egt_set_line_prefix(const char* prefix);

// Win/draw/loss of the side to move (-2 loss, -1 blessed loss, 0 draw, 1 cursed win, 2 win),
// captures played out. success: 0 no answer, 1 from the table, 2 realised by a capture.
i32 egt_wdl(Position& pos, i32 alpha, i32 beta, i32& success);
// The stored value alone; success becomes 0 when there is no answer.
i32 egt_wdl_lookup(const Position& pos, i32& success);
// Distance to zeroing in plies, positive for a win, negative for a loss, +100 for a cursed win
// or blessed loss; success 0 means no answer.
i32 egt_dtz(Position& pos, i32& success);
i32 egt_dtz_lookup(const Position& pos, i32 wdl, i32& success);

// Material key with the side of colour index `colour` playing White.
u64 egt_material_key(const Position& pos, u32 colour);
// Name stem of the position's material, White's pieces first (mirror 0) or Black's (mirror 1).
void egt_material_name(const Position& pos, u32 mirror, char out[16]);
// Key of a name stem with its first side as White, or with the sides swapped.
u64 egt_stem_key(const char* stem, bool swapped);
// The board's square in the tables' numbering (8 x rank + file).
constexpr u32 egt_square(u32 board_square) { return 8 * (board_square & 7) + (board_square >> 3); }

// The published table of the opening-book key format (the first 640 entries make the keys).
extern const u64 Random64[781];
