// The UCI command loop: options, positions, searches and their reports. Searches run on the
// search thread, so the loop keeps reading ("isready", "stop", "ponderhit", "quit" act at
// once); the search thread itself sends "bestmove" when the search ends.
#include "engine/uci.h"
#include <cstdio>
#include <cstring>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "engine/game.h"
#include "engine/options.h"
#include "engine/text.h"
#include "eval/eval.h"
#include "eval/trace.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/service.h"
#include "search/timeman.h"
#include "tablebase/egt.h"

namespace {

// "info currmove" lines begin once the search has run this long.
constexpr u32 CURRMOVE_AFTER_MS = 1000;
// Every word of the longest line: a word and the blank after it take two characters at least.
constexpr u32 MAX_WORDS = u32(INPUT_LINE_MAX / 2 + 1);

struct UciState {
    GameRecord game;  // the position of the last accepted "position" command
    // False after a refused "position" command (until the next good one): the GUI believes in
    // a position the engine does not have, and a move for the old one could be for the wrong
    // side.
    bool position_valid;
};
UciState Uci;
GameRecord Scratch;  // a position being read (by the loop); it replaces the game when valid

struct Words {
    char* w[MAX_WORDS];
    u32 n;
    const char* line;  // the line the words were split from (blanks now NULs)
    const char* text;  // a copy of that line as it came
};

// The line's text as it came from word i to the line's end, without trailing blanks: a value
// that may hold blanks of its own, kept as sent.
void text_from_word(const Words& words, u32 i, char* out, size_t capacity) {
    const char* from = words.text + (words.w[i] - words.line);
    const size_t end = trimmed_end(from, 0, std::strlen(from));
    const size_t n = end < capacity - 1 ? end : capacity - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

// ---- Output ----

CastlingNotation notation() { return Opt.chess960 ? CASTLING_KING_TAKES_ROOK : CASTLING_KING_STEP; }

// "score cp X" (centipawns) or "score mate N" (moves; negative when mated, 0 when mated now),
// its chances "wdl W D L" when the GUI asked for them (null: not), and the bound.
u32 score_text(char* out, size_t size, i32 score, const WinDrawLoss* wdl, u32 bound) {
    const i32 mate = mate_in_moves(score);
    int n = score <= -MATE ? std::snprintf(out, size, "score mate 0")
            : mate         ? std::snprintf(out, size, "score mate %d", mate)
                           : std::snprintf(out, size, "score cp %d", score * 100 / PAWN_UNITS);
    if (wdl) n += std::snprintf(out + n, size - size_t(n), UCI_WDL, wdl->win, wdl->draw, wdl->loss);
    if (bound == BOUND_LOWER) n += std::snprintf(out + n, size - size_t(n), " lowerbound");
    if (bound == BOUND_UPPER) n += std::snprintf(out + n, size - size_t(n), " upperbound");
    return u32(n);
}

void info_line(const SearchInfo& info) {
    char score[96];
    score_text(score, sizeof score, info.score, relaxed_load(Opt.show_wdl) ? &info.wdl : nullptr,
               info.bound);
    if (info.pv_length == 0) {  // a root without a legal move
        send(UCI_INFO_NO_MOVE, score);
        return;
    }
    char pv[MAX_PV * 6 + 8];
    u32 n = 0;
    for (u32 i = 0; i < info.pv_length; ++i) {
        pv[n++] = ' ';
        n += entry_text(pv + n, info.pv[i], notation());
    }
    pv[n] = '\0';
    const u64 nps = info.time_ms ? info.nodes * 1000 / info.time_ms : info.nodes * 1000;
    send(UCI_INFO_LINE, info.depth, info.seldepth > info.depth ? info.seldepth : info.depth,
         info.multipv, score, (unsigned long long)info.nodes, (unsigned long long)nps, info.time_ms,
         info.hashfull, (unsigned long long)info.tb_hits, pv);
}

void current_move(Move move, u32 number, u32 elapsed_ms, i32 depth) {
    if (elapsed_ms < CURRMOVE_AFTER_MS) return;
    char text[8];
    entry_text(text, move, notation());
    send(UCI_CURRENT_MOVE, depth, text, number);
}

// The search has ended: its move (and the reply it expects) goes out, and the loop wakes to
// reap the thread.
void best_move(const SearchResult& r) {
    if (!is_move(r.move) || r.pv_length == 0) {
        send("%s", UCI_NO_MOVE);
    } else {
        char best[8], reply[8];
        entry_text(best, r.pv[0], notation());
        if (is_move(pv_move(r.reply))) {
            entry_text(reply, r.reply, notation());
            send(UCI_BEST_MOVE_PONDER, best, reply);
        } else {
            send(UCI_BEST_MOVE, best);
        }
    }
    console_wake();
}

// ---- Moves and positions ----

// A move in coordinate text, legal in the game's position: from, to and promotion selector.
bool parse_move(const GameRecord& g, const char* text, Move& m, u32& selector) {
    return parse_move_text(g.pos, text, m, selector);
}

// ---- Commands ----

void cmd_uci(const Words&) {
    send(UCI_ID, ENGINE_NAME, ENGINE_AUTHOR);
    for (u32 i = 0; i < option_count(); ++i) {
        const EngineOption& o = option_at(i);
        switch (o.kind) {
        case OPTION_SPIN:
            send(UCI_OPTION_SPIN, o.name, (long long)o.def, (long long)o.min, (long long)o.max);
            break;
        case OPTION_CHECK: send(UCI_OPTION_CHECK, o.name, o.def ? "true" : "false"); break;
        case OPTION_PATH:
        case OPTION_FILE: send(UCI_OPTION_STRING, o.name, OPTION_EMPTY_PATH); break;
        case OPTION_BUTTON: send(UCI_OPTION_BUTTON, o.name); break;
        }
    }
    send("%s", UCI_OK);
}

// What a refused or partly applied value gets for an answer (an out-of-range value is named by
// its command).
void report_option(const EngineOption& o, OptionError e) {
    switch (e) {
    case OPTION_OK:
    case OPTION_DEFERRED:
    case OPTION_OUT_OF_RANGE: break;
    case OPTION_NO_NUMBER:
        send(UCI_OPTION_NO_NUMBER, o.name, (long long)o.min, (long long)o.max);
        break;
    case OPTION_NOT_BOOLEAN: send(UCI_OPTION_BOOLEAN, o.name); break;
    case OPTION_IN_PART: send(UCI_HASH_IN_USE, u32((u64(8) << hash_exponent()) >> 20)); break;
    case OPTION_BAD_FILE: send(UCI_OPTION_FILE, o.name, option_message()); break;
    }
}

// A search that has sent its move, or has been stopped, is over though its thread may not have
// ended yet: it is reaped and the settings that waited for it take effect, so that an isready
// or a go right after stop or bestmove finds them.
void settle() {
    if (search_settle() & SETTLE_HASH_IN_PART)
        send(UCI_HASH_IN_USE, u32((u64(8) << hash_exponent()) >> 20));
    game_refresh_sums(Uci.game);  // a new coefficient vector values the pieces anew
}

void cmd_isready(const Words&) {
    settle();
    search_prepare();
    send("%s", UCI_READY);
}

void cmd_ucinewgame(const Words&) { search_new_game(); }

// "setoption name <name> [value <value>]": names and values may hold spaces.
void cmd_setoption(const Words& words) {
    char name[256] = "", value[EGT_DIR_CAPACITY] = "";
    char* target = nullptr;
    size_t capacity = 0;
    bool has_value = false;
    for (u32 i = 1; i < words.n; ++i) {
        if (!std::strcmp(words.w[i], "name") && target != name) {
            target = name, capacity = sizeof name;
            continue;
        }
        if (!std::strcmp(words.w[i], "value") && target == name) {
            has_value = true;
            if (i + 1 < words.n) text_from_word(words, i + 1, value, sizeof value);
            break;
        }
        if (!target) break;
        const size_t len = std::strlen(target), add = std::strlen(words.w[i]);
        if (len + add + 2 > capacity) continue;
        if (len) std::strcat(target, " ");
        std::strcat(target, words.w[i]);
    }
    const EngineOption* o = find_option(name);
    if (!o) {
        send(UCI_UNKNOWN_OPTION, name[0] ? name : "(no name)");
        return;
    }
    const OptionError e = set_option(*o, has_value ? value : nullptr);
    if (e == OPTION_OK) {
        game_refresh_sums(Uci.game);  // a new coefficient vector values the pieces anew
        if (!std::strcmp(o->name, OPTION_COEFFICIENT_FILE))
            send(UCI_OPTION_FILE, o->name, option_message());
    }
    if (e == OPTION_OUT_OF_RANGE)
        send(UCI_OPTION_RANGE, o->name, value, (long long)o->min, (long long)o->max);
    else
        report_option(*o, e);
}

// "position startpos|fen <fen> [moves ...]": read into a scratch record; a position that is
// refused is said, and no search runs until a good one arrives.
void cmd_position(const Words& words) {
    Uci.position_valid = false;
    u32 i = 1;
    Position pos;
    u32 fullmove = 1;
    if (i < words.n && !std::strcmp(words.w[i], "startpos")) {
        parse_fen(START_FEN, pos);
        ++i;
    } else if (i < words.n && !std::strcmp(words.w[i], "fen")) {
        char fen[512] = "";
        for (++i; i < words.n && std::strcmp(words.w[i], "moves"); ++i) {
            if (std::strlen(fen) + std::strlen(words.w[i]) + 2 > sizeof fen) break;
            if (fen[0]) std::strcat(fen, " ");
            std::strcat(fen, words.w[i]);
        }
        if (parse_fen(fen, pos, Opt.chess960, &fullmove) < 0) {
            send(UCI_BAD_FEN, fen);
            return;
        }
    } else {
        send("%s", UCI_NO_START);
        return;
    }
    game_reset(Scratch, pos, fullmove);
    if (i < words.n && std::strcmp(words.w[i], "moves")) {
        send(UCI_NOT_MOVES, words.w[i]);
        return;
    }
    for (const u32 first = ++i; i < words.n; ++i) {
        Move m;
        u32 selector;
        if (!parse_move(Scratch, words.w[i], m, selector)) {
            send(UCI_ILLEGAL_MOVE, i - first + 1, words.w[i]);
            return;
        }
        game_play(Scratch, m.from, m.to, selector);
    }
    Uci.game = Scratch;
    Uci.position_valid = true;
}

// The arguments of "go", as given: a number for each key and whether it came.
enum GoKey : u32 { WTIME, BTIME, WINC, BINC, MOVESTOGO, MOVETIME, DEPTH, NODES, MATE_IN, GO_KEYS };
constexpr const char* GoKeyText[GO_KEYS] = {"wtime",    "btime", "winc",  "binc", "movestogo",
                                            "movetime", "depth", "nodes", "mate"};
struct GoArguments {
    i64 value[GO_KEYS] = {};
    bool given[GO_KEYS] = {};
    bool infinite = false, ponder = false;
};

// "searchmoves m1 m2 ...": the legal ones, until a word that is no move; returns the last word.
u32 read_search_moves(const Words& words, u32 i, SearchLimits& lim) {
    for (; i < words.n; ++i) {
        Move m;
        u32 selector;
        if (!parse_move(Uci.game, words.w[i], m, selector)) {
            if (!has_move_shape(words.w[i])) return i - 1;
            send(UCI_GO_SEARCHMOVE, words.w[i]);
            continue;
        }
        if (lim.search_move_count < MAX_MOVES) lim.search_moves[lim.search_move_count++] = m;
    }
    return i;
}

void read_go(const Words& words, GoArguments& a, SearchLimits& lim) {
    for (u32 i = 1; i < words.n; ++i) {
        const char* w = words.w[i];
        if (!std::strcmp(w, "infinite")) {
            a.infinite = true;
            continue;
        }
        if (!std::strcmp(w, "ponder")) {
            a.ponder = true;
            continue;
        }
        if (!std::strcmp(w, "searchmoves")) {
            i = read_search_moves(words, i + 1, lim);
            continue;
        }
        u32 k = 0;
        while (k < GO_KEYS && std::strcmp(w, GoKeyText[k])) ++k;
        if (k == GO_KEYS) {
            send(UCI_GO_UNKNOWN, w);
            continue;
        }
        if (i + 1 >= words.n || !parse_number(words.w[i + 1], a.value[k])) {
            send(UCI_GO_NUMBER, w);
            continue;
        }
        a.given[k] = true;
        ++i;
    }
}

// The limits of "go": a fixed time, or the clock of the side to move as the GUI gave it (a clock
// that is missing, used up or overstepped gives a search that moves at once), or a depth, node
// count or mate; without any, the search runs until "stop".
void set_go_limits(const GoArguments& a, SearchLimits& lim) {
    const u32 us = colour_index(Uci.game.pos.side);
    const bool clock =
        a.given[WTIME] || a.given[BTIME] || a.given[WINC] || a.given[BINC] || a.given[MOVESTOGO];
    // The search decides what a limit it cannot meet as asked means; the GUI is told.
    const u32 changed =
        search_fit_limits(lim, {a.given[DEPTH], a.value[DEPTH]}, {a.given[NODES], a.value[NODES]},
                          {a.given[MATE_IN], a.value[MATE_IN]});
    const GoKey keys[] = {DEPTH, NODES, MATE_IN};
    for (u32 k = 0; k < 3; ++k)
        if (changed & (1u << k)) {
            const bool mate = keys[k] == MATE_IN && a.value[MATE_IN] > 0;
            send(UCI_GO_TAKEN_AS, GoKeyText[keys[k]], (long long)a.value[keys[k]],
                 mate ? "mate" : "depth", mate ? lim.mate_moves : lim.max_depth);
        }
    lim.ponder = a.ponder;
    lim.hold_result = a.ponder || a.infinite;
    lim.mode = MODE_ANALYSIS;
    lim.analysis = a.infinite;
    if (a.infinite) return;
    if (a.given[MOVETIME]) {
        lim.mode = MODE_OWN_MOVE;
        lim.clock.fixed_time = true;
        lim.clock.move_time_ms = i32(clamp_number(a.value[MOVETIME], -NUMBER_LIMIT, 1000000000));
    } else if (clock) {
        lim.mode = MODE_OWN_MOVE;
        const i64 left = a.given[WTIME + us] ? a.value[WTIME + us] : 0;
        MoveClock& c = lim.clock;
        c.time_left_ms = i32(clamp_number(left, -1000000000, 1000000000));
        c.increment_ms = i32(clamp_number(a.value[WINC + us], 0, 1000000000));
        c.moves_to_go = i32(clamp_number(a.value[MOVESTOGO], 0, 1000));
    } else if (!lim.max_depth && !lim.max_nodes && !lim.mate_moves) {
        // A bare "go" searches until "stop", as "go infinite" does.
        lim.hold_result = true;
        lim.analysis = true;
    }
}

void cmd_go(const Words& words) {
    settle();
    if (!Uci.position_valid) {  // answered, as every go is, but with no move for a guess
        send("%s", UCI_GO_NO_POSITION);
        send("%s", UCI_NO_MOVE);
        return;
    }
    SearchRequest r = {};
    GoArguments a;
    read_go(words, a, r.limits);
    set_go_limits(a, r.limits);
    r.limits.command_ms = input_read_ms();
    r.root = Uci.game.pos;
    r.game_keys = Uci.game.history;
    r.game_key_count = Uci.game.history_count;
    r.reporter = SearchReporter{info_line, current_move, best_move};
    search_start(r);
}

// "eval": the evaluation of the position term by term.
void cmd_eval(const Words&) {
    settle();
    EvalTrace trace;
    if (!search_evaluation_trace(Uci.game.pos, trace)) {
        send("%s", UCI_EVAL_DURING_SEARCH);
        return;
    }
    char text[2048];
    eval_trace_text(trace, text, sizeof text);
    send("%s", text);
}

// "d": the position as a person reads it, its FEN and key, and the pieces that give check.
void cmd_d(const Words&) {
    const Position& pos = Uci.game.pos;
    char board[BOARD_TEXT_CAPACITY], fen[128], checks[64 * 3 + 1] = "";
    board_text(board, pos);
    print_fen(fen, pos, Uci.game.fullmove);
    u32 n = 0;
    for (Bitboard b = checkers(pos); b; b &= b - 1) {
        const u32 sq = u32(__builtin_ctzll(b));
        n += u32(std::snprintf(checks + n, sizeof checks - n, " %c%c", 'a' + file_of(sq),
                               '1' + rank_of(sq)));
    }
    send(UCI_BOARD, board, fen, (unsigned long long)pos.key, checks);
}

void cmd_stop(const Words&) { search_stop(); }
void cmd_ponderhit(const Words&) { search_ponder_hit(nullptr); }
void cmd_ignored(const Words&) {}

// "quit" ends the process at once; a running search simply ends with it.
void cmd_quit(const Words&) {
    search_settle();  // a search that has its result sends its move before the process ends
    search_shutdown();
    log_close();
    process_exit(0);
}

struct UciCommand {
    const char* word;
    void (*run)(const Words&);
};

// clang-format off
const UciCommand Commands[] = {
    {"uci",        cmd_uci},
    {"isready",    cmd_isready},
    {"ucinewgame", cmd_ucinewgame},
    {"setoption",  cmd_setoption},
    {"position",   cmd_position},
    {"go",         cmd_go},
    {"stop",       cmd_stop},
    {"ponderhit",  cmd_ponderhit},
    {"quit",       cmd_quit},
    {"eval",       cmd_eval},
    {"d",          cmd_d},
    {"debug",      cmd_ignored},
    {"register",   cmd_ignored},
};
// clang-format on

void run_line(char* line) {
    static Words words;
    static char text[INPUT_CAPACITY];
    const size_t len = std::strlen(line);
    std::memcpy(text, line, len < sizeof text ? len + 1 : sizeof text);
    text[sizeof text - 1] = '\0';
    words.line = line;
    words.text = text;
    words.n = split_words(line, words.w, MAX_WORDS);
    if (words.n == 0) return;
    for (const UciCommand& c : Commands)
        if (!std::strcmp(words.w[0], c.word)) {
            c.run(words);
            return;
        }
    send(UCI_UNKNOWN_COMMAND, words.w[0]);
}

void run_chunk(char* chunk) {
    for (char* line = chunk; *line;) {
        char* end = line;
        while (*end && *end != '\n' && *end != '\r') ++end;
        const bool last = !*end;
        *end = '\0';
        run_line(line);
        if (last) break;
        line = end + 1;
    }
}

}  // namespace

void uci_loop(char* chunk, InputEvent event) {
    Position start;
    parse_fen(START_FEN, start);
    game_reset(Uci.game, start);
    Uci.position_valid = true;
    // Tablebase messages go out as UCI information lines.
    egt_set_line_prefix("info string ");
    for (;; event = input_next(chunk)) {
        switch (event) {
        case INPUT_WAKE: settle(); break;
        case INPUT_LINES:
            log_write(LOG_IN, chunk);
            run_chunk(chunk);
            break;
        case INPUT_LAST: run_chunk(chunk); break;
        case INPUT_TOO_LONG: {
            // Said, and answered where an answer is owed.
            char head[INPUT_LONG_LINE_HEAD + 1];
            const bool ready = long_line_head(chunk, head, sizeof head, "isready");
            send(UCI_LINE_TOO_LONG, u32(INPUT_LINE_MAX), head);
            if (ready) cmd_isready(Words{});
            if (starts_with_word(chunk, "position")) Uci.position_valid = false;
            break;
        }
        case INPUT_END:
            // The GUI is gone: the search stops (its move still goes out) and the process ends.
            search_abort();
            search_shutdown();
            log_close();
            process_exit(0);
        }
    }
}
