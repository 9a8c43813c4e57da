// Tablebase records shared by the registry, the file decoding, the indexing and the probes.
#pragma once
#include "platform/platform.h"
#include "tablebase/egt.h"

// A directory, a slash and a file name.
constexpr u32 EGT_PATH_CAPACITY = EGT_DIR_CAPACITY + 32;

// Decoder of one table (file group and side): points into the mapping; the record, its base
// array and its symbol lengths are one allocation.
struct EgtDecoder {
    const u8* index_table;     // 6-byte entries: u32 block, u16 offset
    const u8* size_table;      // u16 entries: values in the block minus one
    const u8* data;            // first block
    const u8* offsets;         // u16 first symbol number of each code length, from the minimum
    u8* symbol_length;         // values a symbol expands to, minus one
    const u8* symbol_pattern;  // 3 bytes per symbol
    i32 block_bits;
    i32 index_bits;  // 0 marks a constant table
    i32 min_length;  // for a constant table: the constant
    u64* base;       // one per code length from the minimum to the maximum
    // Bounds, checked when the file is opened and on every decode.
    u32 max_length;
    u32 symbols;
    u64 blocks;        // data blocks
    u64 size_entries;  // size-table entries (blocks plus the extra ones)
    u64 index_entries;
    const u8* data_end;
};

// Head shared by every entry.
struct EgtEntryHead {
    FileMapping map;  // null base until mapped and parsed (and again after a corrupt file)
    u64 key;          // key of the name stem (first side as White)
    u8 ready;         // set (release) once the WDL file is mapped and parsed
    u8 piece_count;
    u8 symmetric;
    u8 has_pawns;
    u8 dtz_missing;  // the DTZ file could not be mapped: its distances are not asked for again
};

// Piece order, group sizes and factors of one side of one table.
struct EgtSideLayout {
    u8 pieces[6];   // tablebase piece code per index position
    u8 groups[6];   // size of the group starting there, 0 inside a group
    u64 factor[6];  // multiplier of each group's number
};

struct EgtPawnlessEntry {
    EgtEntryHead head;
    u8 encoding;             // 0: three unique leading pieces, 2: only the two kings unique
    EgtDecoder* decoder[2];  // side 1 null when the table is not split
    EgtSideLayout side[2];
};

struct EgtFileRecord {
    EgtDecoder* decoder[2];
    EgtSideLayout side[2];
};

struct EgtPawnEntry {
    EgtEntryHead head;
    u8 lead_pawns;   // pawns of the leading side (the smaller non-zero count)
    u8 other_pawns;  // pawns of the other side
    EgtFileRecord file[4];
};

struct EgtDtzPawnlessEntry {
    EgtEntryHead head;
    u8 encoding;
    EgtDecoder* decoder;
    EgtSideLayout side;
    u8 flags;  // bit 0 side stored, bit 1 value maps, bit 2/3 win/loss distances in plies
    u16 map_index[4];
    const u8* map;
};

struct EgtDtzPawnEntry {
    EgtEntryHead head;
    u8 lead_pawns, other_pawns;
    EgtDecoder* decoder[4];
    EgtSideLayout side[4];
    u8 flags[4];
    u16 map_index[4][4];
    const u8* map;
};

// A slot of the registry's hash of material keys.
struct EgtHashSlot {
    u64 key;  // 0 never matches (a retired signature); written under egt_lock, read relaxed
    EgtEntryHead* entry;
};
