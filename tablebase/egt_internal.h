// Tablebase records shared by the registry, the file decoding, the indexing and the probes.
#pragma once
#include "platform/platform.h"
#include "tablebase/egt.h"

// A directory, a slash and a file name.
constexpr u32 EGT_PATH_CAPACITY = EGT_DIR_CAPACITY + 32;

extern char EgtWdlDir[EGT_DIR_CAPACITY];
extern char EgtDtzDir[EGT_DIR_CAPACITY];
extern RecursiveLock egt_lock;

// Decoder of one table (file group and side): points into the mapping; the record, its base
// array and its symbol lengths are one allocation.
struct EgtDecoder {
    const u8* index_table;  // 6-byte entries: u32 block, u16 offset
    const u8* size_table;   // u16 entries: values in the block minus one
    const u8* data;         // first block
    const u8* offsets;      // u16 first symbol number of each code length, from the minimum
    u8* symbol_length;      // values a symbol expands to, minus one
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
    u8 encoding;  // 0: three unique leading pieces, 2: only the two kings unique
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

// ---- registry ----
struct EgtHashSlot {
    u64 key;  // 0 never matches (a retired signature); written under egt_lock, read relaxed
    EgtEntryHead* entry;
};
EgtHashSlot* egt_find(u64 key);
// Looks for the table file stem + ext (".rtbw", ".rtbz") in each directory of a list separated by
// ':'; path (EGT_PATH_CAPACITY) receives the file found, or the name to report when none is.
bool egt_find_table(const char* dirs, const char* stem, const char* ext, char* path);
// Maps that file whole, read-only. A file found nowhere or not mapped gives a null mapping and
// its reason, naming the file, on standard error, in the diagnostic log and, in UCI, as an
// information line; the caller makes the material unavailable, so that the reason is given once.
FileMapping egt_map_table(const char* dirs, const char* stem, const char* ext, char* path);
// Retires an entry: its signature no longer matches any probe (a missing or damaged file).
void egt_retire(const EgtEntryHead* entry);
// The reason for a table that cannot be used, on standard error and in the diagnostic log.
void egt_report(const char* text);
// Logs (diagnostic build), writes the reason to standard error and ends with the code.
[[noreturn]] void egt_fatal(int code, const char* text);
// Releases every decoder and mapping of the DTZ cache slot's entry.
void egt_free_dtz(EgtEntryHead* entry);
void egt_dtz_cache_reset();

// ---- file format (decode.cpp) ----
// Reads the WDL file of the entry; 1 on success, 0 for a missing or corrupt file (the damage is
// announced with the file's path).
int egt_open_wdl(EgtEntryHead* entry, const char* stem);
// Parses a mapped DTZ file (path: its name, for the announcement of damage) into its entry; 1
// or 0.
int egt_open_dtz(EgtEntryHead* entry, const char* path);
// Value byte at the index, or -1 when the file turns out inconsistent there.
i32 egt_decode(const EgtDecoder* d, u64 index);
void egt_free_decoder(EgtDecoder* d);
void egt_free_wdl_decoders(EgtEntryHead* entry);

// ---- indexing (index.cpp) ----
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

// ---- orientation shared by the WDL and DTZ lookups (wdl.cpp) ----
struct EgtOrientation {
    u32 read_side;   // stored side to read: 0 when the stem's first side is to move
    u32 code_xor;    // 0 when the stem's first side is White, 8 when it is Black
    u32 rank_mirror; // 56 for pawn tables read with Black as the first side, else 0
};
EgtOrientation egt_orientation(const Position& pos, const EgtEntryHead* entry, u64 white_key);
// Squares of the pieces with the given table codes (XORed), converted and mirrored.
u32 egt_collect(const Position& pos, const u8* codes, u32 from, u32 count, const EgtOrientation& o,
                u8* squares);
// Picks the leading pawn among the first `lead` squares; returns the file group.
u32 egt_lead_pawn(u8* squares, u32 lead);
