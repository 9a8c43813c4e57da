// The xboard front end's searches: the engine's move, pondering and analysis all run on the
// search thread while the command loop goes on reading; this file starts them, formats their
// thinking lines, and plays the engine's move when its search has ended.
#include "engine/xboard_thinking.h"
#include <cstdio>
#include <cstring>
#include "board/bitops.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/movegen.h"
#include "engine/input.h"
#include "engine/options.h"
#include "engine/xboard_state.h"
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

// The opponent's move that the running search expects (a pv entry): the search is the engine's
// next move after it, waiting for the opponent to play it. NO_MOVE otherwise. Written by the
// command loop, read by the thinking lines on the search thread.
Move PonderedMove = NO_MOVE;

void thinking_line(const SearchInfo& info) {
    if (!relaxed_load(Xb.post)) return;
    char text[THINKING_LINE_CAPACITY];
    xboard_thinking_text(info, relaxed_load(PonderedMove), text);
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

// The engine's clock as the command loop knows it now.
MoveClock own_clock() {
    MoveClock c = {};
    c.moves_to_go = i32(Xb.moves_to_go);
    c.time_left_ms = milliseconds(Xb.my_clock, 10);
    c.increment_ms = i32(Xb.increment_ms);
    c.standard_move_ms = milliseconds(Xb.standard_move_time, 10);
    c.fixed_time = Xb.fixed_time > 0;
    c.move_time_ms = i32(Xb.fixed_time);
    return c;
}

SearchRequest request_for(const GameRecord& g, SearchMode mode) {
    SearchRequest r = {};
    r.root = g.pos;
    r.game_keys = g.history;
    r.game_key_count = g.history_count;
    SearchLimits& lim = r.limits;
    lim.mode = mode;
    lim.max_depth = MAX_DEPTH;
    lim.command_ms = input_read_ms();
    lim.analysis = mode == MODE_ANALYSIS;
    if (mode == MODE_OWN_MOVE) {
        lim.clock = own_clock();
        lim.max_depth = i32(Xb.depth_limit);
    }
    r.reporter = SearchReporter{thinking_line, nullptr, search_ended};
    return r;
}

void start_search(RunningSearch kind) {
    relaxed_store(PonderedMove, NO_MOVE);
    search_start(request_for(Xb.game, SearchMode(kind)));
}

// Pondering: the engine searches its next move in the position after the reply it expects, as
// if the opponent had played it; when the opponent does, that search goes on as the engine's
// move (a ponder hit). Without an expected reply it searches the opponent's position.
void start_pondering() {
    static GameRecord after;
    const Move reply = Xb.hint;
    const Move m = pv_move(reply);
    if (is_move(m) && Xb.hint_key == Xb.game.pos.key && game_is_legal(Xb.game, m.from, m.to)) {
        after = Xb.game;
        game_play(after, m.from, m.to, pv_selector(reply));
        if (game_state(after.pos) == GAME_ON) {
            SearchRequest r = request_for(after, MODE_OWN_MOVE);
            r.limits.ponder = true;
            r.limits.hold_result = true;
            r.limits.command_ms = 0;  // the budget counts from now, the start of pondering
            relaxed_store(PonderedMove, reply);
            search_start(r);
            return;
        }
    }
    start_search(SEARCH_PONDER);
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
        start_pondering();
}

// The own move's search has ended: its move is played.
void conclude_own_move() {
    search_wait();
    play_engine_move();
    after_engine_move();
}

}  // namespace

// While pondering the opponent's expected move comes first, in parentheses: either the search's
// root is the engine's position after it (pondered: that move), or the root is the opponent's
// position and the line's first move is its expected reply (the score then from the engine's
// side).
void xboard_thinking_text(const SearchInfo& info, Move pondered, char* out) {
    const bool opponent_root = info.mode == MODE_PONDER;
    const bool guess = !opponent_root && is_move(pv_move(pondered));
    char line[MAX_PV * 8 + 16];
    u32 n = 0;
    if (guess) {
        line[n++] = '(';
        n += entry_text(line + n, pondered, xboard_castling());
        line[n++] = ')';
        line[n++] = ' ';
    }
    for (u32 i = 0; i < info.pv_length; ++i) {
        const Move e = info.pv[i];
        if (opponent_root && i == 0) line[n++] = '(';
        n += entry_text(line + n, e, xboard_castling());
        if (opponent_root && i == 0) line[n++] = ')';
        line[n++] = ' ';
    }
    if (n) --n;
    line[n] = '\0';
    const i32 shown = xboard_score(opponent_root ? -info.score : info.score);
    std::snprintf(out, THINKING_LINE_CAPACITY, "%d %d %u %llu %s\n", info.depth, shown,
                  info.time_ms / 10, (unsigned long long)info.nodes, line);
}

bool expected_reply_text(char* out) {
    if (!is_move(pv_move(Xb.hint)) || Xb.hint_key != Xb.game.pos.key) return false;
    entry_text(out, Xb.hint, xboard_castling());
    return true;
}

RunningSearch running_search() {
    if (!search_running()) return SEARCH_NONE;
    // The engine's next move searched before the opponent has played: pondering.
    if (search_awaits_ponder_hit()) return SEARCH_PONDER;
    return RunningSearch(search_mode());
}

bool ponder_hit(Move m, u32 selector) {
    const Move guess = relaxed_load(PonderedMove);
    if (running_search() != SEARCH_PONDER || !is_move(pv_move(guess)) ||
        !same_move(pv_move(guess), m))
        return false;
    return !is_promotion(Xb.game.pos, m.from, m.to) || pv_selector(guess) == (selector & 3);
}

void ponder_hit_played() {
    relaxed_store(PonderedMove, NO_MOVE);
    const MoveClock now = own_clock();
    search_ponder_hit(&now);
}

void complete_finished_search() {
    const RunningSearch r = running_search();
    if ((search_settle() & SETTLE_REAPED) && r == SEARCH_OWN_MOVE) {
        play_engine_move();
        after_engine_move();
    }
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
        game_refresh_sums(Xb.game);  // a coefficient vector that waited values the pieces anew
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
    // 5. End pondering (the settings that waited for it take effect).
    stop_background_search();
    game_refresh_sums(Xb.game);
    // 6. Game over: no move, and the result as the protocol says it (a GUI that set up the
    // position, or missed the end, learns why no move comes).
    const u32 s = game_state(Xb.game.pos);
    if (s != GAME_ON) {
        log_write(LOG_GAME_OVER, s == CHECKMATE ? "checkmate" : "stalemate");
        if (s == CHECKMATE && Xb.game.pos.side == WHITE) log_write(LOG_BLACK_MATES);
        if (s == STALEMATE) log_write(LOG_STALEMATE);
        log_flush();
        send("%s", s == STALEMATE              ? TEXT_RESULT_STALEMATE
                   : Xb.game.pos.side == WHITE ? TEXT_RESULT_BLACK_MATES
                                               : TEXT_RESULT_WHITE_MATES);
        after_engine_move();
        return;
    }
    // 7. The engine's move, searched on the search thread; the command loop goes on reading.
    if (Xb.first_move) {
        Xb.first_move = false;
        Xb.standard_move_time = xboard_standard_move(Xb.my_clock, Xb.moves_to_go);
        log_write(LOG_FIRST_SOLVE, Xb.standard_move_time * 10);
    }
    Xb.move_requested = false;
    start_search(SEARCH_OWN_MOVE);
}
