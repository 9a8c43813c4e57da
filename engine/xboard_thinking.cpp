// The xboard front end's searches: the engine's move, pondering and analysis all run on the
// search thread while the command loop goes on reading; this file starts them, formats their
// thinking lines, and plays the engine's move when its search has ended.
#include <cstdio>
#include <cstring>
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/movegen.h"
#include "engine/input.h"
#include "engine/options.h"
#include "engine/xboard_state.h"
#include "engine/xboard_thinking.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/service.h"

namespace {

// xboard shows mates as 100000 + N (the engine mates in N moves) or -100000 - N.
constexpr i32 XBOARD_MATE_SCORE = 100000;
// Pondering starts only while White has more than this many pieces on the board.
constexpr u32 PONDER_MIN_WHITE_PIECES = 5;

i32 xboard_score(i32 score) {
    const i32 mate = mate_in_moves(score);
    if (mate > 0) return XBOARD_MATE_SCORE + mate;
    if (mate < 0) return -XBOARD_MATE_SCORE + mate;
    return score;
}

void thinking_line(const SearchInfo& info) {
    if (!relaxed_load(Xb.post)) return;
    char text[THINKING_LINE_CAPACITY];
    xboard_thinking_text(info, text);
    send("%s", text);
}

// A protocol number (centiseconds or seconds) in milliseconds. The numbers saturate at
// PROTOCOL_NUMBER_MAX; so do these, at about eleven days, far beyond any clock.
i32 milliseconds(u32 value, u32 unit) {
    const u64 ms = u64(value) * unit;
    return i32(ms < u64(PROTOCOL_NUMBER_MAX) * 10 ? ms : u64(PROTOCOL_NUMBER_MAX) * 10);
}

// The search thread has its result: the command loop plays it when it wakes.
void search_ended(const SearchResult&) { console_wake(); }

void start_search(RunningSearch kind) {
    SearchRequest r = {};
    r.root = Xb.game.pos;
    r.game_keys = Xb.game.history;
    r.game_key_count = Xb.game.history_count;
    SearchLimits& lim = r.limits;
    lim.mode = SearchMode(kind);
    lim.max_depth = MAX_DEPTH;
    lim.multipv = Opt.multipv;
    lim.strength_elo = settings_elo();
    lim.command_ms = input_read_ms();
    if (kind == SEARCH_OWN_MOVE) {
        lim.moves_to_go = i32(Xb.moves_to_go);
        lim.time_left_ms = milliseconds(Xb.my_clock, 10);
        lim.increment_ms = milliseconds(Xb.increment, 1000);
        lim.standard_move_ms = milliseconds(Xb.standard_move_time, 10);
        lim.fixed_time = Xb.fixed_time > 0;
        lim.move_time_ms = i32(Xb.fixed_time);
        lim.max_depth = i32(Xb.depth_limit);
    }
    r.reporter = SearchReporter{thinking_line, nullptr, search_ended};
    search_start(r);
}

// The engine's move is written, played and logged (steps after the search).
void play_engine_move() {
    const SearchResult& res = search_result();
    log_write(LOG_MOVES_MADE, Xb.game.history_count, res.elapsed, (unsigned long long)res.nodes);
    const Move best = res.move;
    log_write(LOG_MOVE_SUMMARY, res.score * 0.01, res.depth, 'A' + (best.from >> 3),
              '1' + (best.from & 7), 'A' + (best.to >> 3), '1' + (best.to & 7));
    const u32 selector = res.promotion & 3;
    const bool promo = is_promotion(Xb.game.pos, best.from, best.to);
    char text[8];
    entry_text(text, res.pv[0], xboard_castling());
    send_logged(TEXT_MOVE, text);
    game_play(Xb.game, best.from, best.to, promo ? selector : 0);
    Xb.hint = res.reply;
    Xb.hint_key = Xb.game.pos.key;
    log_flush();
}

// Moves left in the control after the engine's move (or the end of the game), and pondering.
void after_engine_move() {
    Xb.move_requested = false;
    if (Xb.moves_to_go == 0 || --Xb.moves_to_go == 0) Xb.moves_to_go = Xb.moves_per_control;
    if (Xb.ponder_allowed && game_state(Xb.game.pos) == GAME_ON &&
        popcount(Xb.game.pos.pieces[0][colour_index(WHITE)]) > PONDER_MIN_WHITE_PIECES)
        start_search(SEARCH_PONDER);
}

// The own move's search has ended: its move is played.
void conclude_own_move() {
    search_wait();
    play_engine_move();
    after_engine_move();
}

}  // namespace

// While pondering the root is the position with the opponent to move: its expected move is
// shown in parentheses and the score from the engine's side.
void xboard_thinking_text(const SearchInfo& info, char* out) {
    const bool pondering = info.mode == MODE_PONDER;
    char line[MAX_PV * 8 + 8];
    u32 n = 0;
    for (u32 i = 0; i < info.pv_length; ++i) {
        const Move e = info.pv[i];
        if (pondering && i == 0) line[n++] = '(';
        n += entry_text(line + n, e, xboard_castling());
        if (pondering && i == 0) line[n++] = ')';
        line[n++] = ' ';
    }
    if (n) --n;
    line[n] = '\0';
    const i32 shown = xboard_score(pondering ? -info.score : info.score);
    std::snprintf(out, THINKING_LINE_CAPACITY, "%d %d %u %llu %s\n", info.depth, shown,
                  info.time_ms / 10, (unsigned long long)info.nodes, line);
}

bool expected_reply_text(char* out) {
    if (!is_move(pv_move(Xb.hint)) || Xb.hint_key != Xb.game.pos.key) return false;
    entry_text(out, Xb.hint, xboard_castling());
    return true;
}

RunningSearch running_search() {
    return search_running() ? RunningSearch(search_mode()) : SEARCH_NONE;
}

void complete_finished_search() {
    if (!search_finished()) return;
    if (running_search() == SEARCH_OWN_MOVE) conclude_own_move();
    else search_wait();
}

void move_now() {
    if (running_search() == SEARCH_OWN_MOVE) search_stop();
}

void finish_own_move() {
    if (running_search() == SEARCH_OWN_MOVE) conclude_own_move();
}

void abandon_search() { search_abort(); }

void stop_background_search() {
    const RunningSearch r = running_search();
    if (r == SEARCH_PONDER || r == SEARCH_ANALYSIS) search_abort();
}

void end_of_chunk() {
    // 1. Analysis: restart on the current position.
    if (Xb.analyze_mode) {
        stop_background_search();
        if (running_search() != SEARCH_NONE) return;
        if (!Xb.position_valid || game_state(Xb.game.pos) != GAME_ON) return;
        start_search(SEARCH_ANALYSIS);
        return;
    }
    // 2. Nothing to do unless the engine is to move.
    if (!Xb.move_requested || Xb.force_mode || running_search() == SEARCH_OWN_MOVE) return;
    if (!Xb.position_valid) {
        Xb.move_requested = false;
        return;
    }
    // 3, 4. (The game's repeated positions go to the search with its request.) The log is
    // flushed before the engine thinks.
    log_flush();
    // 5. End pondering.
    stop_background_search();
    // 6. Game over: only logged; the interface sees no move.
    const u32 s = game_state(Xb.game.pos);
    if (s != GAME_ON) {
        log_write(LOG_GAME_OVER, s == CHECKMATE ? "checkmate" : "stalemate");
        if (s == CHECKMATE && Xb.game.pos.side == WHITE) log_write(LOG_BLACK_MATES);
        if (s == STALEMATE) log_write(LOG_STALEMATE);
        log_flush();
        after_engine_move();
        return;
    }
    // 7. The engine's move, searched on the search thread; the command loop goes on reading.
    if (Xb.first_move) {
        Xb.first_move = false;
        Xb.standard_move_time = xboard_standard_move(Xb.my_clock, Xb.moves_to_go, STANDARD_MOVES_FIRST);
        log_write(LOG_FIRST_SOLVE, Xb.standard_move_time * 10);
    }
    Xb.move_requested = false;
    start_search(SEARCH_OWN_MOVE);
}
