// Searches on their own thread: start, stop, ponder hit, waiting, and the result held back
// until a stop or a ponder hit where the front end asks for it.
#include "search/service.h"
#include <cstring>
#include "eval/eval.h"
#include "eval/params.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/order.h"
#include "search/parallel.h"
#include "search/report.h"
#include "search/root.h"
#include "search/strength.h"
#include "search/think.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tablebase/egt.h"

namespace {

// The master record of the running search: the root and the game's repeated positions. It is
// static so that a stop can always be written into it.
SearchState Master;
SearchLimits Limits;
SearchReporter Reporter;
SearchResult Result;
ThreadHandle Thread = {0, false};
bool Running = false;    // a thread exists that has not been waited for
bool Finished = false;   // the thread has its result (written by it, read by the front end)
bool StopAsked = false;  // the front end has stopped the running search (its thread only)

// The settings the next search gets, and the changes that wait for the running search to end.
struct SettingsRecord {
    u32 multipv = 1;
    i32 skill_level = MAX_SKILL_LEVEL;
    bool limit_strength = false;
    i32 elo = DEFAULT_ELO;
    i32 move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
};
SettingsRecord Settings;
struct WaitingChange {
    bool waiting;
    i64 number;
    u32 size;
    alignas(8) char data[EGT_DIR_CAPACITY];
};
static_assert(sizeof(i16) * COEFFICIENT_COUNT <= EGT_DIR_CAPACITY, "a waiting vector fits");
WaitingChange Waiting[SEARCH_SETTING_COUNT];
bool HashShortfall = false;  // a waiting hash size was applied in part

// The result of a search that holds it back waits here for a stop or a ponder hit.
ExclusiveLock HoldLock;
Condition HoldCondition;
bool HoldReleased = false;

void release_hold() {
    lock_acquire(HoldLock);
    HoldReleased = true;
    condition_wake_all(HoldCondition);
    lock_release(HoldLock);
}

void* search_thread(void*) {
    Result = think(Master, Limits, &Reporter);
    if (Limits.hold_result) {
        lock_acquire(HoldLock);
        while (!HoldReleased) condition_sleep(HoldCondition, HoldLock);
        lock_release(HoldLock);
    }
    __atomic_store_n(&Finished, true, __ATOMIC_RELEASE);
    report_finished(Result);
    return nullptr;
}

// The game's repeated positions go into the master's key history from the game slot down,
// ended by a zero key.
void set_game_history(const SearchRequest& r) {
    u64 repeated[GAME_SLOT];
    const u32 n =
        repeated_positions(r.game_keys, r.game_key_count, r.root.halfmove, repeated, GAME_SLOT);
    for (u32 i = 0; i < n; ++i) Master.key_history[GAME_SLOT - i] = repeated[i];
    Master.key_history[GAME_SLOT - n] = 0;
    if (n) log_write(LOG_REPEATERS, n);
}

i64 clamped(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }

// A change with no search running.
SettingChange apply_setting(SearchSetting s, i64 n, const void* data, size_t size) {
    switch (s) {
    case SETTING_THREADS: set_slaves(u32(clamped(n, 1, MAX_SEARCH_THREADS)) - 1); break;
    case SETTING_HASH_MB: {
        const u32 k = hash_exponent_for_megabytes(u64(clamped(n, 1, i64(1) << 40)));
        // The hash block holds the slider tables too: no search may run while it is replaced.
        if (allocate_hash(k) != k) return SETTING_IN_PART;
        break;
    }
    case SETTING_TABLEBASE_PATH:
        // A search must not see a half-built registry: none runs here.
        egt_register_path(static_cast<const char*>(data), size);
        break;
    case SETTING_CLEAR_HASH:
        search_clear_tables();
        clock_new_game();
        tt_prepare();
        break;
    case SETTING_MULTIPV: Settings.multipv = u32(clamped(n, 1, MAX_MULTI_PV)); break;
    case SETTING_SKILL_LEVEL: Settings.skill_level = i32(clamped(n, 0, MAX_SKILL_LEVEL)); break;
    case SETTING_LIMIT_STRENGTH: Settings.limit_strength = n != 0; break;
    case SETTING_ELO: Settings.elo = i32(clamped(n, MIN_ELO, MAX_ELO)); break;
    case SETTING_MOVE_OVERHEAD:
        Settings.move_overhead_ms = i32(clamped(n, 0, MAX_MOVE_OVERHEAD_MS));
        break;
    case SETTING_COEFFICIENTS: {
        if (size != sizeof(i16) * COEFFICIENT_COUNT) break;
        static i16 deltas[COEFFICIENT_COUNT];
        std::memcpy(deltas, data, size);
        eval_use_coefficients(deltas);
        // Nothing the old vector scored may stay: the tables are emptied as for a new game.
        search_clear_tables();
        break;
    }
    case SEARCH_SETTING_COUNT: break;
    }
    return SETTING_APPLIED;
}

// The changes that waited, in the order of the settings (the threads before the table, the
// table before its clearing).
void apply_waiting() {
    for (u32 i = 0; i < SEARCH_SETTING_COUNT; ++i) {
        WaitingChange& w = Waiting[i];
        if (!w.waiting) continue;
        w.waiting = false;
        if (apply_setting(SearchSetting(i), w.number, w.data, w.size) == SETTING_IN_PART)
            HashShortfall = true;
    }
}

// Waits for the thread, repeating the stop request (and logging it) every 500 ms.
void join(bool stop) {
    if (!Running) return;
    if (stop) search_stop();
    while (!thread_wait(Thread, 500)) {
        if (stop) search_stop();
        log_write(LOG_CLOSING_BACKGROUND);
        if (stop && thread_count() > 1) {
            u32 busy, total, status[5];
            slave_status(busy, total, status);
            log_write(LOG_SLAVE_STATUS, busy, total, status[0], status[1], status[2], status[3]);
        }
    }
    Running = false;
    apply_waiting();
}

// The search is over: it has its result, or it was told to stop and nothing holds the result
// back, so that it ends within moments.
bool search_over() {
    if (!Running) return false;
    if (__atomic_load_n(&Finished, __ATOMIC_ACQUIRE)) return true;
    if (!StopAsked && __atomic_load_n(&Master.stop, __ATOMIC_SEQ_CST) != STOP_SEARCH) return false;
    lock_acquire(HoldLock);
    const bool released = HoldReleased || !Limits.hold_result;
    lock_release(HoldLock);
    return released;
}

}  // namespace

void search_init() {
    init_split_lock();
    init_split_points();
    lock_init(HoldLock);
    condition_init(HoldCondition);
}

bool search_evaluation_trace(const Position& pos, EvalTrace& trace) {
    if (Running) return false;
    Position root = pos;
    think_orient(root);
    eval_trace(root, trace);
    return true;
}

u32 search_fit_limits(SearchLimits& lim, AskedLimit depth, AskedLimit nodes, AskedLimit mate) {
    const auto below_one = [](AskedLimit a) { return a.given && a.value < 1; };
    const auto beyond = [](AskedLimit a) { return a.given && a.value > MAX_DEPTH; };
    const auto plies = [](AskedLimit a) {
        return a.given && a.value > 0 ? i32(a.value < MAX_DEPTH ? a.value : MAX_DEPTH) : 0;
    };
    u32 changed = 0;
    if (below_one(depth) || beyond(depth)) changed |= 1u << LIMIT_DEPTH;
    if (below_one(nodes)) changed |= 1u << LIMIT_NODES;
    if (below_one(mate) || beyond(mate)) changed |= 1u << LIMIT_MATE;
    lim.max_depth = plies(depth);
    lim.max_nodes = nodes.given && nodes.value > 0 ? u64(nodes.value) : 0;
    lim.mate_moves = plies(mate);
    if (below_one(depth) || below_one(nodes) || below_one(mate)) lim.max_depth = 1;
    return changed;
}

u32 repeated_positions(const u64* keys, u32 n, u32 halfmove, u64* out, u32 capacity) {
    const u32 window = n == 0 ? 0 : (n - 1 < halfmove ? n - 1 : halfmove);
    u32 found = 0;
    for (u32 i = 0; n && i <= window && found < capacity; ++i)
        for (u32 j = i + 1; j <= window; ++j)
            if (keys[n - 1 - i] == keys[n - 1 - j]) {
                out[found++] = keys[n - 1 - i];
                break;
            }
    return found;
}

void search_start(const SearchRequest& r) {
    search_abort();
    // The stop field is cleared here, before the thread exists: a stop sent at any moment
    // after this point reaches the search.
    Master = SearchState{};
    Master.pos = r.root;
    set_game_history(r);
    Master.stop = STOP_NONE;
    StopAsked = false;
    Limits = r.limits;
    Limits.multipv = Settings.multipv;
    Limits.strength_elo = chosen_elo(Settings.limit_strength, Settings.elo, Settings.skill_level);
    Limits.clock.overhead_ms = Settings.move_overhead_ms;
    Reporter = r.reporter;
    if (Limits.mode == MODE_OWN_MOVE) tt_new_generation();
    think_prepare(Master.pos);
    tt_prepare();
    Limits.ponder = Limits.mode == MODE_OWN_MOVE && Limits.ponder;
    clock_arm(Limits.ponder, Limits.command_ms, Limits.max_nodes);
    Finished = false;
    HoldReleased = false;
    Running = true;
    // Without a thread the search runs here (input waits until it has ended).
    if (!thread_start(Thread, search_thread, nullptr)) search_thread(nullptr);
}

void search_stop() {
    // Before the first iteration has ended the search takes the stop itself at its end.
    if (think_stop_now()) {
        clock_stop(clock_ms());
        __atomic_store_n(&Master.stop, STOP_SEARCH, __ATOMIC_SEQ_CST);
        stop_all_threads();
    }
    StopAsked = true;
    release_hold();
}

void search_ponder_hit(const MoveClock* fresh) {
    if (!search_awaits_ponder_hit()) return;
    MoveClock now = fresh ? *fresh : MoveClock{};
    now.overhead_ms = Settings.move_overhead_ms;
    // Pondered long enough already: the move is played at once.
    if (clock_ponder_hit(fresh ? &now : nullptr)) search_stop();
    release_hold();
}

bool search_awaits_ponder_hit() {
    return Running && Limits.ponder && relaxed_load(Clock.pondering);
}

void search_wait() { join(false); }
void search_abort() { join(true); }

void search_shutdown() { tt_prepare_cancel(); }

bool search_running() { return Running; }
SearchMode search_mode() { return Limits.mode; }

const SearchResult& search_result() { return Result; }

void search_clear_tables() {
    tt_clear();
    tt_reset_generation();
    clear_pawn_hash();
    clear_eval_cache();
    clear_killers_history();
    root_forget_previous();
}

void search_new_game() {
    search_abort();
    search_clear_tables();
    clock_new_game();
    tt_prepare();
}

void search_prepare() {
    if (!Running) tt_prepare_wait();
}

u32 search_threads() { return thread_count(); }

SettingChange search_change(SearchSetting s, i64 number, const void* data, size_t size) {
    if (s >= SEARCH_SETTING_COUNT) return SETTING_APPLIED;
    if (search_over()) join(false);
    if (!data) data = "", size = 0;
    if (!Running) return apply_setting(s, number, data, size);
    WaitingChange& w = Waiting[s];
    w.waiting = true;
    w.number = number;
    w.size = u32(size < sizeof w.data - 1 ? size : sizeof w.data - 1);
    if (w.size) std::memcpy(w.data, data, w.size);
    w.data[w.size] = '\0';
    return SETTING_WAITING;
}

u32 search_settle() {
    u32 done = 0;
    if (search_over()) {
        join(false);
        done |= SETTLE_REAPED;
    }
    if (HashShortfall) done |= SETTLE_HASH_IN_PART;
    HashShortfall = false;
    return done;
}
