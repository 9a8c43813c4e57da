// Transposition table. Entries are read and written as whole aligned 64-bit words, so a reader
// sees an old or a new entry, never a mix; the check bits decide whether it belongs to the key.
#include "search/tt.h"
#include <cstring>
#include "platform/cpu.h"

TranspositionTable TT = {nullptr, 0, 0, false};

static inline TTEntry load(const TTEntry* e) { return __atomic_load_n(e, __ATOMIC_RELAXED); }
static inline void store(TTEntry* e, TTEntry v) { __atomic_store_n(e, v, __ATOMIC_RELAXED); }

// Clusters whose entries were empty until written since the last clear. Clearing zeroes just
// these, so a fresh search (every bench position, every new game) does not rewrite the whole
// table; past the log's capacity the next clear zeroes everything.
// Each search thread reserves the log in runs of DIRTY_RUN slots, so the shared count is written
// once per run rather than at every new entry; it lives on a cache line of its own, away from
// the table pointer that every probe reads. Slots of a run left unused hold zero or a cluster of
// an earlier epoch: clearing such a cluster again is harmless.
namespace {
constexpr u32 DIRTY_CAPACITY = 1u << 20;
constexpr u32 DIRTY_RUN = 256;
u32 DirtyClusters[DIRTY_CAPACITY];
struct alignas(64) DirtyLog {
    u32 count;  // slots reserved; may run past the capacity: then the log is incomplete
    u32 epoch;  // changes at every clear, so that runs reserved before it are given up
    char pad[56];
};
DirtyLog Dirty = {0, 1, {}};
thread_local u32 RunNext = 0, RunEnd = 0, RunEpoch = 0;

inline void mark_dirty(u64 cluster) {
    const u32 epoch = relaxed_load(Dirty.epoch);
    if (RunNext == RunEnd || RunEpoch != epoch) {
        RunNext = __atomic_fetch_add(&Dirty.count, DIRTY_RUN, __ATOMIC_RELAXED);
        RunEnd = RunNext + DIRTY_RUN;
        RunEpoch = epoch;
    }
    const u32 at = RunNext++;
    if (at < DIRTY_CAPACITY) relaxed_store(DirtyClusters[at], u32(cluster));
}

void start_new_log() {
    relaxed_store(Dirty.count, 0u);
    relaxed_store(Dirty.epoch, relaxed_load(Dirty.epoch) + 1);
}
}  // namespace


u32 tt_probe_key(u64 key, i32 depth, TTResult& r, i32 ply) {
    r.lower = MIN_SCORE;
    r.upper = MAX_SCORE;
    TTEntry* cluster = TT.entries + (key & TT.cluster_mask) * 4;
    const u64 check = tt_check_bits(key);
    for (u32 i = 0; i < 4; ++i) {
        const TTEntry e = load(&cluster[i]);
        if ((e & 0x3FFFFFF) != check) continue;
        r.depth = u8(tt_depth(e));
        r.move = tt_move(e);
        r.lower = MIN_SCORE;
        r.upper = MAX_SCORE;
        // Found entries are renewed: only the top byte (to square and generation) changes;
        // an entry already of this generation is not written again.
        if (tt_generation(e) != TT.generation) {
            if (!e) mark_dirty(key & TT.cluster_mask);
            store(&cluster[i], (e & ~(u64(3) << 62)) | (u64(TT.generation) << 62));
        }
        if (i32(r.depth) < depth) return 1;
        i32 s = tt_score(e);
        if (s >= MATE_LIKE_SCORE) s -= ply;
        else if (s <= -MATE_LIKE_SCORE) s += ply;
        switch (tt_bound(e)) {
        case BOUND_EXACT: r.lower = r.upper = s; break;
        case BOUND_LOWER: r.lower = s; break;
        default: r.upper = s; break;
        }
        return 1;
    }
    return 0;
}

void tt_store_key(u64 key, i32 alpha, i32 beta, i32 score, Move move, i32 depth, i32 ply) {
    if (score >= MATE_LIKE_SCORE) score += ply;
    else if (score <= -MATE_LIKE_SCORE) score -= ply;
    const u32 bound = score >= beta ? BOUND_LOWER : score > alpha ? BOUND_EXACT : BOUND_UPPER;
    const u32 d = depth < 0 ? 0 : depth > TT_MAX_DEPTH ? TT_MAX_DEPTH : u32(depth);
    TTEntry* cluster = TT.entries + (key & TT.cluster_mask) * 4;
    const u64 check = tt_check_bits(key);
    TTEntry* victim = nullptr;
    TTEntry victim_entry = 0;
    i32 worst = 1 << 30;
    for (u32 i = 0; i < 4; ++i) {
        const TTEntry e = load(&cluster[i]);
        if ((e & 0x3FFFFFF) == check) {
            if (!e) mark_dirty(key & TT.cluster_mask);
            if (d < tt_depth(e)) {
                if (tt_generation(e) != TT.generation)
                    store(&cluster[i], (e & ~(u64(3) << 62)) | (u64(TT.generation) << 62));
            } else {
                const Move m = (move.from | move.to) ? move : tt_move(e);
                store(&cluster[i], tt_pack(check, d, score, m, bound, TT.generation));
            }
            return;
        }
        const i32 age = i32((TT.generation - tt_generation(e)) & 3);
        const i32 worth = i32(tt_depth(e)) - 256 * age;
        if (worth < worst) {
            worst = worth;
            victim = &cluster[i];
            victim_entry = e;
        }
    }
    if (!victim_entry) mark_dirty(key & TT.cluster_mask);
    store(victim, tt_pack(check, d, score, move, bound, TT.generation));
}

u32 tt_probe(i32 depth, const SearchState& state, TTResult& result, i32 ply) {
    return tt_probe_key(state.pos.key, depth, result, ply);
}

void tt_store(i32 alpha, i32 beta, i32 score, const Move* move, i32 depth, const SearchState& state,
              i32 ply) {
    tt_store_key(state.pos.key, alpha, beta, score, move ? *move : NO_MOVE, depth, ply);
}

void tt_clear() {
    if (!TT.entries) return;
    const u32 count = relaxed_load(Dirty.count);
    if (count > DIRTY_CAPACITY) {
        std::memset(TT.entries, 0, (TT.cluster_mask + 1) * 32);
    } else {
        // A slot may hold a cluster of a larger table from before a resize: masked, it stays
        // inside this one.
        for (u32 i = 0; i < count; ++i)
            std::memset(TT.entries + (DirtyClusters[i] & TT.cluster_mask) * 4, 0, 32);
    }
    start_new_log();
}

void tt_install(TTEntry* entries, u32 k) {
    TT.entries = entries;
    TT.cluster_mask = (u64(1) << (k - 2)) - 1;
    TT.resident = false;
    // A freshly allocated table is all zero: nothing written is remembered.
    start_new_log();
}

void tt_prefault() {
    if (!TT.entries) return;
    std::memset(static_cast<void*>(TT.entries), 0, (TT.cluster_mask + 1) * 32);
    TT.resident = true;
    start_new_log();
}

void tt_new_generation() { TT.generation = (TT.generation + 1) & 3; }

void tt_reset_generation() { TT.generation = 0; }

u32 tt_hashfull() {
    // The first thousand entries stand for the table (keys spread evenly over its clusters).
    const u64 entries = (TT.cluster_mask + 1) * 4;
    const u64 sample = entries < 1000 ? entries : 1000;
    u32 used = 0;
    for (u64 i = 0; i < sample; ++i) {
        const TTEntry e = load(&TT.entries[i]);
        if (e && tt_generation(e) == TT.generation) ++used;
    }
    return u32(used * 1000 / sample);
}
