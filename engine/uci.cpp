// The UCI command loop: options, positions, searches and their reports. Searches run on the
// search thread, so the loop keeps reading ("isready", "stop", "ponderhit", "quit" act at
// once); the search thread itself sends "bestmove" when the search ends.
#include "engine/uci.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "board/fen.h"
#include "board/makemove.h"
#include "board/geometry.h"
#include "board/movegen.h"
#include "engine/game.h"
#include "engine/startup.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/service.h"
#include "tablebase/egt.h"

namespace {

// Centipawns for the GUI: the evaluation's pawn is worth about 128 of its units.
constexpr i32 PAWN_UNITS = 128;
// "info currmove" lines begin once the search has run this long.
constexpr u32 CURRMOVE_AFTER_MS = 1000;
// Options: the limits of the xboard commands that set the same things.
constexpr u32 DEFAULT_HASH_MB = 128;
constexpr u32 MAX_HASH_MB = 16384;  // 2^31 entries: the largest table
constexpr u32 MAX_THREADS = 63;     // "cores": one bit of the thread masks each
constexpr u32 DEFAULT_MOVE_OVERHEAD_MS = 30;
constexpr u32 MAX_MOVE_OVERHEAD_MS = 5000;
constexpr u32 MAX_WORDS = 4096;  // a line of 16383 characters holds fewer

struct UciState {
    GameRecord game;        // the position of the last accepted "position" command
    Position search_root;   // the root of the running search: its ponder move is checked here
    u32 multipv;
    u32 move_overhead_ms;
};
UciState Uci;
GameRecord Scratch;  // a position being read (by the loop); it replaces the game when valid

// ---- Output ----

u32 move_text(char* out, const Position& pos, Move m, u32 selector) {
    const bool promotion = type_of(pos.board[m.from]) == PAWN && (rank_of(m.to) == 0 || rank_of(m.to) == 7);
    return move_to_text(out, m.from, m.to, promotion, selector);
}

// "score cp X" (centipawns) or "score mate N" (moves; negative when mated), and the bound.
u32 score_text(char* out, size_t size, i32 score, u32 bound) {
    const i32 mate = mate_in_moves(score);
    int n = mate ? std::snprintf(out, size, "score mate %d", mate)
                 : std::snprintf(out, size, "score cp %d", score * 100 / PAWN_UNITS);
    if (bound == BOUND_LOWER) n += std::snprintf(out + n, size - size_t(n), " lowerbound");
    if (bound == BOUND_UPPER) n += std::snprintf(out + n, size - size_t(n), " upperbound");
    return u32(n);
}

void info_line(const SearchInfo& info) {
    char pv[MAX_PV * 6 + 8];
    u32 n = 0;
    for (u32 i = 0; i < info.pv_length; ++i) {
        const Move e = info.pv[i];
        pv[n++] = ' ';
        n += move_to_text(pv + n, pv_move(e).from, pv_move(e).to, pv_is_promotion(e), pv_selector(e));
    }
    pv[n] = '\0';
    char score[64];
    score_text(score, sizeof score, info.score, info.bound);
    const u64 nps = info.time_ms ? info.nodes * 1000 / info.time_ms : info.nodes * 1000;
    send("info depth %d seldepth %d multipv %u %s nodes %llu nps %llu time %u hashfull %u tbhits %llu "
         "pv%s\n",
         info.depth, info.seldepth > info.depth ? info.seldepth : info.depth, info.multipv, score,
         (unsigned long long)info.nodes, (unsigned long long)nps, info.time_ms, info.hashfull,
         (unsigned long long)info.tb_hits, pv);
}

void current_move(Move move, u32 number, u32 elapsed_ms, i32 depth) {
    if (elapsed_ms < CURRMOVE_AFTER_MS) return;
    char text[8];
    move_to_text(text, pv_move(move).from, pv_move(move).to, pv_is_promotion(move), 0);
    send("info depth %d currmove %s currmovenumber %u\n", depth, text, number);
}

// The best move, and the reply the search expects when it is a legal move.
void send_best_move(const SearchResult& r) {
    const Position& root = Uci.search_root;
    if (!is_move(r.move)) {
        send("bestmove 0000\n");
        return;
    }
    char best[8], reply[8];
    move_text(best, root, r.move, r.promotion);
    if (r.pv_length >= 2 && same_move(pv_move(r.pv[0]), r.move)) {
        Position after = root;
        MoveUndo u;
        u.promotion = r.promotion;
        make_move(after, r.move.from, r.move.to, u);
        const Move p = pv_move(r.pv[1]);
        Move legal[MAX_MOVES];
        const u32 n = generate_legal_moves(after, legal);
        for (u32 i = 0; i < n; ++i)
            if (same_move(legal[i], p)) {
                move_text(reply, after, p, pv_selector(r.pv[1]));
                send("bestmove %s ponder %s\n", best, reply);
                return;
            }
    }
    send("bestmove %s\n", best);
}

// The search has ended: its move goes out, and the loop wakes to reap the thread.
void best_move(const SearchResult& r) {
    send_best_move(r);
    console_wake();
}

// ---- Words of a line ----

struct Words {
    char* w[MAX_WORDS];
    u32 n;
};

void split(char* line, Words& words) {
    words.n = 0;
    for (char* p = line; *p && words.n < MAX_WORDS;) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (!*p) break;
        words.w[words.n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
}

// A whole decimal number (a sign allowed), saturating at +-10^12; false when it is none.
bool number(const char* text, i64& out) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!*p) return false;
    i64 v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (v < 1000000000000) v = v * 10 + (*p - '0');
    }
    out = negative ? -v : v;
    return true;
}

i32 clamp_i32(i64 v, i64 low, i64 high) { return i32(v < low ? low : v > high ? high : v); }

// A move in coordinate text, legal in the game's position: from, to and promotion selector.
bool parse_move(const GameRecord& g, const char* text, Move& m, u32& selector) {
    const size_t len = std::strlen(text);
    if ((len != 4 && len != 5) || !has_move_shape(text)) return false;
    m.from = u8(make_square(u32(text[0] - 'a'), u32(text[1] - '1')));
    m.to = u8(make_square(u32(text[2] - 'a'), u32(text[3] - '1')));
    if (!game_is_legal(g, m.from, m.to)) return false;
    const bool promotion = game_is_promotion(g, m.from, m.to);
    selector = 0;
    if (promotion != (len == 5)) return false;
    if (promotion) {
        const char* p = std::strchr("qrbn", text[4]);
        if (!p || !text[4]) return false;
        selector = u32(p - "qrbn");
    }
    return true;
}

// ---- Commands ----

void cmd_uci() {
    send("id name %s\nid author %s\n", ENGINE_NAME, ENGINE_AUTHOR);
    if constexpr (MEMORY_COMMAND)
        send("option name Hash type spin default %u min 1 max %u\n", DEFAULT_HASH_MB, MAX_HASH_MB);
    send("option name Threads type spin default 1 min 1 max %u\n", MAX_THREADS);
    send("option name Ponder type check default false\n");
    send("option name MultiPV type spin default 1 min 1 max %u\n", MAX_MULTI_PV);
    send("option name SyzygyPath type string default <empty>\n");
    send("option name Move Overhead type spin default %u min 0 max %u\n", DEFAULT_MOVE_OVERHEAD_MS,
         MAX_MOVE_OVERHEAD_MS);
    send("option name Clear Hash type button\n");
    send("uciok\n");
}

// A spin option's value within its limits; false (and the reason) when it is no number.
bool spin_value(const char* name, const char* value, i64 low, i64 high, i64& out) {
    if (!value || !number(value, out)) {
        send("info string %s needs a number from %lld to %lld\n", name, (long long)low, (long long)high);
        return false;
    }
    if (out < low || out > high) {
        send("info string %s %lld is out of range; %lld to %lld\n", name, (long long)out,
             (long long)low, (long long)high);
        return false;
    }
    return true;
}

void set_syzygy_path(const char* value) {
    if (!value || !std::strcmp(value, "<empty>")) return;
    if (egt_tables_available()) {
        send("info string SyzygyPath kept: %d tables are registered\n", egt_tables_available());
        return;
    }
    search_abort();
    register_tablebases(value, std::strlen(value));  // the registry announces its count
}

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
            target = value, capacity = sizeof value, has_value = true;
            continue;
        }
        if (!target) break;
        const size_t len = std::strlen(target), add = std::strlen(words.w[i]);
        if (len + add + 2 > capacity) continue;
        if (len) std::strcat(target, " ");
        std::strcat(target, words.w[i]);
    }
    const char* v = has_value ? value : nullptr;
    i64 n;
    if (MEMORY_COMMAND && !strcasecmp(name, "Hash")) {
        if (spin_value("Hash", v, 1, MAX_HASH_MB, n)) {
            const u32 k = search_set_hash_exponent(hash_exponent_for_megabytes(u64(n)));
            if (k != hash_exponent_for_megabytes(u64(n)))
                send("info string Hash: %u MB in use\n", u32((u64(8) << k) >> 20));
        }
    } else if (!strcasecmp(name, "Threads")) {
        if (spin_value("Threads", v, 1, MAX_THREADS, n)) search_set_threads(u32(n));
    } else if (!strcasecmp(name, "MultiPV")) {
        if (spin_value("MultiPV", v, 1, MAX_MULTI_PV, n)) Uci.multipv = u32(n);
    } else if (!strcasecmp(name, "Move Overhead")) {
        if (spin_value("Move Overhead", v, 0, MAX_MOVE_OVERHEAD_MS, n)) Uci.move_overhead_ms = u32(n);
    } else if (!strcasecmp(name, "Ponder")) {
        if (!v || (strcasecmp(v, "true") && strcasecmp(v, "false")))
            send("info string Ponder needs true or false\n");
    } else if (!strcasecmp(name, "SyzygyPath")) {
        set_syzygy_path(v);
    } else if (!strcasecmp(name, "Clear Hash")) {
        search_new_game();
    } else {
        send("info string unknown option: %s\n", name[0] ? name : "(no name)");
    }
}

// "position startpos|fen <fen> [moves ...]": read into a scratch record; a position that is
// refused leaves the previous one in force. A search still running ends first: setting up a
// position reads the piece-square tables, which a search re-orients as it starts.
void cmd_position(const Words& words) {
    search_abort();
    u32 i = 1;
    Position pos;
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
        if (parse_fen(fen, pos) < 0) {
            send("info string position refused: illegal FEN '%s'\n", fen);
            return;
        }
    } else {
        send("info string position needs startpos or fen\n");
        return;
    }
    game_reset(Scratch, pos);
    if (i < words.n && std::strcmp(words.w[i], "moves")) {
        send("info string position refused: '%s' where moves were expected\n", words.w[i]);
        return;
    }
    for (const u32 first = ++i; i < words.n; ++i) {
        Move m;
        u32 selector;
        if (!parse_move(Scratch, words.w[i], m, selector)) {
            send("info string position refused: move %u '%s' is not legal\n", i - first + 1,
                 words.w[i]);
            return;
        }
        game_play(Scratch, m.from, m.to, selector);
    }
    Uci.game = Scratch;
}

// The limits of "go": the clock of the side to move (less the overhead kept for the GUI), or a
// fixed time, depth, node count or mate; without any, the search runs until "stop".
struct GoArguments {
    i64 time[2] = {-1, -1}, inc[2] = {0, 0};
    i64 movestogo = 0, movetime = 0, depth = 0, nodes = 0, mate = 0;
    bool infinite = false, ponder = false;
};

void read_go(const Words& words, GoArguments& a, SearchLimits& lim) {
    static const char* const Keys[] = {"wtime", "btime", "winc", "binc", "movestogo", "movetime",
                                       "depth", "nodes", "mate"};
    i64* const targets[] = {&a.time[0], &a.time[1], &a.inc[0], &a.inc[1], &a.movestogo,
                            &a.movetime, &a.depth, &a.nodes, &a.mate};
    for (u32 i = 1; i < words.n; ++i) {
        const char* w = words.w[i];
        if (!std::strcmp(w, "infinite")) { a.infinite = true; continue; }
        if (!std::strcmp(w, "ponder")) { a.ponder = true; continue; }
        if (!std::strcmp(w, "searchmoves")) {
            for (++i; i < words.n; ++i) {
                Move m;
                u32 selector;
                if (!parse_move(Uci.game, words.w[i], m, selector)) {
                    if (!has_move_shape(words.w[i])) { --i; break; }
                    send("info string go: searchmoves %s is not legal here\n", words.w[i]);
                    continue;
                }
                if (lim.search_move_count < MAX_MOVES) lim.search_moves[lim.search_move_count++] = m;
            }
            continue;
        }
        u32 k = 0;
        while (k < sizeof Keys / sizeof Keys[0] && std::strcmp(w, Keys[k])) ++k;
        if (k == sizeof Keys / sizeof Keys[0]) {
            send("info string go: unknown argument '%s'\n", w);
            continue;
        }
        i64 v;
        if (i + 1 >= words.n || !number(words.w[i + 1], v)) {
            send("info string go: %s needs a number\n", w);
            continue;
        }
        *targets[k] = v;
        ++i;
    }
}

void cmd_go(const Words& words) {
    SearchRequest r = {};
    SearchLimits& lim = r.limits;
    GoArguments a;
    read_go(words, a, lim);
    const Position& pos = Uci.game.pos;
    const u32 us = colour_index(pos.side);
    const i64 overhead = Uci.move_overhead_ms;
    lim.max_depth = clamp_i32(a.depth, 0, MAX_DEPTH);
    lim.max_nodes = a.nodes > 0 ? u64(a.nodes) : 0;
    lim.mate_moves = clamp_i32(a.mate, 0, MAX_DEPTH);
    lim.multipv = Uci.multipv;
    lim.ponder = a.ponder;
    lim.hold_result = a.ponder || a.infinite;
    lim.mode = MODE_ANALYSIS;
    if (!a.infinite && a.movetime > 0) {
        lim.mode = MODE_OWN_MOVE;
        lim.move_time_ms = clamp_i32(a.movetime - overhead, 1, 1000000000);
    } else if (!a.infinite && a.time[us] >= 0) {
        lim.mode = MODE_OWN_MOVE;
        const i64 left = a.time[us] - overhead;
        lim.time_left_ms = clamp_i32(left, 0, 1000000000);
        lim.increment_ms = clamp_i32(a.inc[us], 0, 1000000000);
        lim.moves_to_go = clamp_i32(a.movestogo, 0, 1000);
        // The standard move: what is left beyond a three-second reserve, shared by the moves.
        const i64 spare = left > 3000 ? left - 3000 : 0;
        lim.standard_move_ms = clamp_i32(spare / (a.movestogo > 0 ? a.movestogo : 50), 0, 1000000000);
    } else if (!a.infinite && !a.depth && !a.nodes && !a.mate) {
        lim.hold_result = true;  // a bare "go" searches until "stop"
    }
    r.root = pos;
    r.game_keys = Uci.game.history;
    r.game_key_count = Uci.game.history_count;
    r.reporter = SearchReporter{info_line, current_move, best_move};
    search_abort();
    Uci.search_root = pos;
    search_start(r);
}

// One line of input ("quit" ends the process at once).
void run_line(char* line) {
    static Words words;
    split(line, words);
    if (words.n == 0) return;
    const char* c = words.w[0];
    if (!std::strcmp(c, "quit")) {
        if (search_finished()) search_wait();  // a running search simply ends with the process
        log_close();
        process_exit(0);
    }
    if (!std::strcmp(c, "uci")) cmd_uci();
    else if (!std::strcmp(c, "isready")) {
        search_prepare();
        send("readyok\n");
    }
    else if (!std::strcmp(c, "ucinewgame")) search_new_game();
    else if (!std::strcmp(c, "setoption")) cmd_setoption(words);
    else if (!std::strcmp(c, "position")) cmd_position(words);
    else if (!std::strcmp(c, "go")) cmd_go(words);
    else if (!std::strcmp(c, "stop")) search_stop();
    else if (!std::strcmp(c, "ponderhit")) search_ponder_hit();
    else if (!std::strcmp(c, "debug") || !std::strcmp(c, "register")) return;
    else send("info string unknown command: %.80s\n", c);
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
    Uci.multipv = 1;
    Uci.move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
    Position start;
    parse_fen(START_FEN, start);
    game_reset(Uci.game, start);
    // Tablebase messages go out as UCI information lines.
    EgtLinePrefix = "info string ";
    for (;; event = input_next(chunk)) {
        switch (event) {
        case INPUT_WAKE:
            if (search_finished()) search_wait();
            break;
        case INPUT_LINES:
            log_write(LOG_IN, chunk);
            run_chunk(chunk);
            break;
        case INPUT_LAST:
            run_chunk(chunk);
            break;
        case INPUT_END:
            // The GUI is gone: as after "quit", but a running search still sends its move.
            search_abort();
            log_close();
            process_exit(0);
        }
    }
}
