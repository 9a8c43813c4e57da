// End-of-chunk processing and the search thread: the engine's move, pondering and analysis.
#include "engine/thinking.h"
#include <cstring>
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/game.h"
#include "eval/eval.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/think.h"
#include "search/tt.h"
#include "tablebase/egt.h"

namespace {

// The master record of the running search: a private copy of the game record, taken by the
// command loop before the thread starts, so the game may change while the search runs. It is
// static so that a stop can always be written into it.
SearchState MasterState;
SearchLimits Limits;
SearchResult Result;
ThreadHandle SearchThread = {0, false};
RunningSearch Running = SEARCH_NONE;
bool Finished = false;  // set by the search thread when think has returned

void* search_thread(void*) {
    Result = think(MasterState, Limits);
    __atomic_store_n(&Finished, true, __ATOMIC_RELEASE);
    console_wake();
    return nullptr;
}

void start_search(RunningSearch kind) {
    // The stop field is cleared here, before the thread exists: a stop sent at any moment
    // after this point reaches the search.
    MasterState = Game;
    MasterState.stop = 0;
    Limits = {};
    Limits.mode = kind;
    Limits.max_depth = MAX_DEPTH;
    if (kind == SEARCH_OWN_MOVE) {
        Limits.moves_to_go = i32(Control.moves_to_go);
        Limits.time_left = i32(Control.my_clock);
        Limits.increment = i32(increment);
        Limits.standard_move_time = i32(standard_move_time);
        Limits.fixed_time = i32(Control.fixed_time);
        Limits.max_depth = i32(Control.depth_limit);
    }
    Finished = false;
    Running = kind;
    if (!thread_start(SearchThread, search_thread, nullptr)) {
        // No thread: search on this one (input waits until the move is made).
        search_thread(nullptr);
    }
}

// Asks the running search to stop: through the stop fields of every search thread and, as
// its own clock would, through the deadline.
void request_stop() {
    const u32 past = clock_ms() - 100;
    deadline_store(past);
    long_timeout_store(past);
    __atomic_store_n(&MasterState.stop, 1, __ATOMIC_SEQ_CST);
    stop_all_threads();
}

// Waits for the search thread, repeating the stop request (and logging it) every 500 ms.
void join_search(bool stop) {
    if (stop) request_stop();
    while (!thread_wait(SearchThread, 500)) {
        if (stop) request_stop();
        log_write(LOG_CLOSING_BACKGROUND);
        if (stop && ThreadCount > 1) {
            u32 busy, total, status[5];
            slave_status(busy, total, status);
            log_write(LOG_SLAVE_STATUS, busy, total, status[0], status[1], status[2], status[3]);
        }
    }
    Running = SEARCH_NONE;
}

// The engine's move is written, played and followed by pondering (steps after the search).
void play_engine_move() {
    log_write(LOG_MOVES_MADE, Control.history_count, Result.elapsed,
              (unsigned long long)total_nodes());
    const Move best = Result.move;
    log_write(LOG_MOVE_SUMMARY, Result.score * 0.01, Result.depth, 'A' + (best.from >> 3),
              '1' + (best.from & 7), 'A' + (best.to >> 3), '1' + (best.to & 7));
    const u32 selector = Result.promotion & 3;
    const bool promo = type_of(Game.pos.board[best.from]) == PAWN &&
                       (rank_of(best.to) == 0 || rank_of(best.to) == 7);
    char text[8];
    move_to_text(text, best.from, best.to, promo, selector);
    send_logged(TEXT_MOVE, text);
    game_play(best.from, best.to, promo ? selector : 0);
    log_flush();
}

// Moves left in the control after the engine's move (or the end of the game), and pondering.
void after_engine_move() {
    Control.move_requested = false;
    if (Control.moves_to_go == 0 || --Control.moves_to_go == 0)
        Control.moves_to_go = Control.moves_per_control;
    if (Control.ponder_allowed && game_state(Game.pos) == 0 &&
        popcount(Game.pos.pieces[0][0]) > 5) {
        list_repetitions();
        start_search(SEARCH_PONDER);
    }
}

}  // namespace

RunningSearch running_search() { return Running; }

u32 list_repetitions() {
    const u32 n = Control.history_count;
    const u32 h = Game.pos.halfmove;
    const u32 window = n == 0 ? 0 : (n - 1 < h ? n - 1 : h);
    i32 slot = i32(GAME_SLOT);
    u32 found = 0;
    for (u32 i = 0; n && i <= window && slot > 0; ++i)
        for (u32 j = i + 1; j <= window; ++j)
            if (Control.game_history[n - 1 - i] == Control.game_history[n - 1 - j]) {
                Game.key_history[slot--] = Control.game_history[n - 1 - i];
                ++found;
                break;
            }
    Game.key_history[slot] = 0;
    if (found) log_write(LOG_REPEATERS, found);
    return found;
}

void complete_finished_search() {
    if (Running == SEARCH_NONE || !__atomic_load_n(&Finished, __ATOMIC_ACQUIRE)) return;
    const RunningSearch kind = Running;
    join_search(false);
    if (kind == SEARCH_OWN_MOVE) {
        play_engine_move();
        after_engine_move();
    }
}

void move_now() {
    if (Running == SEARCH_OWN_MOVE) request_stop();
}

void finish_own_move() {
    if (Running != SEARCH_OWN_MOVE) return;
    join_search(false);
    play_engine_move();
    after_engine_move();
}

void abandon_search() {
    if (Running == SEARCH_NONE) return;
    join_search(true);
}

void stop_background_search() {
    if (Running == SEARCH_PONDER || Running == SEARCH_ANALYSIS) join_search(true);
}

void clear_search_tables() {
    abandon_search();
    tt_clear();
    clear_pawn_hash();
    clear_search_history();
}

void set_cores(u32 n) {
    // The slave pool is replaced only while no search uses it.
    abandon_search();
    set_slaves(n - 1);
}

void set_hash_exponent(u32 exponent) {
    // The hash block holds the slider tables too: no search may run while it is replaced.
    abandon_search();
    HashExponent = exponent;
    allocate_hash();
}

void register_tablebases(const char* path, size_t len, const char*) {
    if (egt_tables_available()) return;  // once tables are found, the registry stays
    // A background search must not see a half-built registry.
    stop_background_search();
    char dir[EGT_DIR_CAPACITY];
    if (len >= sizeof dir) return;  // longer than any path the system accepts
    std::memcpy(dir, path, len);
    dir[len] = '\0';
    egt_set_table_count(egt_register_all(dir));
}

int tablebase_count() { return egt_tables_available(); }

void register_startup_tablebases() {
    if (egt_tables_available()) return;
    egt_set_table_count(egt_register_all(DEFAULT_EGT_DIR));
    if (!egt_tables_available()) egt_set_table_count(egt_register_all(""));
}

void end_of_chunk() {
    // 1. Analysis: restart on the current position.
    if (Control.analyze_mode) {
        stop_background_search();
        if (Running != SEARCH_NONE) return;
        if (!Control.position_valid || game_state(Game.pos) != 0) return;
        list_repetitions();
        start_search(SEARCH_ANALYSIS);
        return;
    }
    // 2. Nothing to do unless the engine is to move.
    if (!Control.move_requested || Control.force_mode || Running == SEARCH_OWN_MOVE) return;
    if (!Control.position_valid) {
        Control.move_requested = false;
        return;
    }
    // 3. Repeated positions.
    list_repetitions();
    log_flush();
    // 5. End pondering.
    stop_background_search();
    // 6. Game over?
    const u32 s = game_state(Game.pos);
    if (s != 0) {
        log_write(LOG_GAME_OVER, s == 2 ? "checkmate" : "stalemate");
        if (s == 2 && Game.pos.side == WHITE) log_write(LOG_BLACK_MATES);
        if (s == 1) log_write(LOG_STALEMATE);
        log_flush();
        after_engine_move();
        return;
    }
    // 7. The engine's move, searched on the search thread; the command loop goes on reading.
    if (Control.first_move) {
        Control.first_move = false;
        const u32 spare = Control.my_clock > 300 ? Control.my_clock - 300 : 0;
        standard_move_time = spare / (Control.moves_to_go ? Control.moves_to_go : 50);
        log_write(LOG_FIRST_SOLVE, standard_move_time * 10);
    }
    TTGeneration = (TTGeneration + 1) & 3;
    Control.move_requested = false;
    start_search(SEARCH_OWN_MOVE);
}
