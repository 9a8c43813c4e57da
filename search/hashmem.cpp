// Hash memory allocation.
#include "search/hashmem.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "board/makemove.h"
#include "eval/eval.h"
#include "platform/build_options.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/tt.h"

namespace {

u32 AllocatedHashExponent = 0;
bool HashInLargePages = false;
constexpr size_t PAWN_BYTES = PAWN_HASH_ENTRIES * 8;
constexpr size_t EVAL_BYTES = EVAL_CACHE_ENTRIES * 8;
constexpr size_t SLIDER_BYTES = 2u << 20;
constexpr size_t FIXED_BYTES = PAWN_BYTES + EVAL_BYTES + MATERIAL_TABLE_BYTES + SLIDER_BYTES;

struct Blocks {
    void* large;  // one large-page block, or null
    size_t large_size;
    void* part[5];  // pawn hash, TT, eval cache, material table, slider area
    size_t size[5];
};
Blocks Current = {};

void release(Blocks& b) {
    if (b.large) {
        large_page_free(b.large, b.large_size);
    } else {
        for (int i = 0; i < 5; ++i) block_free(b.part[i], b.size[i]);
    }
    b = {};
}

bool allocate_ordinary(Blocks& b, size_t tt_bytes) {
    const size_t sizes[5] = {PAWN_BYTES, tt_bytes, EVAL_BYTES, MATERIAL_TABLE_BYTES, SLIDER_BYTES};
    for (int i = 0; i < 5; ++i) {
        b.size[i] = sizes[i];
        b.part[i] = block_alloc(sizes[i]);
        if (!b.part[i]) {
            release(b);
            return false;
        }
    }
    return true;
}

// One attempt at 2^k entries; large pages first when built with them.
bool allocate_blocks(Blocks& b, u32 k) {
    b = {};
    // A table the address space cannot hold (a 32-bit one, as in WebAssembly) is refused as
    // memory that cannot be had.
    if (k + 3 >= 8 * sizeof(size_t)) return false;
    const size_t tt_bytes = (size_t(1) << k) * 8;
    if constexpr (LARGE_PAGES) {
        const size_t page = large_page_minimum();
        if (page == 0) {
            log_write("%s", LOG_LARGE_NOT_SUPPORTED);
        } else {
            log_write(LOG_LARGE_SUPPORTED "" LOG_LARGE_MINIMUM, int(page));
            const size_t size = (tt_bytes + FIXED_BYTES + page - 1) / page * page;
            log_write(LOG_ALLOCATING, unsigned(size >> 20));
            int error = 0;
            if (void* p = large_page_alloc(size, &error)) {
                char* c = static_cast<char*>(p);
                b.large = p;
                b.large_size = size;
                b.part[0] = c;
                b.part[1] = c + PAWN_BYTES;
                b.part[2] = c + PAWN_BYTES + tt_bytes;
                b.part[3] = c + PAWN_BYTES + tt_bytes + EVAL_BYTES;
                b.part[4] = c + PAWN_BYTES + tt_bytes + EVAL_BYTES + MATERIAL_TABLE_BYTES;
                log_write("%s", LOG_LARGE_OK);
                return true;
            }
            log_write(LOG_ALLOC_FAILED, error, system_error_text(error));
        }
    }
    return allocate_ordinary(b, tt_bytes);
}

void install(const Blocks& b, u32 k) {
    set_eval_storage(static_cast<u64*>(b.part[2]), static_cast<u64*>(b.part[0]),
                     static_cast<i8*>(b.part[3]));
    tt_install(static_cast<TTEntry*>(b.part[1]), k);
    prefetch_set_eval_cache(static_cast<const char*>(b.part[2]));
}
}  // namespace

u32 hash_exponent_for_megabytes(u64 m) {
    if (m > (u64(1) << 40)) m = u64(1) << 40;  // keeps the shift below in 64 bits
    const u64 units = ((m + m / 8) << 20) / 8;
    const u32 b = 63 - u32(__builtin_clzll(units));
    return b > MAX_HASH_EXPONENT ? MAX_HASH_EXPONENT : b;
}

void rebuild_slider_tables() {
    if (Current.part[4]) init_magics(static_cast<Bitboard*>(Current.part[4]));
}

// The slider attack tables live in the block this replaces. No reader can use them meanwhile:
// the searching threads read them, and the front end stops and waits for any search before a
// resize ("memory" ends the search first, slaves sleep between searches), while the command
// loop itself, which resizes, reads them only between commands.
u32 hash_exponent() { return AllocatedHashExponent; }
bool hash_in_large_pages() { return HashInLargePages; }

u32 allocate_hash(u32 requested) {
    if (AllocatedHashExponent == 0) init_keys();
    if (requested > MAX_HASH_EXPONENT) requested = MAX_HASH_EXPONENT;
    if (requested < MIN_HASH_EXPONENT) requested = MIN_HASH_EXPONENT;
    if (requested == AllocatedHashExponent) return AllocatedHashExponent;
    // Try the requested size, then smaller ones down to the size already in use.
    Blocks b = {};
    u32 k = requested;
    bool ok = false;
    for (; k >= MIN_HASH_EXPONENT && k != AllocatedHashExponent; --k)
        if ((ok = allocate_blocks(b, k))) break;
    if (ok) {
        const bool first = AllocatedHashExponent == 0;
        tt_prepare_cancel();  // the old table's preparation ends before its memory goes
        release(Current);
        Current = b;
        HashInLargePages = b.large != nullptr;
        install(Current, k);
        // Fresh anonymous mappings are zero-filled: the tables start cleared without touching
        // every page (which for a big table would take seconds).
        init_magics(static_cast<Bitboard*>(Current.part[4]));
        if (!first) build_material_table();
        AllocatedHashExponent = k;
    }
    return AllocatedHashExponent;
}
