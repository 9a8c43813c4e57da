// Parallel search: the registry of search threads, the slave pool and the split points where a
// node shares its remaining moves with idle slaves (young brothers wait).
#pragma once
#include "search/node.h"

constexpr u32 SPLIT_POINTS = 63;
// A thread is one bit of the 64-bit busy and worker masks: bit 0 the master, bits 1..63 slaves.
constexpr u32 MAX_SLAVES = 63;
// Per-ply records a split point copies: splits happen below ply 16 only, so the records of the
// node and its children fit.
constexpr u32 SPLIT_PLY_RECORDS = 29;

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
    i32 move_state[MAX_MOVES];  // 0 free, 1 taken, 2 searched
    i32 alpha;                  // best lower bound found by any participant; only rises

    // Constant after set-up.
    i32 beta, depth, ply, node_type;

    // Under the move lock.
    i32 best;      // best score reported by slaves
    i32 searched;  // a participant has searched (or pruned) a move

    // Constant after set-up: the node-local values the slaves need.
    i32 in_check, check_extension, exempt, move_count, threat;

    Move best_move;          // under the move lock
    u8 master_waiting;       // under the split lock
    i32 move_lock;           // spin lock: 1 free, 0 or less taken

    // Beyond the classic record.
    SplitPoint* parent;   // the split point its master worked for when creating it
    i32 master;           // thread index of the master
    i32 cutoff;           // a participant failed high: every participant abandons it
    u8 best_promotion;    // of best_move (root)
    Move best_reply;      // expected reply to best_move (root)
    u8 pv_len;            // the line of best_move, from this node's ply
    Move pv[MAX_PLY + 1];
};

// Threads the search may keep busy ("cores"); work is shared only when it is above 1.
extern u32 ThreadCount;

// Start-up: the split lock and its two condition variables; the split-point records.
void init_split_lock();
void init_split_points();
// Pool of h + 1 slaves (the command "cores" with h + 1); waits for an old pool to end first.
void set_slaves(u32 h);
// Slaves running now.
u32 running_slaves();

// The registry of search threads: the current master registers its record; a stop reaches
// the master and every slave.
void register_master(SearchState* master);
void stop_all_threads();
// Nodes counted by the master and every slave since reset_node_counts.
u64 total_nodes();
void reset_node_counts();

// The split decision before taking move ns.next of a node that is not yet a split point.
bool split_allowed(const NodeState& ns);
// Turns the node into a split point; the master keeps move ns.next for itself.
SplitPoint* split_create(SearchState& st, NodeState& ns);
// Hands out the next move of the split point; false when the thread must finish.
bool split_take_move(SearchState& st, SplitPoint& sp, NodeState& ns, u32& index);
// After move `index`: marks it searched and publishes an improvement (and a cutoff).
void split_after_move(SearchState& st, SplitPoint& sp, NodeState& ns, u32 index, bool slave);
// The slave leaves the split point (the split lock stays held for slave_main).
void split_finish_slave(SearchState& st, SplitPoint& sp, NodeState& ns);
// The master waits for its slaves, takes their best result and frees the split point.
void split_finish_master(SearchState& st, SplitPoint& sp, NodeState& ns);
// Slave entry: rebuilds the node of the split point named by st.resume_split and searches it.
i32 resume_split(SearchState& st);

// Bookkeeping for the diagnostic log: busy slave count and the first five slaves' status.
void slave_status(u32& busy, u32& total, u32 status[5]);
