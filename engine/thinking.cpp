// End-of-chunk processing: analysis, the engine's move, pondering; the background search.
#include "engine/thinking.h"
#include <atomic>
#include <cstring>
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/bitops.h"
#include "board/geometry.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/texts.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/hashmem.h"
#include "search/order.h"
#include "search/search.h"
#include "search/think.h"
#include "search/tt.h"

static ThreadHandle Background = {0, false};
static i32 BackgroundMode = 0;
// Set by the background thread once it holds its private copy of the game record, so that the
// command loop does not change the game position under it.
static std::atomic<bool> CopyTaken{false};
// The background thread's record. It is static rather than on the thread's stack so that a
// stop request can always be written into it, also while the thread is ending.
static SearchState BackgroundCopy;

static void* background_search(void*) {
    BackgroundCopy = Game;
    CopyTaken.store(true, std::memory_order_release);
    Move best;
    i32 elapsed, depth;
    think(BackgroundCopy, best, elapsed, depth, 0, 0, BackgroundMode);
    BackgroundMode = 0;
    return nullptr;
}

static void start_background(i32 mode) {
    BackgroundMode = mode;
    CopyTaken.store(false, std::memory_order_relaxed);
    if (!thread_start(Background, background_search, nullptr)) return;
    while (!CopyTaken.load(std::memory_order_acquire)) sleep_ms(0);
}

static void signal_background_stop(u32 deadline) {
    deadline_store(deadline);
    if (Background.running) stop_store(BackgroundCopy, 1);
}

void stop_background_search() {
    signal_background_stop(clock_ms() - 100);
    if (!Background.running) return;
    while (!thread_wait(Background, 500)) {
        signal_background_stop(clock_ms() - 100);
        log_write(LOG_CLOSING_BACKGROUND);
    }
}

void clear_search_tables() {
    stop_background_search();
    tt_clear();
    clear_pawn_hash();
    clear_search_history();
}

void set_cores(u32 n) { cores_request = n; }

void set_hash_exponent(u32 exponent) {
    stop_background_search();
    HashExponent = exponent;
    allocate_hash();
}

void register_tablebases(const char*, size_t, const char*) {}
int tablebase_count() { return 0; }

// Keys repeated within the halfmove window go into the game record's history slots 99, 98, ..
static void list_repetitions() {
    const u32 n = Control.history_count;
    const u32 h = Game.pos.halfmove;
    const u32 window = n == 0 ? 0 : (n - 1 < h ? n - 1 : h);
    i32 slot = 99;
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
}

void end_of_chunk() {
    GameStatePtr = &Game;
    // 1. Analysis: restart on the current position.
    if (Control.analyze_mode) {
        stop_background_search();
        if (game_state(Game.pos) != 0) return;
        list_repetitions();
        start_background(2);
        return;
    }
    // 2. Nothing to do unless the engine is to move.
    if (!Control.move_requested || Control.force_mode) return;
    // 3. Repeated positions.
    list_repetitions();
    log_flush();
    // 5. End pondering.
    if (Background.running) {
        const u32 t = clock_ms() - 1000;
        do {
            signal_background_stop(t);
            LongTimeout = t;
            stop_store(Game, 1);
            if (thread_wait(Background, 100)) break;
            log_write(LOG_CLOSING_BACKGROUND);
        } while (true);
    }
    // 6. Game over?
    const u32 s = game_state(Game.pos);
    if (s != 0) {
        log_write(LOG_GAME_OVER, s == 2 ? "checkmate" : "stalemate");
        if (s == 2 && Game.pos.side == WHITE) log_write(LOG_BLACK_MATES);
        if (s == 1) log_write(LOG_STALEMATE);
        log_flush();
    } else {
        // 7. The engine's move.
        if (Control.first_move) {
            Control.first_move = false;
            const u32 spare = Control.my_clock > 300 ? Control.my_clock - 300 : 0;
            standard_move_time = spare / (Control.moves_to_go ? Control.moves_to_go : 50);
            log_write(LOG_FIRST_SOLVE, standard_move_time * 10);
        }
        TTGeneration = (TTGeneration + 1) & 3;
        Move best;
        i32 elapsed = 0, depth = 0;
        const i32 score = think(Game, best, elapsed, depth, i32(Control.moves_to_go),
                                i32(Control.my_clock), 0);
        log_write(LOG_MOVES_MADE, Control.history_count, elapsed,
                  (unsigned long long)NodeCount.load());
        log_write(LOG_MOVE_SUMMARY, score * 0.01, depth, 'A' + (best.from >> 3), '1' + (best.from & 7),
                  'A' + (best.to >> 3), '1' + (best.to & 7));
        const u8 selector = BestRootPromotion & 3;
        const bool promo = type_of(Game.pos.board[best.from]) == PAWN &&
                           (rank_of(best.to) == 0 || rank_of(best.to) == 7);
        char text[8];
        move_to_text(text, best.from, best.to, promo, selector);
        send(TEXT_MOVE, text);
        log_write(LOG_OUT_MOVE, text);
        MoveUndo u;
        u.promotion = promo ? selector : 0;
        make_move(Game.pos, best.from, best.to, u);
        log_flush();
        history_push(history_key(Game.pos.key, Game.pos.side));
    }
    // 8. After the move or the game end.
    Control.move_requested = false;
    if (Control.moves_to_go == 0 || --Control.moves_to_go == 0)
        Control.moves_to_go = Control.moves_per_control;
    // 9. Pondering.
    if (Control.ponder_allowed && game_state(Game.pos) == 0 && popcount(Game.pos.pieces[0][0]) > 5) {
        list_repetitions();
        start_background(1);
    }
}
