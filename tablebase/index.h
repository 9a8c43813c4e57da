// Position indexing: the index tables, the layout of a table's pieces, and a position's place
// in a table (orientation, squares, index).
#pragma once
#include "tablebase/records.h"

void egt_build_index_tables();
extern const u8 FileGroup[8];
extern u8 LeadPawnSlot[64];
extern u32 LeadPawnCount[5][4];  // placements of the leading pawns by count - 1 and file group
// Group sizes of one side (pawnless: by encoding; pawns: by the two pawn counts).
void egt_group_sizes_pawnless(EgtSideLayout& s, u32 n, u32 encoding);
void egt_group_sizes_pawns(EgtSideLayout& s, u32 n, u32 lead, u32 other);
// Factors and table size; 0 when the description is inconsistent.
u64 egt_piece_factors(EgtSideLayout& s, u32 n, u32 order, u32 encoding);
u64 egt_pawn_factors(EgtSideLayout& s, u32 n, u32 order, u32 order2, u32 lead, u32 file_group);
// Index of a placement (squares in table numbering, in piece-code order; reordered in place).
u64 egt_index_pawnless(u32 encoding, const EgtSideLayout& s, u32 n, u8* squares);
u64 egt_index_pawns(u32 lead, u32 other, const EgtSideLayout& s, u32 n, u8* squares);

// ---- A position in a table, as the WDL and DTZ lookups place it ----
struct EgtOrientation {
    u32 read_side;    // stored side to read: 0 when the stem's first side is to move
    u32 code_xor;     // 0 when the stem's first side is White, 8 when it is Black
    u32 rank_mirror;  // 56 for pawn tables read with Black as the first side, else 0
};
EgtOrientation egt_orientation(const Position& pos, const EgtEntryHead* entry, u64 white_key);
// The index of the position in a pawnless table side with this layout; false when the table's
// pieces are not the position's.
bool egt_pawnless_index(const Position& pos, const EgtOrientation& o, u32 encoding,
                        const EgtSideLayout& layout, u32 n, u64& index);
// The file group of a pawn table's leading pawn (the lead codes: any side layout's first
// pieces); the leading pawns' squares go to squares[0..lead). False when they do not match.
bool egt_lead_file_group(const Position& pos, const EgtOrientation& o, const u8* lead_codes,
                         u32 lead, u8* squares, u32& file_group);
// The index in a pawn table side with this layout, the leading pawns already in squares.
bool egt_pawn_index(const Position& pos, const EgtOrientation& o, const EgtSideLayout& layout,
                    u32 lead, u32 other, u32 n, u8* squares, u64& index);
