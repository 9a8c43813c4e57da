// The xboard command loop: reads standard input, runs the commands of every complete line and
// hands over to the end-of-chunk processing.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/texts.h"
#include "engine/thinking.h"
#include "platform/platform.h"

SearchState Game;
GameControl Control;
u32 standard_move_time = 742;
u32 last_clock = 0;
u32 increment = 0;
u32 move_parity = 0;
u32 cores_request = 1;

void init_game_control() {
    Control = {};
    Control.force_mode = true;
    Control.first_move = true;
    Control.my_clock = 30000;
    Control.moves_to_go = 40;
    Control.moves_per_control = 40;
}

void history_push(u64 key) {
    if (Control.history_count == GAME_HISTORY_MAX) {
        std::memmove(Control.game_history, Control.game_history + 1,
                     (GAME_HISTORY_MAX - 1) * sizeof(u64));
        --Control.history_count;
    }
    Control.game_history[Control.history_count++] = key;
}

void history_reset(const Position& pos) {
    Control.history_count = 0;
    history_push(history_key(pos.key, pos.side));
}

void send(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (size_t(n) >= sizeof buf) n = int(sizeof buf - 1);
    console_write(buf, size_t(n));
}

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t'; }
bool is_line_end(char ch) { return ch == '\n' || ch == '\r' || ch == '\0'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Cursor over one NUL-terminated chunk; never moves past the NUL.
struct Chunk {
    char* text;
    size_t cur;

    // Moves over n characters of the current line; a command never reaches into the next.
    void advance(size_t n) {
        while (n-- && !is_line_end(text[cur])) ++cur;
    }
    void skip_blanks() {
        while (text[cur] && is_blank(text[cur])) ++cur;
    }
    void to_line_end() {
        while (!is_line_end(text[cur])) ++cur;
    }
    void to_word_end() {
        while (text[cur] && !is_blank(text[cur])) ++cur;
    }
    bool starts_with(const char* kw) const { return std::strncmp(text + cur, kw, std::strlen(kw)) == 0; }
    // Reads a decimal number at the cursor (saturating at 2^32 - 1); false when no digit is there.
    bool number(u32& value) {
        if (!is_digit(text[cur])) return false;
        u64 v = 0;
        while (is_digit(text[cur])) {
            v = v * 10 + u64(text[cur++] - '0');
            if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        }
        value = u32(v);
        return true;
    }
};

void cmd_new() {
    stop_background_search();
    Control.analyze_mode = false;
    parse_fen(START_FEN, Game.pos);
    clear_search_tables();
    Control.my_turn = true;
    Control.first_move = true;
    history_reset(Game.pos);
    move_parity = 0;
    log_write(LOG_NEW);
}

void cmd_protover(Chunk& c) {
    c.advance(9);
    const char v = c.text[c.cur];
    if (is_digit(v)) c.advance(1);
    log_write(LOG_PROTOVER, is_digit(v) ? u32(v - '0') : 0u);
    const char* features[] = {FEATURE_SETBOARD, FEATURE_SMP, FEATURE_MEMORY, FEATURE_EGT,
                              FEATURE_DONE};
    for (const char* f : features) {
        if (f == FEATURE_MEMORY && !MEMORY_COMMAND) continue;
        send("%s", f);
        if (f != FEATURE_DONE) log_write(LOG_OUT, f);
    }
}

void cmd_cores(Chunk& c) {
    c.advance(6);
    u32 n = 0;
    if (is_digit(c.text[c.cur])) {
        n = u32(c.text[c.cur] - '0');
        c.advance(1);
        if (is_digit(c.text[c.cur])) {
            n = n * 10 + u32(c.text[c.cur] - '0');
            c.advance(1);
        }
    } else {
        c.to_line_end();
        return;
    }
    log_write(LOG_CORES, n);
    set_cores(n == 0 ? 1 : n);
}

void cmd_memory(Chunk& c) {
    c.advance(7);
    u32 m;
    if (!c.number(m) || m == 0) {  // no size, or 0: keep the current table
        c.to_line_end();
        return;
    }
    // Largest power of two of 8-byte entries that fits in M * 9/8 MiB.
    const u64 units = ((u64(m) + m / 8) << 20) / 8;
    u32 b = 63 - u32(__builtin_clzll(units));
    if (b > MAX_HASH_EXPONENT) b = MAX_HASH_EXPONENT;
    log_write(LOG_MEMORY, u32((u64(8) << b) >> 20));
    set_hash_exponent(b);
}

void cmd_setboard(Chunk& c) {
    c.advance(9);
    const size_t start = c.cur;
    c.to_line_end();
    Position pos = Game.pos;
    if (parse_fen(c.text + start, c.cur - start, pos) < 0) return;  // invalid: nothing changes
    stop_background_search();
    Game.pos = pos;
    clear_search_tables();
    history_push(history_key(Game.pos.key, Game.pos.side));
    char fen[128];
    print_fen(fen, Game.pos);
    log_write(LOG_SETBOARD, fen);
}

void cmd_egtpath(Chunk& c) {
    c.advance(8);
    const size_t type = c.cur;
    while (!is_line_end(c.text[c.cur]) && c.text[c.cur] != ' ') ++c.cur;
    if (c.text[c.cur] == ' ') ++c.cur;
    const size_t path = c.cur;
    while (!is_line_end(c.text[c.cur]) && c.text[c.cur] != ' ') ++c.cur;
    const int before = tablebase_count();
    register_tablebases(c.text + path, c.cur - path, c.text + type);
    size_t end = type;
    while (!is_line_end(c.text[end])) ++end;
    char line[256];
    const size_t n = end - type < sizeof line - 1 ? end - type : sizeof line - 1;
    std::memcpy(line, c.text + type, n);
    line[n] = '\0';
    log_write(LOG_EGTPATH, line, tablebase_count(), before);
}

// "white" and "black" set the side to move; the key and the sums follow it. A change that
// would leave the side not to move in check is refused: it would let the search capture a king.
void cmd_side(Chunk& c, u32 side) {
    c.advance(5);
    log_write(side == WHITE ? LOG_WHITE : LOG_BLACK);
    Position& pos = Game.pos;
    if (pos.side == side) return;
    Position next = pos;
    next.side = u8(side);
    next.ep_square = NO_SQUARE;
    const u32 other = 3 - side;
    if (find_attacker(next, next.king_square[other - 1], other)) return;
    next.key = compute_key(next);
    next.pst_mid = i16(pst_sum_mid(next));
    next.pst_end = i16(pst_sum_end(next));
    pos = next;
}

void cmd_time(Chunk& c) {
    c.advance(5);
    u32 t;
    if (!c.number(t)) return;
    Control.my_clock = t;
    if (t > last_clock) {
        // Below the 3 s reserve there is nothing to divide.
        const u32 spare = t > 300 ? t - 300 : 0;
        standard_move_time = spare / (Control.moves_per_control ? Control.moves_per_control : 60);
        log_write(LOG_UPDATE_TIME, standard_move_time * 10);
        last_clock = t;
    }
    log_write(LOG_TIME, t);
}

void cmd_otim(Chunk& c) {
    c.advance(5);
    u32 t;
    if (c.number(t)) log_write(LOG_OTIM, t);
}

void cmd_result(Chunk& c) {
    c.advance(7);
    while (c.text[c.cur] && std::strchr(" *-/012", c.text[c.cur])) ++c.cur;
    if (c.text[c.cur] == '{') {
        while (c.text[c.cur] && c.text[c.cur] != '}') ++c.cur;
    }
    c.advance(1);
    stop_background_search();
    parse_fen(START_FEN, Game.pos);
    clear_search_tables();
    Control.my_turn = true;
    history_reset(Game.pos);
    move_parity = 0;
}

void cmd_level(Chunk& c) {
    c.advance(6);
    u32 moves = 0, base = 0, inc = 0;
    if (!c.number(moves)) {
        c.to_line_end();
        return;
    }
    c.advance(1);
    if (is_digit(c.text[c.cur])) {
        base = u32(c.text[c.cur++] - '0');
        while (is_digit(c.text[c.cur]) || c.text[c.cur] == ':') {
            base = c.text[c.cur] == ':' ? base * 6 : base * 10 + u32(c.text[c.cur] - '0');
            ++c.cur;
        }
    }
    c.advance(1);
    c.number(inc);
    // A fractional increment ("0.5") counts its whole seconds only.
    if (c.text[c.cur] == '.') c.to_word_end();
    Control.moves_to_go = Control.moves_per_control = moves;
    increment = inc;
    log_write(LOG_LEVEL, moves, base, inc);
}

void cmd_go(Chunk& c) {
    c.advance(3);
    stop_background_search();
    Control.force_mode = false;
    if (Control.my_turn) {
        Control.move_requested = true;
        Control.my_turn = false;
        log_write(LOG_GO);
    } else {
        log_write(LOG_GO_NOT_MY_TURN);
    }
}

// A word with the shape of a coordinate move: played when it is legal in the game position,
// otherwise answered with "Illegal move" and nothing changes.
void cmd_move(Chunk& c) {
    const size_t start = c.cur;
    c.to_word_end();
    const size_t len = c.cur - start;
    char text[16];
    const size_t shown = len < sizeof text - 1 ? len : sizeof text - 1;
    std::memcpy(text, c.text + start, shown);
    text[shown] = '\0';
    const char* w = c.text + start;

    Position& pos = Game.pos;
    bool legal = false;
    u32 from = 0, to = 0;
    if (len == 4 || len == 5) {
        from = make_square(u32(w[0] - 'a'), u32(w[1] - '1'));
        to = make_square(u32(w[2] - 'a'), u32(w[3] - '1'));
        Move list[MAX_MOVES];
        const u32 n = generate_legal_moves(pos, list);
        for (u32 i = 0; i < n && !legal; ++i) legal = list[i].from == from && list[i].to == to;
    }
    if (!legal) {
        send(TEXT_ILLEGAL_MOVE, text);
        return;
    }

    stop_background_search();
    const u32 mover = pos.side;
    const bool promotion = type_of(pos.board[from]) == PAWN && (rank_of(to) == 0 || rank_of(to) == 7);
    MoveUndo undo;
    undo.promotion = 0;
    if (promotion && len == 5) {
        const char* letters = "qrbn";
        if (const char* p = std::strchr(letters, w[4]); p && w[4]) undo.promotion = u8(p - letters);
    }
    make_move(pos, from, to, undo);
    Control.move_requested = true;
    log_write(LOG_MOVED, mover == WHITE ? "white" : "black", w[0], w[1], w[2], w[3],
              Control.force_mode ? "" : LOG_MOVED_READY);
    if (promotion && len == 5) log_write(LOG_PROMOTION, w[4]);
    if (!Control.force_mode) {
        move_parity = 1;
    } else if (move_parity == 1) {
        move_parity = 0;
        if (Control.moves_to_go) --Control.moves_to_go;
    } else {
        move_parity = 1;
    }
    history_push(history_key(pos.key, pos.side));
}

}  // namespace

bool dispatch_chunk(char* text) {
    Chunk c{text, 0};
    bool dispatched = false;
    c.skip_blanks();
    while (c.text[c.cur]) {
        if (c.text[c.cur] == '.' && (is_blank(c.text[c.cur + 1]) || !c.text[c.cur + 1])) {
            // A lone full stop asks for an analysis update: nothing to do.
            c.advance(1);
            c.skip_blanks();
            continue;
        }
        dispatched = true;
        if (c.starts_with("new")) {
            c.advance(3);
            cmd_new();
        } else if (c.starts_with("quit")) {
            log_write(LOG_QUIT);
            log_close();
            process_exit(0);
        } else if (c.starts_with("xboard")) {
            c.advance(6);
            log_write(LOG_XBOARD);
            send("%s", TEXT_STARTED);
            log_write(LOG_OUT, TEXT_STARTED);
        } else if (c.starts_with("protover")) {
            cmd_protover(c);
        } else if (c.starts_with("cores")) {
            cmd_cores(c);
        } else if (MEMORY_COMMAND && c.starts_with("memory")) {
            cmd_memory(c);
        } else if (c.starts_with("setboard")) {
            cmd_setboard(c);
        } else if (c.starts_with("egtpath")) {
            cmd_egtpath(c);
        } else if (c.starts_with("white")) {
            cmd_side(c, WHITE);
        } else if (c.starts_with("black")) {
            cmd_side(c, BLACK);
        } else if (c.starts_with("name")) {
            c.to_line_end();  // the opponent's name may hold any words
            log_write(LOG_NAME);
        } else if (c.starts_with("time")) {
            cmd_time(c);
        } else if (c.starts_with("otim")) {
            cmd_otim(c);
        } else if (c.starts_with("hard")) {
            c.advance(4);
            Control.ponder_allowed = true;
            log_write(LOG_HARD);
        } else if (c.starts_with("easy")) {
            c.advance(4);
            Control.ponder_allowed = false;
            log_write(LOG_EASY);
        } else if (c.starts_with("force")) {
            c.advance(5);
            stop_background_search();
            Control.move_requested = false;
            Control.force_mode = true;
            log_write(LOG_FORCE);
        } else if (c.starts_with("result")) {
            cmd_result(c);
        } else if (c.starts_with("level")) {
            cmd_level(c);
        } else if (c.starts_with("go")) {
            cmd_go(c);
        } else if (c.starts_with("analyze")) {
            c.advance(8);
            Control.force_mode = true;
            Control.analyze_mode = true;
            log_write(LOG_ANALYZE);
        } else if (c.starts_with("exit")) {
            c.advance(5);
            Control.analyze_mode = false;
            Control.force_mode = true;
            log_write(LOG_EXIT);
        } else if (has_move_shape(c.text + c.cur)) {
            cmd_move(c);
        } else {
            // Unknown words ("accepted ...", "post", "random", "ping 1", ...) take their whole
            // line with them, so that an argument is never run as a command.
            log_write(LOG_UNRECOGNIZED, c.text + c.cur);
            c.to_line_end();
        }
        c.skip_blanks();
        log_flush();
    }
    return dispatched;
}

void command_loop() {
    static char buf[16384];
    static char chunk[16384];
    size_t len = 0;
    bool discarding = false;  // inside a line too long for the buffer
    for (;;) {
        const long n = console_read(buf + len, sizeof buf - 1 - len);
        if (n <= 0) {
            // The GUI closed our input: run what is left and end.
            if (n == 0 && len > 0 && !discarding) {
                std::memcpy(chunk, buf, len);
                chunk[len] = '\0';
                if (dispatch_chunk(chunk)) end_of_chunk();
            }
            log_close();
            process_exit(0);
        }
        len += size_t(n);
        if (discarding) {
            size_t i = 0;
            while (i < len && buf[i] != '\n' && buf[i] != '\r') ++i;
            if (i == len) {
                len = 0;
                continue;
            }
            std::memmove(buf, buf + i + 1, len - i - 1);
            len -= i + 1;
            discarding = false;
        }
        size_t end = len;
        while (end > 0 && buf[end - 1] != '\n' && buf[end - 1] != '\r') --end;
        if (end == 0) {
            if (len == sizeof buf - 1) {
                discarding = true;
                len = 0;
            }
            continue;
        }
        std::memcpy(chunk, buf, end);
        chunk[end] = '\0';
        std::memmove(buf, buf + end, len - end);
        len -= end;
        log_write(LOG_IN, chunk);
        if (dispatch_chunk(chunk)) end_of_chunk();
    }
}
