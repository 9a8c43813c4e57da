// Parallel search: the registry of search threads, the slave pool and the split points where a
// node shares its remaining moves with idle slaves (young brothers wait).
#pragma once
#include "search/interface.h"
#include "search/node.h"

constexpr u32 SPLIT_POINTS = 63;
// A thread is one bit of the 64-bit busy and worker masks: bit 0 the master, bits 1..63 slaves.
constexpr u32 MAX_SLAVES = 63;
// Per-ply records a split point copies: splits happen below ply 16 only, so the records of the
// node and its children fit.
constexpr u32 SPLIT_PLY_RECORDS = 29;
// Hand-out state of each move of a split point.
constexpr i32 MOVE_FREE = 0, MOVE_TAKEN = 1, MOVE_SEARCHED = 2;

struct SplitPoint {
    // Changing, under the split lock (read under the move lock for a cutoff: relaxed).
    u64 worker_mask;  // bit t for every thread working on it, the master included

    // Constant after set-up: the master's record from its start through ply record 28.
    Position pos;
    u64 key_history[KEY_HISTORY_SLOTS];
    PlyRecord ply_records[SPLIT_PLY_RECORDS];
    Move moves[MAX_MOVES];

    // Shared and changing, under the move lock; fields also read outside it are relaxed.
    i32 remaining;  // moves not yet handed out
    i32 slaves;     // slaves working on it (the master not counted); under the split lock
    i32 move_state[MAX_MOVES];  // MOVE_FREE, MOVE_TAKEN or MOVE_SEARCHED
    i32 alpha;                  // best lower bound found by any participant; only rises

    // Constant after set-up.
    i32 beta, depth, ply, node_type;

    // Under the move lock: the best result of the participants (at the root: of all of them,
    // the master included), with what a root line needs.
    i32 best;
    i32 searched;  // a participant has searched (or pruned) a move
    Move best_move;
    u8 best_promotion;
    Move best_reply;
    u8 pv_len;  // the line of best_move, from this node's ply
    Move pv[MAX_PLY + 1];

    // Constant after set-up: the node-local values the slaves need.
    i32 in_check, check_extension, exempt, move_count, threat;

    u8 master_waiting;  // under the split lock
    i32 move_lock;      // spin lock: 1 free, 0 or less taken

    SplitPoint* parent;  // the split point its master worked for when creating it
    i32 master;          // thread index of the master
    i32 cutoff;          // a participant failed high: every participant abandons it
};

// ---- The thread pool ----
// Start-up: the split lock and its two condition variables; the split-point records.
void init_split_lock();
void init_split_points();
// Threads the search may keep busy; work is shared only when it is above 1.
u32 thread_count();
// The threads used when this many are asked for: all of them, or from five threads on no more
// than the processors the engine may run on. More threads than processors, taking turns on
// them, were slower than one per processor: 16 threads on 8 processors reached a depth in 1.4
// times the time of 8 (1.2 times still when only 8 of the 16 could be busy at once).
u32 thread_limit(u32 threads, u32 processors);
// Pool of thread_limit(h + 1) slaves (the command "cores" with h + 1); waits for an old pool to
// end first.
void set_slaves(u32 h);
// Slaves running now.
u32 running_slaves();
// Bookkeeping for the diagnostic log: busy slave count and the first five slaves' status.
void slave_status(u32& busy, u32& total, u32 status[5]);

// ---- Busy profile (a developer's instrument) ----
// How many threads were busy during the searches between start and stop, sampled every
// millisecond from a thread of its own: at[k] samples had k threads busy (more than the thread
// count are counted as the thread count), no_split of them had no split point open.
struct BusyProfile {
    u64 samples, no_split;
    u64 at[MAX_SLAVES + 2];
};
// Samples are added to `into`, which only the sampler touches until busy_profile_stop.
void busy_profile_start(BusyProfile& into);
void busy_profile_stop();

// ---- The registry of search threads ----
// The current master registers its record; a stop reaches the master and every slave.
void register_master(SearchState* master);
void stop_all_threads();
// Counters of the master and every slave since reset_thread_counters.
u64 total_nodes();
u64 total_tb_hits();
i32 max_seldepth();
void reset_thread_counters();

// ---- Split points, as the node search uses them ----
// The split decision before taking move ns.next of a node that is not yet a split point.
bool split_allowed(const NodeState& ns);
// Its two halves, for a search with this many threads: whether the node's type, ply, depth and
// moves left allow it, and whether the split points open leave room for one at this depth.
bool split_shape_allowed(const NodeState& ns, u32 threads);
bool split_count_allowed(i32 depth, u32 threads, u32 open);
// Turns the node into a split point (or returns null when no record is free); the master keeps
// move ns.next for itself.
SplitPoint* split_create(SearchState& st, NodeState& ns);
// Hands out the next move of the split point; false when the thread must finish.
bool split_take_move(SplitPoint& sp, NodeState& ns, u32& index);
// After move `index`: marks it searched and publishes an improvement (and a cutoff).
void split_after_move(SearchState& st, SplitPoint& sp, NodeState& ns, u32 index, bool slave);
// The root's best among all participants: under the split point's move lock, a thread whose
// result beats it publishes it, with its line, so that the last line reported is the best.
void split_lock_moves(SplitPoint& sp);
void split_unlock_moves(SplitPoint& sp);
void split_publish_best(SplitPoint& sp, const SearchState& st, const NodeState& ns);
// The slave leaves the split point (the split lock stays held for the slave's loop).
void split_finish_slave(SearchState& st, SplitPoint& sp, NodeState& ns);
// The master waits for its slaves, takes their best result and frees the split point.
void split_finish_master(SearchState& st, SplitPoint& sp, NodeState& ns);
