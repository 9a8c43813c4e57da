// Tablebase registry: directories, the 145 name stems, material keys, EgtHash, the presence
// test of a complete set, and the mapping of table files.
#include "tablebase/registry.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "board/bitops.h"
#include "platform/cpu.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "tablebase/decode.h"
#include "tablebase/files.h"
#include "tablebase/index.h"

const u64 Random64[781] = {
#include "tablebase/random64.inc"
};

int egt_table_count = 0;
RecursiveLock egt_lock;
// The system name of the lock (Windows shares a named mutex among processes).
constexpr char EGT_LOCK_NAME[] = "egt_lock";
char EgtWdlDir[EGT_DIR_CAPACITY] = "";
char EgtDtzDir[EGT_DIR_CAPACITY] = "";

namespace {

// Letters of the pieces in a name stem: position 0 the king, 1..5 queen, rook, bishop, knight,
// pawn.
constexpr char PieceLetters[] = "KQRBNP";
constexpr u32 EGT_HASH_BUCKETS = 1024;

EgtPawnlessEntry PawnlessEntries[TBMAX_PIECE];
EgtPawnEntry PawnEntries[TBMAX_PAWN];
u32 PawnlessCount = 0, PawnCount = 0;
EgtHashSlot EgtHash[EGT_HASH_BUCKETS][HSHMAX];
bool LockReady = false;
u32 Generation = 0;
u32 FilesFound = 0;  // table files of the registered stems present in the directories

// Pieces per tablebase code (1..6 first side, 9..14 second side) of a name stem.
void count_stem(const char* stem, u32 counts[16]) {
    std::memset(counts, 0, 16 * sizeof(u32));
    u32 side = 0;
    for (const char* p = stem; *p; ++p) {
        switch (*p) {
        case 'P': ++counts[1 + side]; break;
        case 'N': ++counts[2 + side]; break;
        case 'B': ++counts[3 + side]; break;
        case 'R': ++counts[4 + side]; break;
        case 'Q': ++counts[5 + side]; break;
        case 'K': ++counts[6 + side]; break;
        case 'v': side = 8; break;
        default: break;
        }
    }
}

// Key of piece counts by kind (1 pawn .. 5 queen) of the side playing White and of the other.
u64 key_of_counts(const u32 white[7], const u32 black[7]) {
    u64 key = 0;
    for (u32 k = 1; k <= 5; ++k) {
        for (u32 i = 0; i < white[k]; ++i) key ^= Random64[64 * (2 * k - 1) + i];
        for (u32 i = 0; i < black[k]; ++i) key ^= Random64[64 * (2 * k - 2) + i];
    }
    return key;
}

void hash_insert(u64 key, EgtEntryHead* entry) {
    EgtHashSlot* bucket = EgtHash[key >> 54];
    for (u32 i = 0; i < HSHMAX; ++i)
        if (!bucket[i].entry) {
            bucket[i].key = key;
            bucket[i].entry = entry;
            return;
        }
    char text[64];
    std::snprintf(text, sizeof text, LOG_EGT_HSHMAX, int(HSHMAX));
    egt_fatal(EGT_EXIT_HASH, text);
}

void register_table(const char* stem) {
    u32 counts[16];
    count_stem(stem, counts);
    const u64 key = egt_stem_key(stem, false);
    const u64 swapped = egt_stem_key(stem, true);
    u32 pieces = 0, pawns[2] = {counts[1], counts[9]};
    for (u32 c = 0; c < 16; ++c) pieces += counts[c];
    EgtEntryHead* head;
    if (pawns[0] + pawns[1] == 0) {
        if (PawnlessCount == TBMAX_PIECE) egt_fatal(EGT_EXIT_PIECE, LOG_EGT_TBMAX_PIECE);
        EgtPawnlessEntry& e = PawnlessEntries[PawnlessCount++];
        e = {};
        u32 unique = 0;
        for (u32 c = 0; c < 16; ++c) unique += counts[c] == 1;
        e.encoding = unique >= 3 ? 0 : 2;
        head = &e.head;
    } else {
        if (PawnCount == TBMAX_PAWN) egt_fatal(EGT_EXIT_PAWN, LOG_EGT_TBMAX_PAWN);
        EgtPawnEntry& e = PawnEntries[PawnCount++];
        e = {};
        // The leading side has the smaller non-zero number of pawns (the first side on a tie).
        const bool second_leads = pawns[0] == 0 || (pawns[1] > 0 && pawns[1] < pawns[0]);
        e.lead_pawns = u8(second_leads ? pawns[1] : pawns[0]);
        e.other_pawns = u8(second_leads ? pawns[0] : pawns[1]);
        head = &e.head;
    }
    head->key = key;
    head->ready = 0;
    head->piece_count = u8(pieces);
    head->symmetric = key == swapped;
    head->has_pawns = pawns[0] + pawns[1] > 0;
    hash_insert(key, head);
    if (swapped != key) hash_insert(swapped, head);
    char path[EGT_PATH_CAPACITY];
    FilesFound += egt_find_table(EgtWdlDir, stem, ".rtbw", path);
    FilesFound += egt_find_table(EgtDtzDir, stem, ".rtbz", path);
}

void register_stems() {
    char stem[16];
    const char* L = PieceLetters;
    for (u32 a = 1; a <= 5; ++a) {
        std::snprintf(stem, sizeof stem, "K%cvK", L[a]);
        register_table(stem);
    }
    for (u32 a = 1; a <= 5; ++a)
        for (u32 b = a; b <= 5; ++b) {
            std::snprintf(stem, sizeof stem, "K%cvK%c", L[a], L[b]);
            register_table(stem);
        }
    for (u32 a = 1; a <= 5; ++a)
        for (u32 b = a; b <= 5; ++b) {
            std::snprintf(stem, sizeof stem, "K%c%cvK", L[a], L[b]);
            register_table(stem);
        }
    for (u32 a = 1; a <= 5; ++a)
        for (u32 b = a; b <= 5; ++b)
            for (u32 c = 1; c <= 5; ++c) {
                std::snprintf(stem, sizeof stem, "K%c%cvK%c", L[a], L[b], L[c]);
                register_table(stem);
            }
    for (u32 a = 1; a <= 5; ++a)
        for (u32 b = a; b <= 5; ++b)
            for (u32 c = b; c <= 5; ++c) {
                std::snprintf(stem, sizeof stem, "K%c%c%cvK", L[a], L[b], L[c]);
                register_table(stem);
            }
}

// Copies a directory list into a field when it fits; false (field unchanged) when it does not.
bool set_dir(char* field, const char* text, size_t len) {
    if (len >= EGT_DIR_CAPACITY) return false;
    std::memcpy(field, text, len);
    field[len] = '\0';
    return true;
}

// Frees what the entries of an earlier registry mapped and decoded.
void release_entries() {
    for (u32 i = 0; i < PawnlessCount; ++i) {
        egt_free_wdl_decoders(&PawnlessEntries[i].head);
        file_unmap(PawnlessEntries[i].head.map);
    }
    for (u32 i = 0; i < PawnCount; ++i) {
        egt_free_wdl_decoders(&PawnEntries[i].head);
        file_unmap(PawnEntries[i].head.map);
    }
}

}  // namespace

u64 egt_stem_key(const char* stem, bool swapped) {
    u32 counts[16];
    count_stem(stem, counts);
    u32 first[7] = {}, second[7] = {};
    for (u32 k = 1; k <= 6; ++k) {
        first[k] = counts[k];
        second[k] = counts[k + 8];
    }
    return swapped ? key_of_counts(second, first) : key_of_counts(first, second);
}

u64 egt_material_key(const Position& pos, u32 colour) {
    u32 white[7] = {}, black[7] = {};
    for (u32 k = PAWN; k <= QUEEN; ++k) {
        white[k] = popcount(pos.pieces[k][colour]);
        black[k] = popcount(pos.pieces[k][other_colour(colour)]);
    }
    return key_of_counts(white, black);
}

void egt_material_name(const Position& pos, u32 mirror, char out[16]) {
    u32 n = 0;
    for (u32 pass = 0; pass < 2; ++pass) {
        const u32 c = pass == 0 ? mirror : other_colour(mirror);
        if (pass) out[n++] = 'v';
        out[n++] = 'K';
        // Queens, rooks, bishops, knights, then pawns; with five pieces no kind exceeds three.
        static constexpr u32 Order[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
        for (u32 t : Order) {
            u32 count = popcount(pos.pieces[t][c]);
            if (count > 3) count = 3;
            for (u32 i = 0; i < count; ++i) out[n++] = PieceLetters[6 - t];
        }
    }
    out[n] = '\0';
}

EgtHashSlot* egt_find(u64 key) {
    EgtHashSlot* bucket = EgtHash[key >> 54];
    for (u32 i = 0; i < HSHMAX; ++i)
        if (relaxed_load(bucket[i].key) == key && bucket[i].entry) return &bucket[i];
    return nullptr;
}

u32 egt_registry_generation() { return __atomic_load_n(&Generation, __ATOMIC_ACQUIRE); }

void egt_retire(const EgtEntryHead* entry) {
    for (auto& bucket : EgtHash)
        for (EgtHashSlot& slot : bucket)
            if (slot.entry == entry) relaxed_store(slot.key, u64(0));
}

namespace {

// Registers the 145 stems with the directories set: the count lines, the index tables.
int register_current_dirs() {
    // 1. The lock that serialises the opening of tables (created once, reused afterwards).
    if (!LockReady) {
        recursive_lock_init(egt_lock, EGT_LOCK_NAME);
        LockReady = true;
    }
    // 2. Empty registry; the DTZ cache starts over at its next lookup.
    release_entries();
    PawnlessCount = PawnCount = 0;
    std::memset(EgtHash, 0, sizeof EgtHash);
    __atomic_add_fetch(&Generation, 1u, __ATOMIC_RELEASE);
    // 4. The 145 stems (and the files of them that the directories hold).
    FilesFound = 0;
    register_stems();
    // 5. A complete set has KQPvKQ.
    char probe[EGT_PATH_CAPACITY];
    if (!egt_find_table(EgtWdlDir, "KQPvKQ", ".rtbw", probe)) PawnlessCount = PawnCount = 0;
    const int found = int(PawnlessCount + PawnCount);
    // 6. The count lines: the signatures in use, and the files that were found.
    if (EgtAnnounce) {
        char line[128];
        std::snprintf(line, sizeof line, TEXT_EGT_FOUND, found);
        send("%s%s", EgtLinePrefix, line);
        if (FilesFound) {
            std::snprintf(line, sizeof line, found ? TEXT_EGT_FILES : TEXT_EGT_FILES_UNUSED,
                          int(FilesFound));
            send("%s%s", EgtLinePrefix, line);
        }
    }
    // 7. The index tables.
    egt_build_index_tables();
    return found;
}

}  // namespace

int egt_register_all(const char* path) {
    // 3. Directories: the path up to its line end, else the environment.
    size_t len = 0;
    while (path && path[len] && path[len] != '\n' && path[len] != '\r') ++len;
    if (len >= 2) {
        if (set_dir(EgtDtzDir, path, len)) set_dir(EgtWdlDir, path, len);
    } else {
        if (const char* z = environment_value(ENV_RTBZDIR)) set_dir(EgtDtzDir, z, std::strlen(z));
        if (const char* w = environment_value(ENV_RTBWDIR)) set_dir(EgtWdlDir, w, std::strlen(w));
    }
    return register_current_dirs();
}

int egt_register_path(const char* path, size_t len) {
    if (len >= EGT_DIR_CAPACITY) return egt_table_count;  // longer than any path the system takes
    set_dir(EgtDtzDir, path, len);
    set_dir(EgtWdlDir, path, len);
    const int found = register_current_dirs();
    egt_set_table_count(found);
    return found;
}
