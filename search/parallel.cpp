// Parallel search: a pool of slave threads that join split points, where a node shares its
// remaining moves (young brothers wait). One exclusive lock, the split lock, orders the masks,
// the slave counts, split-point creation and release, and every sleep and wake-up; each split
// point's spin lock orders its move hand-out and the publication of results.
#include "search/parallel.h"
#include <cstdlib>
#include <cstring>
#include "board/bitops.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace {

// Slave status words.
constexpr i32 SLAVE_IDLE = 1;  // idle, or looking for work
constexpr i32 SLAVE_WORKING = 2;

// The status word changes at every join and leave: one slave's record per cache line.
struct alignas(CACHE_LINE_BYTES) Slave {
    i32 status;
    ThreadHandle handle;
    SearchState* state;
};

u32 ThreadCount = 1;  // from the last "cores": at most this many threads are busy at once

// The lock, its conditions and the two masks change at every split point, join and leave, while
// every thread reads the masks and the read-mostly values around them (the thread count, the
// magic tables the linker placed beside them) at nearly every node: each has a line of its own.
alignas(CACHE_LINE_BYTES) ExclusiveLock SplitLock;
alignas(CACHE_LINE_BYTES) Condition WorkAvailable;  // idle slaves sleep here
alignas(CACHE_LINE_BYTES) Condition SlavesDone;     // a master whose slaves still work sleeps here
static_assert(sizeof(ExclusiveLock) == CACHE_LINE_BYTES && sizeof(Condition) == CACHE_LINE_BYTES);
struct alignas(CACHE_LINE_BYTES) Mask {
    u64 bits;
};
Mask SplitMask = {0};  // slots in use; written under the split lock
Mask BusyMask = {1};   // threads working, bit 0 the master; written under the split lock
SplitPoint* SplitPoints = nullptr;
i32 QuitFlag = 0;  // under the split lock

Slave Pool[MAX_SLAVES + 1];  // entries 1..PoolSize
u32 PoolSize = 0;
u32 RunningSlaves = 0;          // incremented by each slave as it starts
SearchState* Master = nullptr;  // the registered master record

SearchState* state_of_thread(u32 t) { return t == 0 ? relaxed_load(Master) : Pool[t].state; }

// The split point's spin lock: 1 free, 0 or less taken. The taker is the thread that turns it
// from 1 to 0; the others spin with a pause until it is positive again and retry.
void move_lock_acquire(SplitPoint& sp) {
    for (;;) {
        if (__atomic_sub_fetch(&sp.move_lock, 1, __ATOMIC_ACQUIRE) == 0) return;
        while (__atomic_load_n(&sp.move_lock, __ATOMIC_RELAXED) <= 0) cpu_pause();
    }
}
void move_lock_release(SplitPoint& sp) { __atomic_store_n(&sp.move_lock, 1, __ATOMIC_RELEASE); }

// Asks a thread to abandon its split point; a stop of the whole search stays.
void abandon(SearchState* s) {
    if (!s) return;
    i32 expected = STOP_NONE;
    __atomic_compare_exchange_n(&s->stop, &expected, STOP_SPLIT_POINT, false, __ATOMIC_RELAXED,
                                __ATOMIC_RELAXED);
}

// Abandons every thread working on the split point except `self`.
void abandon_workers(const SplitPoint& sp, u32 self) {
    for (u64 w = relaxed_load(sp.worker_mask) & ~bit(self); w;)
        abandon(state_of_thread(pop_lsb(w)));
}

// Whether a split point above this one (from the innermost outwards) was cut off, so that the
// thread must keep abandoning its work.
bool cutoff_above(const SplitPoint* sp) {
    for (; sp; sp = sp->parent)
        if (relaxed_load(sp->cutoff)) return true;
    return false;
}

// The split rules were made for up to four threads. With more, they idle threads (measured with
// scripts/time_to_depth.py): the work test saw only the first slots, and too few nodes could
// split. From MANY_THREADS threads on, the work test looks at every open split point, nodes
// split from SPLIT_DEPTH_MANY plies of depth on (SPLIT_DEPTH below that), and the root once its
// ROOT_SPLIT_AFTER_MANY first moves have been searched (ROOT_SPLIT_AFTER below that).
constexpr u32 MANY_THREADS = 5;
constexpr u32 WORK_TEST_SLOTS = 5;
constexpr i32 SPLIT_DEPTH = 8, SPLIT_DEPTH_MANY = 5;
constexpr u32 ROOT_SPLIT_AFTER = 6, ROOT_SPLIT_AFTER_MANY = 2;

// Work exists when a split point is open, the slave was not just stopped, the split points the
// work test looks at still have moves to hand out, and fewer than ThreadCount threads are busy.
bool work_available(bool last_stopped) {
    if (!SplitMask.bits || last_stopped) return false;
    i32 remaining = 0;
    if (ThreadCount >= MANY_THREADS)
        for (u64 m = SplitMask.bits; m;)
            remaining += relaxed_load(SplitPoints[pop_lsb(m)].remaining);
    else
        for (u32 s = 0; s < WORK_TEST_SLOTS; ++s)
            remaining += relaxed_load(SplitPoints[s].remaining);
    return remaining != 0 && popcount(BusyMask.bits) < ThreadCount;
}

// The open split point that best deserves a slave: one that already has slaves, deep, near the
// root, not in check, with moves left and its first moves already searched.
SplitPoint* pick_split_point() {
    SplitPoint* pick = nullptr;
    i32 best = 0;
    for (u64 m = SplitMask.bits; m;) {
        SplitPoint& sp = SplitPoints[pop_lsb(m)];
        const i32 remaining = relaxed_load(sp.remaining);
        if (remaining <= 0) continue;
        const i32 slaves = sp.slaves;
        i32 score = 100 * ((slaves < 1 ? slaves : 1) * 10000 - slaves) + 4 * sp.depth - 2 * sp.ply -
                    (sp.in_check ? 8 : 0) + (remaining > 10 ? 1 : 0) + (remaining > 5 ? 1 : 0);
        const u32 first = sp.node_type == NODE_PV ? 1 : 0;
        if (relaxed_load(sp.move_state[first]) == MOVE_SEARCHED) {
            score += 15;
            if (relaxed_load(sp.move_state[first + 1]) == MOVE_SEARCHED) {
                score += 10;
                if (relaxed_load(sp.move_state[first + 2]) == MOVE_SEARCHED) score += 8;
            }
        }
        if (!pick || score > best) {
            pick = &sp;
            best = score;
        }
    }
    return pick;
}

void* slave_main(void* arg) {
    const u32 k = u32(reinterpret_cast<uintptr_t>(arg));
    log_write(LOG_SLAVE_STARTED, k);
    __atomic_add_fetch(&RunningSlaves, 1u, __ATOMIC_RELAXED);
    Slave& me = Pool[k];
    SearchState& st = *me.state;
    relaxed_store(me.status, SLAVE_IDLE);
    lock_acquire(SplitLock);
    bool last_stopped = false;
    for (;;) {
        // The split lock is held here.
        if (!work_available(last_stopped)) {
            if (QuitFlag) break;
            condition_sleep(WorkAvailable, SplitLock);
            last_stopped = false;
            continue;
        }
        if (QuitFlag) break;
        relaxed_store(me.status, SLAVE_WORKING);
        SplitPoint* sp = pick_split_point();
        if (!sp) {
            last_stopped = true;
            continue;
        }
        // Join: counted and marked busy under the split lock, then the copy without it.
        relaxed_store(sp->slaves, sp->slaves + 1);
        relaxed_store(sp->worker_mask, sp->worker_mask | bit(k));
        relaxed_store(BusyMask.bits, BusyMask.bits | bit(k));
        lock_release(SplitLock);
        st.pos = sp->pos;
        std::memcpy(st.key_history, sp->key_history, sizeof st.key_history);
        std::memcpy(st.ply, sp->ply_records, sizeof sp->ply_records);
        st.thread_index = i32(k);
        // A stop of the whole search sent while the slave joined must not be lost: the stopper
        // writes the master's field before the slaves', so reading it after clearing our own
        // sees it whenever our clearing came after the stopper's write to us.
        __atomic_store_n(&st.stop, STOP_NONE, __ATOMIC_SEQ_CST);
        const SearchState* master = relaxed_load(Master);
        if (master && __atomic_load_n(&master->stop, __ATOMIC_SEQ_CST) == STOP_SEARCH)
            stop_store(st, STOP_SEARCH);
        search_split_point(st, *sp);
        // It returns with the split lock held (the slave's finishing took it).
        relaxed_store(me.status, SLAVE_IDLE);
        if (stop_load(st) == STOP_SEARCH) last_stopped = true;
    }
    lock_release(SplitLock);
    condition_wake_all(WorkAvailable);
    return nullptr;
}

}  // namespace

void init_split_lock() {
    lock_init(SplitLock);
    condition_init(WorkAvailable);
    condition_init(SlavesDone);
}

void init_split_points() {
    // One block of records, zeroed, with every move lock free.
    SplitPoints = static_cast<SplitPoint*>(std::calloc(SPLIT_POINTS, sizeof(SplitPoint)));
    for (u32 s = 0; s < SPLIT_POINTS; ++s) SplitPoints[s].move_lock = 1;
}

u32 thread_count() { return ThreadCount; }

u32 thread_limit(u32 threads, u32 processors) {
    if (threads < MANY_THREADS || processors >= threads) return threads;
    return processors < 1 ? 1 : processors;
}

u32 running_slaves() { return __atomic_load_n(&RunningSlaves, __ATOMIC_RELAXED); }

void set_slaves(u32 h) {
    u32 n = h + 1;
    if (n > MAX_SLAVES) n = MAX_SLAVES;
    n = thread_limit(n, processor_count());
    if (n == running_slaves()) return;
    if (n == 1 && running_slaves() == 0) return;
    if (PoolSize) {
        lock_acquire(SplitLock);
        QuitFlag = 1;
        condition_wake_all(WorkAvailable);
        lock_release(SplitLock);
        for (u32 k = 1; k <= PoolSize; ++k) thread_wait(Pool[k].handle, 0);
        for (u32 k = 1; k <= PoolSize; ++k) std::free(Pool[k].state);
        PoolSize = 0;
        RunningSlaves = 0;
        QuitFlag = 0;
    }
    ThreadCount = n;
    for (u32 k = 1; k <= n; ++k) {
        Pool[k] = Slave{};
        Pool[k].state = static_cast<SearchState*>(std::calloc(1, sizeof(SearchState)));
        Pool[k].state->thread_index = i32(k);
        Pool[k].state->check_depth = 3;  // as at the start of every search
    }
    PoolSize = n;
    for (u32 k = 1; k <= n; ++k)
        thread_start(Pool[k].handle, slave_main, reinterpret_cast<void*>(uintptr_t(k)));
    sleep_ms(100);
}

void register_master(SearchState* master) {
    master->thread_index = 0;
    relaxed_store(Master, master);
}

void stop_all_threads() {
    if (SearchState* m = relaxed_load(Master))
        __atomic_store_n(&m->stop, STOP_SEARCH, __ATOMIC_SEQ_CST);
    for (u32 k = 1; k <= PoolSize; ++k)
        __atomic_store_n(&Pool[k].state->stop, STOP_SEARCH, __ATOMIC_SEQ_CST);
}

u64 total_nodes() {
    u64 n = 0;
    if (const SearchState* m = relaxed_load(Master)) n += relaxed_load(m->nodes);
    for (u32 k = 1; k <= PoolSize; ++k) n += relaxed_load(Pool[k].state->nodes);
    return n;
}

u64 total_tb_hits() {
    u64 n = 0;
    if (const SearchState* m = relaxed_load(Master)) n += relaxed_load(m->tb_hits);
    for (u32 k = 1; k <= PoolSize; ++k) n += relaxed_load(Pool[k].state->tb_hits);
    return n;
}

i32 max_seldepth() {
    i32 d = 0;
    if (const SearchState* m = relaxed_load(Master)) d = relaxed_load(m->seldepth);
    for (u32 k = 1; k <= PoolSize; ++k) {
        const i32 s = relaxed_load(Pool[k].state->seldepth);
        if (s > d) d = s;
    }
    return d;
}

void reset_thread_counters() {
    if (SearchState* m = relaxed_load(Master)) {
        relaxed_store(m->nodes, u64(0));
        relaxed_store(m->tb_hits, u64(0));
        relaxed_store(m->seldepth, 0);
    }
    for (u32 k = 1; k <= PoolSize; ++k) {
        relaxed_store(Pool[k].state->nodes, u64(0));
        relaxed_store(Pool[k].state->tb_hits, u64(0));
        relaxed_store(Pool[k].state->seldepth, 0);
    }
}

void slave_status(u32& busy, u32& total, u32 status[5]) {
    busy = popcount(relaxed_load(BusyMask.bits) & ~u64(1));
    total = PoolSize;
    for (u32 k = 0; k < 5; ++k)
        status[k] = k + 1 <= PoolSize ? u32(relaxed_load(Pool[k + 1].status)) : 0;
}

namespace {

ThreadHandle ProfileThread;
i32 Profiling = 0;               // the sampler runs while it is 1
BusyProfile* Profile = nullptr;  // written by the sampler only, until it has ended

void* busy_sampler(void*) {
    BusyProfile& p = *Profile;
    while (__atomic_load_n(&Profiling, __ATOMIC_ACQUIRE)) {
        sleep_ms(1);
        const u32 busy = popcount(relaxed_load(BusyMask.bits));
        ++p.samples;
        ++p.at[busy < ThreadCount ? busy : ThreadCount];
        if (!relaxed_load(SplitMask.bits)) ++p.no_split;
    }
    return nullptr;
}

}  // namespace

void busy_profile_start(BusyProfile& into) {
    Profile = &into;
    __atomic_store_n(&Profiling, 1, __ATOMIC_RELEASE);
    if (!thread_start(ProfileThread, busy_sampler, nullptr))
        __atomic_store_n(&Profiling, 0, __ATOMIC_RELEASE);
}

void busy_profile_stop() {
    if (__atomic_exchange_n(&Profiling, 0, __ATOMIC_ACQ_REL)) thread_wait(ProfileThread, 0);
}

bool split_shape_allowed(const NodeState& ns, u32 threads) {
    if (threads <= 1 || ns.ply >= 16) return false;
    const u32 i = ns.next;
    if (ns.count - i <= 2) return false;
    const bool many = threads >= MANY_THREADS;
    switch (ns.node_type) {
    case NODE_PV:
        if (ns.ply == 0 ? i < (many ? ROOT_SPLIT_AFTER_MANY : ROOT_SPLIT_AFTER) : i == 0)
            return false;
        break;
    case NODE_ALL: break;
    default: return false;
    }
    return ns.depth >= (many ? SPLIT_DEPTH_MANY : SPLIT_DEPTH);
}

bool split_count_allowed(i32 depth, u32 threads, u32 open) {
    return open < SPLIT_POINTS && (depth >= 10 || open < threads + 5);
}

bool split_allowed(const NodeState& ns) {
    // The split mask changes with every split point: read only where the node may split.
    return split_shape_allowed(ns, ThreadCount) &&
           split_count_allowed(ns.depth, ThreadCount, popcount(relaxed_load(SplitMask.bits)));
}

SplitPoint* split_create(SearchState& st, NodeState& ns) {
    const u32 i = ns.next;
    lock_acquire(SplitLock);
    const u64 free_slots = ~SplitMask.bits & ((u64(1) << SPLIT_POINTS) - 1);
    if (!free_slots) {
        lock_release(SplitLock);
        return nullptr;
    }
    const u32 slot = lsb(free_slots);
    SplitPoint& sp = SplitPoints[slot];
    sp.in_check = ns.in_check;
    sp.check_extension = ns.check_ext;
    sp.move_count = i32(ns.count);
    sp.exempt = ns.exempt;
    sp.threat = ns.threat;
    sp.pos = st.pos;
    std::memcpy(sp.key_history, st.key_history, sizeof sp.key_history);
    std::memcpy(sp.ply_records, st.ply, sizeof sp.ply_records);
    std::memcpy(sp.moves, ns.list, ns.count * sizeof(Move));
    for (u32 j = 0; j < ns.count; ++j)
        relaxed_store(sp.move_state[j], j < i ? MOVE_SEARCHED : MOVE_FREE);
    relaxed_store(sp.alpha, ns.alpha);
    sp.beta = ns.beta;
    sp.depth = ns.depth;
    sp.ply = ns.ply;
    sp.node_type = ns.node_type;
    split_publish_best(sp, st, ns);
    relaxed_store(sp.searched, i32(ns.searched));
    relaxed_store(sp.cutoff, 0);
    sp.parent = st.active_split;
    sp.master = st.thread_index;
    relaxed_store(sp.slaves, 0);
    sp.master_waiting = 0;
    relaxed_store(sp.worker_mask, bit(u32(st.thread_index)));
    // The master searches move i itself.
    relaxed_store(sp.move_state[i], MOVE_TAKEN);
    relaxed_store(sp.remaining, i32(ns.count - i - 1));
    relaxed_store(SplitMask.bits, SplitMask.bits | bit(slot));
    lock_release(SplitLock);
    st.active_split = &sp;
    if (popcount(relaxed_load(BusyMask.bits)) < ThreadCount) condition_wake_all(WorkAvailable);
    return &sp;
}

bool split_take_move(SplitPoint& sp, NodeState& ns, u32& index) {
    move_lock_acquire(sp);
    if (!sp.searched && ns.searched) relaxed_store(sp.searched, 1);
    if (sp.remaining == 0 || sp.alpha >= sp.beta) {
        move_lock_release(sp);
        return false;
    }
    u32 j = 0;
    while (sp.move_state[j] != MOVE_FREE) ++j;
    relaxed_store(sp.move_state[j], MOVE_TAKEN);
    relaxed_store(sp.remaining, sp.remaining - 1);
    if (sp.alpha > ns.alpha) ns.alpha = sp.alpha;
    if (sp.searched) ns.searched = true;
    move_lock_release(sp);
    index = j;
    return true;
}

void split_after_move(SearchState& st, SplitPoint& sp, NodeState& ns, u32 index, bool slave) {
    move_lock_acquire(sp);
    relaxed_store(sp.move_state[index], MOVE_SEARCHED);
    // Every participant's best counts, below alpha too: the node's score is the best of all its
    // moves, and where they all fail low that score is the upper bound the table keeps. (A bound
    // from the master's moves alone would be lower than the node's value.)
    if (slave && ns.best > sp.best) split_publish_best(sp, st, ns);
    if (ns.alpha > sp.alpha) {
        relaxed_store(sp.searched, 1);
        relaxed_store(sp.alpha, ns.alpha);
        if (relaxed_load(sp.slaves) > 0 && sp.alpha >= sp.beta) {
            // A fail high: every participant abandons the split point at once.
            relaxed_store(sp.remaining, 0);
            relaxed_store(sp.cutoff, 1);
            abandon(&st);
            abandon_workers(sp, u32(st.thread_index));
        }
    }
    move_lock_release(sp);
}

void split_lock_moves(SplitPoint& sp) { move_lock_acquire(sp); }
void split_unlock_moves(SplitPoint& sp) { move_lock_release(sp); }

void split_publish_best(SplitPoint& sp, const SearchState& st, const NodeState& ns) {
    sp.best = ns.best;
    sp.best_move = ns.best_move;
    sp.best_promotion = ns.best_promotion;
    sp.best_reply = st.root_reply;
    const u32 ply = u32(ns.ply);
    const u32 len = st.pv_len[ply] > ply ? st.pv_len[ply] - ply : 0;
    std::memcpy(sp.pv, &st.pv[ply][ply], len * sizeof(Move));
    sp.pv_len = u8(len);
}

void split_finish_slave(SearchState& st, SplitPoint& sp, NodeState& ns) {
    lock_acquire(SplitLock);
    relaxed_store(sp.slaves, sp.slaves - 1);
    if (sp.slaves == 0 && sp.master_waiting) condition_wake_all(SlavesDone);
    const u64 me = bit(u32(st.thread_index));
    relaxed_store(sp.worker_mask, sp.worker_mask & ~me);
    relaxed_store(BusyMask.bits, BusyMask.bits & ~me);
    count_nodes(st, ns.nodes);
    ns.nodes = 0;
    st.active_split = nullptr;
    // The split lock stays held: slave_main continues with it.
}

void split_finish_master(SearchState& st, SplitPoint& sp, NodeState& ns) {
    // No move is handed out any more: the master leaves only when the moves are gone, the node
    // failed high or the search stops, and a slave that joined now would only delay it.
    move_lock_acquire(sp);
    relaxed_store(sp.remaining, 0);
    move_lock_release(sp);
    lock_acquire(SplitLock);
    const u64 me = bit(u32(st.thread_index));
    bool released = false;
    if (sp.slaves > 0) {
        if (stop_load(st) != STOP_NONE) {
            abandon_workers(sp, u32(st.thread_index));
        } else {
            // Another slave may use the core while this thread waits.
            relaxed_store(BusyMask.bits, BusyMask.bits & ~me);
            released = true;
            condition_wake_one(WorkAvailable);
        }
        while (sp.slaves > 0) {
            sp.master_waiting = 1;
            condition_sleep(SlavesDone, SplitLock);
        }
        sp.master_waiting = 0;
    }
    if (released) relaxed_store(BusyMask.bits, BusyMask.bits | me);
    relaxed_store(SplitMask.bits, SplitMask.bits & ~bit(u32(&sp - SplitPoints)));
    if (sp.searched) ns.searched = true;
    // At the root every participant published its improvements, the master's too: the split
    // point's best is the root's, and the one the last reported line shows.
    const bool root = ns.ply == 0;
    if (root ? is_move(sp.best_move) && sp.best >= ns.best : sp.best > ns.best) {
        ns.best = sp.best;
        ns.best_move = sp.best_move;
        ns.best_promotion = sp.best_promotion;
        const u32 ply = u32(ns.ply);
        if (ns.node_type == NODE_PV) {
            std::memcpy(&st.pv[ply][ply], sp.pv, sp.pv_len * sizeof(Move));
            st.pv_len[ply] = u8(ply + sp.pv_len);
        }
        if (root) {
            st.root_move = sp.best_move;
            st.root_reply = sp.best_reply;
            st.root_promotion = sp.best_promotion;
        }
    }
    // The record may be reused as soon as the lock is released.
    SplitPoint* const parent = sp.parent;
    lock_release(SplitLock);
    st.active_split = parent;
    // The abandon request of this split point ends here, unless one above is also cut off.
    if (stop_load(st) == STOP_SPLIT_POINT && !cutoff_above(parent)) {
        i32 expected = STOP_SPLIT_POINT;
        __atomic_compare_exchange_n(&st.stop, &expected, STOP_NONE, false, __ATOMIC_RELAXED,
                                    __ATOMIC_RELAXED);
    }
}
