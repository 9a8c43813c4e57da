// Transposition table. Entries are read and written as whole aligned 64-bit words, so a reader
// sees an old or a new entry, never a mix; the check bits decide whether it belongs to the key.
#include "search/tt.h"
#include <cstring>
#include "board/makemove.h"
#include "platform/cpu.h"
#include "platform/platform.h"

TranspositionTable TT = {nullptr, 0, 0, 0};

static inline TTEntry load(const TTEntry* e) { return __atomic_load_n(e, __ATOMIC_RELAXED); }
static inline void store(TTEntry* e, TTEntry v) { __atomic_store_n(e, v, __ATOMIC_RELAXED); }
static inline u64 cluster_mask() { return relaxed_load(TT.cluster_mask); }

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
// Every thread writes the log: it fills whole lines of its own.
alignas(CACHE_LINE_BYTES) u32 DirtyClusters[DIRTY_CAPACITY];
static_assert(sizeof DirtyClusters % CACHE_LINE_BYTES == 0);
struct alignas(CACHE_LINE_BYTES) DirtyLog {
    u32 count;  // slots reserved; may run past the capacity: then the log is incomplete
    u32 epoch;  // changes at every clear, so that runs reserved before it are given up
};
DirtyLog Dirty = {0, 1};

inline void mark_dirty(TTLog& run, u64 cluster) {
    const u32 epoch = relaxed_load(Dirty.epoch);
    if (run.next == run.end || run.epoch != epoch) {
        run.next = __atomic_fetch_add(&Dirty.count, DIRTY_RUN, __ATOMIC_RELAXED);
        run.end = run.next + DIRTY_RUN;
        run.epoch = epoch;
    }
    const u32 at = run.next++;
    if (at < DIRTY_CAPACITY) relaxed_store(DirtyClusters[at], u32(cluster));
}

void start_new_log() {
    relaxed_store(Dirty.count, 0u);
    relaxed_store(Dirty.epoch, relaxed_load(Dirty.epoch) + 1);
}

// ---- Preparation in the background ----
// The thread zeroes clusters from the end of the part in use upwards and, each time the zeroed
// clusters reach the next power of two, lets the searches use them. Searches touch only clusters
// below the mask they read, the thread only clusters at or above it: the two never meet. Its
// stores are atomic like the searches', and every step of a job is taken under PrepareLock by
// whichever thread starts, waits for or cancels it.
constexpr u64 PREPARE_STEP_CLUSTERS = u64(1) << 16;  // 2 MiB between looks at the cancel flag
ExclusiveLock PrepareLock;
bool PrepareLockReady = false;
ThreadHandle PrepareThread = {0, false};
bool Preparing = false;  // a thread exists that has not been waited for
u32 PrepareCancel = 0;   // written by the owner, read by the thread

void prepare_lock() {
    if (!PrepareLockReady) {
        lock_init(PrepareLock);
        PrepareLockReady = true;
    }
    lock_acquire(PrepareLock);
}

void set_mask(u64 mask) {
    relaxed_store(TT.cluster_mask, mask);
    prefetch_set_tt_mask(mask);
}

void zero_clusters(u64 from, u64 to) {
    for (u64 i = from * 4; i < to * 4; ++i) store(&TT.entries[i], 0);
}

void* prepare_thread(void*) {
    const u64 total = TT.full_mask + 1;
    u64 done = cluster_mask() + 1;
    while (done < total && !__atomic_load_n(&PrepareCancel, __ATOMIC_RELAXED)) {
        const u64 end = done + PREPARE_STEP_CLUSTERS < total ? done + PREPARE_STEP_CLUSTERS : total;
        zero_clusters(done, end);
        done = end;
        if ((done & (done - 1)) == 0) set_mask(done - 1);  // a power of two: use it all
    }
    return nullptr;
}

// Waits for a running preparation (cancelled first when asked); under PrepareLock.
void join_preparation(bool cancel) {
    if (!Preparing) return;
    if (cancel) __atomic_store_n(&PrepareCancel, 1u, __ATOMIC_RELAXED);
    thread_wait(PrepareThread, 0);
    Preparing = false;
}

void start_preparation() {
    if (Preparing || !TT.entries || cluster_mask() == TT.full_mask) return;
    __atomic_store_n(&PrepareCancel, 0u, __ATOMIC_RELAXED);
    Preparing = thread_start(PrepareThread, prepare_thread, nullptr);
    if (!Preparing) prepare_thread(nullptr);  // no thread to be had: prepare it here
}

// The part in use shrinks to the first part, zeroed now; the rest waits for tt_prepare.
void restart_preparation() {
    join_preparation(true);
    const u64 first =
        TT.full_mask + 1 < TT_FIRST_PART_CLUSTERS ? TT.full_mask + 1 : TT_FIRST_PART_CLUSTERS;
    set_mask(first - 1);
    zero_clusters(0, first);
    start_new_log();
}
}  // namespace

u32 tt_probe_key(TTLog& log, u64 key, i32 depth, TTResult& r, i32 ply) {
    r.lower = MIN_SCORE;
    r.upper = MAX_SCORE;
    const u64 index = key & cluster_mask();
    TTEntry* cluster = TT.entries + index * 4;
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
            if (!e) mark_dirty(log, index);
            store(&cluster[i], (e & ~(u64(3) << 62)) | (u64(TT.generation) << 62));
        }
        if (i32(r.depth) < depth) return 1;
        i32 s = tt_score(e);
        if (s >= MATE_LIKE_SCORE)
            s -= ply;
        else if (s <= -MATE_LIKE_SCORE)
            s += ply;
        switch (tt_bound(e)) {
        case BOUND_EXACT: r.lower = r.upper = s; break;
        case BOUND_LOWER: r.lower = s; break;
        default: r.upper = s; break;
        }
        return 1;
    }
    return 0;
}

void tt_store_key(TTLog& log, u64 key, i32 alpha, i32 beta, i32 score, Move move, i32 depth,
                  i32 ply) {
    if (score >= MATE_LIKE_SCORE)
        score += ply;
    else if (score <= -MATE_LIKE_SCORE)
        score -= ply;
    const u32 bound = score >= beta ? BOUND_LOWER : score > alpha ? BOUND_EXACT : BOUND_UPPER;
    const u32 d = depth < 0 ? 0 : depth > TT_MAX_DEPTH ? TT_MAX_DEPTH : u32(depth);
    const u64 index = key & cluster_mask();
    TTEntry* cluster = TT.entries + index * 4;
    const u64 check = tt_check_bits(key);
    TTEntry* victim = nullptr;
    TTEntry victim_entry = 0;
    i32 worst = 1 << 30;
    for (u32 i = 0; i < 4; ++i) {
        const TTEntry e = load(&cluster[i]);
        if ((e & 0x3FFFFFF) == check) {
            if (!e) mark_dirty(log, index);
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
    if (!victim_entry) mark_dirty(log, index);
    store(victim, tt_pack(check, d, score, move, bound, TT.generation));
}

u32 tt_probe(i32 depth, SearchState& state, TTResult& result, i32 ply) {
    return tt_probe_key(state.tt_log, state.pos.key, depth, result, ply);
}

void tt_store(i32 alpha, i32 beta, i32 score, const Move* move, i32 depth, SearchState& state,
              i32 ply) {
    tt_store_key(state.tt_log, state.pos.key, alpha, beta, score, move ? *move : NO_MOVE, depth,
                 ply);
}

void tt_clear() {
    if (!TT.entries) return;
    prepare_lock();
    const u32 count = relaxed_load(Dirty.count);
    if (count > DIRTY_CAPACITY) {
        restart_preparation();
        start_preparation();
    } else {
        // Logged clusters lie in the part that was in use when they were written, which is inside
        // the part in use now (it only grows until the next restart, which empties the log).
        const u64 mask = cluster_mask();
        for (u32 i = 0; i < count; ++i)
            zero_clusters(DirtyClusters[i] & mask, (DirtyClusters[i] & mask) + 1);
        start_new_log();
    }
    lock_release(PrepareLock);
}

void tt_install(TTEntry* entries, u32 k) {
    prepare_lock();
    join_preparation(true);
    TT.entries = entries;
    TT.full_mask = (u64(1) << (k - 2)) - 1;
    prefetch_set_tt(reinterpret_cast<const char*>(entries));
    restart_preparation();
    lock_release(PrepareLock);
}

void tt_prepare() {
    prepare_lock();
    start_preparation();
    lock_release(PrepareLock);
}

void tt_prepare_wait() {
    prepare_lock();
    start_preparation();
    join_preparation(false);
    lock_release(PrepareLock);
}

void tt_prepare_cancel() {
    prepare_lock();
    join_preparation(true);
    lock_release(PrepareLock);
}

bool tt_prepared() { return TT.entries && cluster_mask() == TT.full_mask; }

void tt_new_generation() { TT.generation = (TT.generation + 1) & 3; }

void tt_reset_generation() { TT.generation = 0; }

u32 tt_hashfull() {
    // The first thousand entries stand for the table (keys spread evenly over its clusters).
    const u64 entries = (cluster_mask() + 1) * 4;
    const u64 sample = entries < 1000 ? entries : 1000;
    u32 used = 0;
    for (u64 i = 0; i < sample; ++i) {
        const TTEntry e = load(&TT.entries[i]);
        if (e && tt_generation(e) == TT.generation) ++used;
    }
    return u32(used * 1000 / sample);
}
