// The xboard command loop: reads standard input, runs the commands of every complete line and
// hands over to the end-of-chunk processing. While the engine searches its own move the loop
// keeps reading: the commands that cannot wait act at once, the others wait for the move.
#include "engine/xboard.h"
#include <cstdio>
#include <cstring>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/options.h"
#include "engine/text.h"
#include "engine/xboard_state.h"
#include "engine/xboard_thinking.h"
#include "eval/eval.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/hashmem.h"
#include "search/service.h"
#include "tablebase/egt.h"

namespace {

using Chunk = Cursor;

// Where the command being run begins: an argument it refuses is answered with the command.
size_t CommandStart = 0;

// A whole word at the cursor that is a decimal number (a sign allowed, saturating as
// Cursor::number does); false, and nothing read, otherwise.
bool number_word(Chunk& c, i64& value) {
    const size_t at = c.cur;
    if (c.number(value) && (c.at_line_end() || is_blank(c.text[c.cur]))) return true;
    c.cur = at;
    return false;
}

// A protocol number at the cursor: a whole word, not negative, saturating at
// PROTOCOL_NUMBER_MAX; false (and nothing read) when there is none or it is negative.
bool protocol_number(Chunk& c, u32& value) {
    const size_t at = c.cur;
    i64 v;
    if (!number_word(c, v) || v < 0) {
        c.cur = at;
        return false;
    }
    value = u32(v < PROTOCOL_NUMBER_MAX ? v : PROTOCOL_NUMBER_MAX);
    return true;
}

// A command whose arguments are missing or not what it takes changes nothing and is answered
// with the command as it came; the rest of its line goes with it.
void bad_argument(Chunk& c) {
    c.to_line_end();
    char text[128];
    const size_t end = trimmed_end(c.text, CommandStart, c.cur);
    const size_t n = end - CommandStart < sizeof text - 1 ? end - CommandStart : sizeof text - 1;
    std::memcpy(text, c.text + CommandStart, n);
    text[n] = '\0';
    send(TEXT_BAD_ARGUMENT, text);
}

// The game starts again at a position (the search forgets the old one).
void new_game_at(const char* fen) {
    Position pos;
    parse_fen(fen, pos, Xb.chess960);
    search_new_game();
    game_reset(Xb.game, pos);
    Xb.position_valid = true;
    Xb.move_parity = 0;
}

void cmd_new(Chunk&) {
    abandon_search();
    Xb.analyze_mode = false;
    // A new game leaves force mode: the engine plays Black and answers White's first move.
    Xb.force_mode = false;
    Xb.move_requested = false;
    Xb.chess960 = false;  // xboard never sends "variant normal": a new game is standard chess
    new_game_at(START_FEN);
    Xb.first_move = true;
    Xb.depth_limit = MAX_DEPTH;
    log_write(LOG_NEW);
}

void cmd_quit(Chunk&) {
    log_write(LOG_QUIT);
    search_shutdown();
    log_close();
    process_exit(0);
}

void cmd_xboard(Chunk&) {
    log_write(LOG_XBOARD);
    send_logged("%s", TEXT_STARTED);
}

void cmd_protover(Chunk& c) {
    const char v = c.text[c.cur];
    if (is_digit(v)) c.advance(1);
    log_write(LOG_PROTOVER, is_digit(v) ? u32(v - '0') : 0u);
    const char* features[] = {FEATURE_SETBOARD, FEATURE_SMP,     FEATURE_MEMORY,
                              FEATURE_EGT,      FEATURE_MYNAME,  FEATURE_PING,
                              FEATURE_SIGNALS,  FEATURE_ANALYZE, FEATURE_VARIANTS};
    for (const char* f : features)
        if (f != FEATURE_MEMORY || MEMORY_COMMAND) send_logged("%s", f);
    for (u32 i = 0; i < option_count(); ++i) {
        const EngineOption& o = option_at(i);
        if (!o.in_xboard) continue;
        switch (o.kind) {
        case OPTION_SPIN:
            send_logged(FEATURE_OPTION_SPIN, o.name, (long long)o.def, (long long)o.min,
                        (long long)o.max);
            break;
        case OPTION_CHECK: send_logged(FEATURE_OPTION_CHECK, o.name, (long long)o.def); break;
        case OPTION_PATH: send_logged(FEATURE_OPTION_PATH, o.name); break;
        case OPTION_FILE: send_logged(FEATURE_OPTION_FILE, o.name); break;
        case OPTION_BUTTON: send_logged(FEATURE_OPTION_BUTTON, o.name); break;
        }
    }
    send("%s", FEATURE_DONE);
}

// "cores N": N search threads. 0 counts as 1; more than the masks can hold are cut.
void cmd_cores(Chunk& c) {
    u32 n = 0;
    if (!protocol_number(c, n)) return bad_argument(c);
    log_write(LOG_CORES, n);
    search_change(SETTING_THREADS,
                  n < 1                    ? 1
                  : n > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS
                                           : n,
                  nullptr, 0);
}

#if MEMORY_COMMAND
void cmd_memory(Chunk& c) {
    u32 m;
    if (!protocol_number(c, m) || m == 0) return bad_argument(c);  // the table stays
    const u32 b = hash_exponent_for_megabytes(m);
    log_write(LOG_MEMORY, u32((u64(8) << b) >> 20));
    search_change(SETTING_HASH_MB, m, nullptr, 0);
}
#endif

void cmd_setboard(Chunk& c) {
    const size_t start = c.cur;
    c.to_line_end();
    Position pos = Xb.game.pos;
    u32 fullmove = 1;
    if (parse_fen(c.text + start, c.cur - start, pos, Xb.chess960, &fullmove) < 0) {
        // The interface believes in a position the engine cannot play: say so, and make no
        // move until a valid one arrives.
        stop_background_search();
        Xb.position_valid = false;
        char refused[128];
        const size_t n = c.cur - start < sizeof refused - 1 ? c.cur - start : sizeof refused - 1;
        std::memcpy(refused, c.text + start, n);
        refused[n] = '\0';
        if (n)
            send(TEXT_ILLEGAL_POSITION, refused);
        else
            send("%s", TEXT_NO_POSITION);
        return;
    }
    stop_background_search();
    search_new_game();
    game_set_position(Xb.game, pos, fullmove);
    Xb.position_valid = true;
    char fen[128];
    print_fen(fen, Xb.game.pos, Xb.game.fullmove);
    log_write(LOG_SETBOARD, fen);
}

// "egtpath TYPE DIRS": for TYPE syzygy, the tablebases of a directory list (none: no tables);
// the paths of other kinds of tables are not ours to use.
void cmd_egtpath(Chunk& c) {
    if (c.at_line_end()) return bad_argument(c);
    const size_t type = c.cur;
    const bool syzygy = c.is_word(EGT_TYPE_SYZYGY);
    while (!is_line_end(c.text[c.cur]) && c.text[c.cur] != ' ') ++c.cur;
    if (c.text[c.cur] == ' ') ++c.cur;
    const size_t path = c.cur;
    c.to_line_end();
    const size_t end = trimmed_end(c.text, path, c.cur);
    const int before = egt_tables_available();
    if (syzygy) search_change(SETTING_TABLEBASE_PATH, 0, c.text + path, end - path);
    char line[256];
    const size_t n = c.cur - type < sizeof line - 1 ? c.cur - type : sizeof line - 1;
    std::memcpy(line, c.text + type, n);
    line[n] = '\0';
    log_write(LOG_EGTPATH, line, egt_tables_available(), before);
}

// "variant NAME": fischerandom (Chess960) or normal; the position follows with setboard. Any
// other variant is refused and changes nothing.
void cmd_variant(Chunk& c) {
    c.skip_spaces();
    if (c.is_word(VARIANT_FISCHERANDOM)) {
        Xb.chess960 = true;
    } else if (c.is_word(VARIANT_NORMAL)) {
        Xb.chess960 = false;
    } else {
        char name[64];
        c.take_word(name, sizeof name);
        send(TEXT_UNKNOWN_VARIANT, name);
    }
    c.to_line_end();
}

// "option NAME=VALUE": the settings announced as option features. A GUI sends the name as it
// was announced; an unknown name or a value that does not fit changes nothing and is answered
// with an error line.
void cmd_option(Chunk& c) {
    c.skip_spaces();
    const size_t start = c.cur;
    c.to_line_end();
    char text[EGT_DIR_CAPACITY + 64];
    const size_t end = trimmed_end(c.text, start, c.cur);
    const size_t len = end - start < sizeof text - 1 ? end - start : sizeof text - 1;
    std::memcpy(text, c.text + start, len);
    text[len] = '\0';
    char* eq = std::strchr(text, '=');
    if (eq) *eq = '\0';
    const EngineOption* o = find_option(text);
    if (!o || !o->in_xboard) {
        send(TEXT_UNKNOWN_OPTION, text);
        return;
    }
    const OptionError error = set_option(*o, eq ? eq + 1 : nullptr);
    if (error == OPTION_OK) game_refresh_sums(Xb.game);  // new coefficients value pieces anew
    if (error == OPTION_BAD_FILE)
        send(TEXT_BAD_OPTION_FILE, o->name, option_message());
    else if (error != OPTION_OK && error != OPTION_IN_PART && error != OPTION_DEFERRED)
        send(TEXT_BAD_OPTION_VALUE, o->name, eq ? eq + 1 : "");
}

// "white" and "black" set the side to move; the key and the sums follow it. A change that
// would leave the side not to move in check is refused: it would let the search capture a king.
void cmd_side(Chunk&, u32 side) {
    log_write(side == WHITE ? LOG_WHITE : LOG_BLACK);
    Position& pos = Xb.game.pos;
    if (pos.side == side) return;
    Position next = pos;
    next.side = u8(side);
    next.ep_square = NO_SQUARE;
    const u32 other = other_side(side);
    if (find_attacker(next, next.king_square[other - 1], other)) return;
    next.key = compute_key(next);
    next.pst_mid = i16(pst_sum_mid(next));
    next.pst_end = i16(pst_sum_end(next));
    pos = next;
}
void cmd_white(Chunk& c) { cmd_side(c, WHITE); }
void cmd_black(Chunk& c) { cmd_side(c, BLACK); }

void cmd_name(Chunk& c) {
    c.to_line_end();  // the opponent's name may hold any words
    log_write(LOG_NAME);
}

// "time N": the engine's clock in centiseconds; an overstepped (negative) clock counts as 0.
void cmd_time(Chunk& c) {
    i64 v;
    if (!number_word(c, v)) return bad_argument(c);
    const u32 t = u32(clamp_number(v, 0, PROTOCOL_NUMBER_MAX));
    Xb.my_clock = t;
    if (t > Xb.last_clock) {
        Xb.standard_move_time = xboard_standard_move(t, Xb.moves_per_control);
        log_write(LOG_UPDATE_TIME, Xb.standard_move_time * 10);
        Xb.last_clock = t;
    }
    log_write(LOG_TIME, t);
}

void cmd_otim(Chunk& c) {
    i64 t;
    if (!number_word(c, t)) return bad_argument(c);
    log_write(LOG_OTIM, u32(clamp_number(t, 0, PROTOCOL_NUMBER_MAX)));
}

void cmd_hard(Chunk&) {
    Xb.ponder_allowed = true;
    log_write(LOG_HARD);
}

void cmd_easy(Chunk&) {
    Xb.ponder_allowed = false;
    if (running_search() == SEARCH_PONDER) stop_background_search();
    log_write(LOG_EASY);
}

void cmd_force(Chunk&) {
    abandon_search();
    Xb.move_requested = false;
    Xb.force_mode = true;
    log_write(LOG_FORCE);
}

void cmd_result(Chunk& c) {
    while (c.text[c.cur] && !is_line_end(c.text[c.cur]) && std::strchr(" *-/012", c.text[c.cur]))
        ++c.cur;
    if (c.text[c.cur] == '{') {
        while (!is_line_end(c.text[c.cur]) && c.text[c.cur] != '}') ++c.cur;
    }
    c.advance(1);
    abandon_search();
    Xb.move_requested = false;
    new_game_at(START_FEN);
}

// "level MOVES BASE INC": the moves of a control (0: the whole game), its base time (minutes,
// or minutes:seconds; only logged) and the increment in seconds. A control that is not three
// such words changes nothing.
void cmd_level(Chunk& c) {
    u32 moves = 0, base = 0;
    if (!protocol_number(c, moves)) return bad_argument(c);
    c.skip_spaces();
    if (!is_digit(c.text[c.cur])) return bad_argument(c);
    base = u32(c.text[c.cur++] - '0');
    while (is_digit(c.text[c.cur]) || c.text[c.cur] == ':') {
        base = c.text[c.cur] == ':' ? base * 6 : base * 10 + u32(c.text[c.cur] - '0');
        if (base > PROTOCOL_NUMBER_MAX) base = PROTOCOL_NUMBER_MAX;
        ++c.cur;
    }
    if (!is_blank(c.text[c.cur])) return bad_argument(c);
    c.skip_spaces();
    i64 whole;
    if (!is_digit(c.text[c.cur]) || !c.number(whole)) return bad_argument(c);
    const u32 inc = u32(clamp_number(whole, 0, PROTOCOL_NUMBER_MAX));
    // A fractional increment ("0.05", as xboard writes fast controls) counts to the millisecond.
    u32 fraction_ms = 0;
    if (c.text[c.cur] == '.') {
        ++c.cur;
        for (u32 scale = 100; is_digit(c.text[c.cur]); scale /= 10, ++c.cur)
            fraction_ms += u32(c.text[c.cur] - '0') * scale;
    }
    if (!c.at_line_end() && !is_blank(c.text[c.cur])) return bad_argument(c);
    Xb.moves_to_go = Xb.moves_per_control = moves;
    Xb.increment_ms =
        u32(u64(inc) * 1000 + fraction_ms > PROTOCOL_NUMBER_MAX ? PROTOCOL_NUMBER_MAX
                                                                : u64(inc) * 1000 + fraction_ms);
    Xb.fixed_time = 0;  // a clock control replaces a fixed time per move
    log_write(LOG_LEVEL, moves, base, inc);
}

// "st N": N seconds for every move; 0 or less: no fixed time (the clock rules again).
void cmd_st(Chunk& c) {
    c.skip_spaces();
    i64 s;
    if (!number_word(c, s)) return bad_argument(c);
    const u64 ms = s > 0 ? u64(s) * 1000 : 0;
    Xb.fixed_time = u32(ms > PROTOCOL_NUMBER_MAX ? PROTOCOL_NUMBER_MAX : ms);
}

// "sd N": search no deeper than N plies.
void cmd_sd(Chunk& c) {
    c.skip_spaces();
    u32 d;
    if (!protocol_number(c, d)) return bad_argument(c);
    Xb.depth_limit = d < 1 ? 1 : d > u32(MAX_DEPTH) ? u32(MAX_DEPTH) : d;
}

void cmd_go(Chunk&) {
    stop_background_search();
    Xb.force_mode = false;
    // The engine thinks for the side to move, whatever happened since "new".
    Xb.move_requested = Xb.position_valid;
    log_write(Xb.position_valid ? LOG_GO : LOG_GO_NOT_MY_TURN);
}

void cmd_analyze(Chunk&) {
    Xb.force_mode = true;
    Xb.analyze_mode = true;
    log_write(LOG_ANALYZE);
}

// "exit" leaves analysis: the analysis ends at once.
void cmd_exit(Chunk&) {
    Xb.analyze_mode = false;
    Xb.force_mode = true;
    stop_background_search();
    log_write(LOG_EXIT);
}

// "undo" takes back one ply, "remove" two (the user's move and the engine's reply); neither
// asks the engine to move.
void take_back(u32 plies) {
    stop_background_search();
    game_take_back(Xb.game, plies);
    Xb.move_requested = false;
}
void cmd_undo(Chunk&) { take_back(1); }
void cmd_remove(Chunk&) { take_back(2); }

// The longest number "ping" echoes (a GUI counts its pings in an int).
constexpr size_t PING_NUMBER_MAX = 32;

// "ping N" is answered once every earlier command has run, the engine's move included, with N
// as it came.
void cmd_ping(Chunk& c) {
    c.skip_spaces();
    const size_t start = c.cur;
    i64 n;
    if (!number_word(c, n) || c.cur - start > PING_NUMBER_MAX) return bad_argument(c);
    if (Xb.move_requested && !Xb.force_mode && !Xb.analyze_mode) end_of_chunk();
    finish_own_move();
    search_settle();
    game_refresh_sums(Xb.game);  // a coefficient vector that waited values the pieces anew
    send(TEXT_PONG, int(c.cur - start), c.text + start);
}

void cmd_move_now(Chunk&) { move_now(); }

// "hint": the reply the engine expects, when it has one for this position.
void cmd_hint(Chunk&) {
    char text[8];
    if (expected_reply_text(text)) send(TEXT_HINT, text);
}

void cmd_post(Chunk&) { relaxed_store(Xb.post, true); }

void cmd_nopost(Chunk&) { relaxed_store(Xb.post, false); }

// Developers' view of the game: the position, its legal moves and the keys the search will
// treat as repeated. Not part of the protocol; interfaces never send it.
void cmd_dump(Chunk&) {
    const Position& pos = Xb.game.pos;
    char fen[128];
    print_fen(fen, pos, Xb.game.fullmove);
    send("dump fen %s", fen);
    Move list[MAX_MOVES];
    const u32 n = Xb.position_valid ? generate_legal_moves(pos, list) : 0;
    char line[MAX_MOVES * 6 + 16];
    u32 len = 0;
    for (u32 i = 0; i < n; ++i) {
        line[len++] = ' ';
        len += entry_text(line + len, pv_entry_of(pos, list[i], 0), xboard_castling());
    }
    line[len] = '\0';
    send("dump moves%s\n", line);
    u64 repeated[GAME_SLOT];
    const u32 count = repeated_positions(Xb.game.history, Xb.game.history_count, pos.halfmove,
                                         repeated, GAME_SLOT);
    len = 0;
    for (u32 i = 0; i < count && len + 20 < sizeof line; ++i)
        len += u32(std::snprintf(line + len, sizeof line - len, " %016llx",
                                 (unsigned long long)repeated[i]));
    line[len] = '\0';
    send("dump repeated%s\n", line);
    // The evaluation a search from the position uses; a search in the background (analysis,
    // pondering) gives way to it and starts again after the chunk.
    stop_background_search();
    EvalTrace trace;
    const bool evaluated = Xb.position_valid && search_evaluation_trace(pos, trace);
    send("dump eval %d\n", evaluated ? trace.score : 0);
}

// A move as xboard writes it: coordinates, castling as O-O / O-O-O (Chess960) or as the king's
// step; a promotion without a letter is a queen's, and a piece letter on a move that promotes
// nothing is ignored (a letter that names no piece makes the move illegal).
bool xboard_move(const Position& pos, const char* text, Move& m, u32& selector) {
    if (parse_move_text(pos, text, m, selector)) return true;
    const size_t len = std::strlen(text);
    if ((len != 4 && len != 5) || !has_move_shape(text)) return false;
    const u32 from = make_square(u32(text[0] - 'a'), u32(text[1] - '1'));
    const u32 to = make_square(u32(text[2] - 'a'), u32(text[3] - '1'));
    const bool promotion = is_promotion(pos, from, to);
    if ((len == 4 && promotion) ||
        (len == 5 && !promotion && promotion_selector(text[4], selector))) {
        char coords[8];
        std::memcpy(coords, text, 4);
        coords[4] = promotion ? 'q' : '\0';
        coords[5] = '\0';
        selector = 0;
        return parse_move_text(pos, coords, m, selector);
    }
    return false;
}

// A word with the shape of a move: played when it is legal in the game position, otherwise
// answered with "Illegal move" and nothing changes.
void cmd_move(Chunk& c) {
    const size_t start = c.cur;
    c.to_word_end();
    const size_t len = c.cur - start;
    char text[16];
    const size_t shown = len < sizeof text - 1 ? len : sizeof text - 1;
    std::memcpy(text, c.text + start, shown);
    text[shown] = '\0';

    const Position& pos = Xb.game.pos;
    Move m = NO_MOVE;
    u32 selector = 0;
    const bool legal =
        Xb.position_valid && len < sizeof text && xboard_move(pos, text, m, selector);
    if (!legal) {
        send(TEXT_ILLEGAL_MOVE, text);
        return;
    }

    const bool hit = !Xb.force_mode && ponder_hit(m, selector);
    if (!hit) stop_background_search();
    const u32 mover = pos.side;
    const bool promotion = is_promotion(pos, m.from, m.to);
    char coords[8];
    move_to_text(coords, m.from, m.to, false, 0);
    game_play(Xb.game, m.from, m.to, selector);
    Xb.move_requested = true;
    if (hit) ponder_hit_played();
    log_write(LOG_MOVED, mover == WHITE ? "white" : "black", coords[0], coords[1], coords[2],
              coords[3], Xb.force_mode ? "" : LOG_MOVED_READY);
    if (promotion && len == 5) log_write(LOG_PROMOTION, text[4]);
    if (!Xb.force_mode) {
        Xb.move_parity = 1;
    } else if (Xb.move_parity == 1) {
        Xb.move_parity = 0;
        if (Xb.moves_to_go) --Xb.moves_to_go;
    } else {
        Xb.move_parity = 1;
    }
}

// "usermove MOVE": the move, as sent by a GUI that was asked for the word.
void cmd_usermove(Chunk& c) {
    c.skip_spaces();
    if (c.at_line_end()) return bad_argument(c);
    cmd_move(c);
}

// O-O or O-O-O (also written with zeros) followed by a blank or the end.
bool is_castling_word(const char* t) {
    const auto o = [](char ch) { return ch == 'O' || ch == '0'; };
    if (!(o(t[0]) && t[1] == '-' && o(t[2]))) return false;
    const size_t n = t[3] == '-' && o(t[4]) ? 5 : 3;
    return !t[n] || is_blank(t[n]);
}

// How a command meets the engine's own search when it arrives during it.
enum WhileThinking : u8 {
    AT_ONCE,    // takes effect at once (clock values, pondering and output switches)
    ABANDON,    // the search is abandoned without a move, then the command runs
    AFTER_MOVE  // runs after the engine's move has been sent
};

struct Command {
    const char* word;
    bool whole_word;  // false: recognised by its first letters, as xboard's first commands were
    WhileThinking during_search;
    void (*run)(Chunk&);
};

// clang-format off
const Command Commands[] = {
    {"new",      false, ABANDON,    cmd_new},
    {"quit",     false, AT_ONCE,    cmd_quit},
    {"xboard",   false, AFTER_MOVE, cmd_xboard},
    {"protover", false, AFTER_MOVE, cmd_protover},
    {"cores",    false, AFTER_MOVE, cmd_cores},
#if MEMORY_COMMAND
    {"memory",   false, AFTER_MOVE, cmd_memory},
#endif
    {"setboard", false, AFTER_MOVE, cmd_setboard},
    {"egtpath",  false, AFTER_MOVE, cmd_egtpath},
    {"white",    false, AFTER_MOVE, cmd_white},
    {"black",    false, AFTER_MOVE, cmd_black},
    {"name",     false, AT_ONCE,    cmd_name},
    {"time",     false, AT_ONCE,    cmd_time},
    {"otim",     false, AT_ONCE,    cmd_otim},
    {"hard",     false, AT_ONCE,    cmd_hard},
    {"easy",     false, AT_ONCE,    cmd_easy},
    {"force",    false, ABANDON,    cmd_force},
    {"result",   false, ABANDON,    cmd_result},
    {"level",    false, AFTER_MOVE, cmd_level},
    {"option",   true,  AFTER_MOVE, cmd_option},
    {"go",       false, AFTER_MOVE, cmd_go},
    {"analyze",  false, AFTER_MOVE, cmd_analyze},
    {"exit",     false, AFTER_MOVE, cmd_exit},
    {"?",        true,  AT_ONCE,    cmd_move_now},
    {"ping",     true,  AFTER_MOVE, cmd_ping},
    {"st",       true,  AFTER_MOVE, cmd_st},
    {"sd",       true,  AFTER_MOVE, cmd_sd},
    {"undo",     true,  AFTER_MOVE, cmd_undo},
    {"remove",   true,  AFTER_MOVE, cmd_remove},
    {"post",     true,  AT_ONCE,    cmd_post},
    {"nopost",   true,  AT_ONCE,    cmd_nopost},
    {"dump",     true,  AFTER_MOVE, cmd_dump},
    {"usermove", true,  AFTER_MOVE, cmd_usermove},
    {"variant",  true,  AFTER_MOVE, cmd_variant},
    {"hint",     true,  AFTER_MOVE, cmd_hint},
};
// clang-format on

// Commands of the protocol that change nothing here: answers to the feature requests, the
// opponent's kind and rating, draw offers, book and pause requests, and the board-editing and
// highlighting commands of features this engine does not announce ("memory" too, in the build
// with a fixed table).
const char* const QuietCommands[] = {
    "accepted",  "rejected", "random",  "computer", "ics",    "rating", "draw", "bk",
    "pause",     "resume",   "edit",    "lift",     "put",    "hover",  "nps",  "setscore",
    "playother", "exclude",  "include", "book",     "memory", "#",      "c"};

// Runs one command (or move, or unknown word) at the cursor.
void dispatch_word(Chunk& c) {
    for (const Command& cmd : Commands) {
        if (!(cmd.whole_word ? c.is_word(cmd.word) : c.starts_with(cmd.word))) continue;
        if (running_search() == SEARCH_OWN_MOVE) {
            if (cmd.during_search == ABANDON)
                abandon_search();
            else if (cmd.during_search == AFTER_MOVE)
                finish_own_move();
        }
        // The command reads its arguments, if any, from the first one on.
        CommandStart = c.cur;
        c.advance(std::strlen(cmd.word));
        c.skip_spaces();
        cmd.run(c);
        return;
    }
    if (has_move_shape(c.text + c.cur) || is_castling_word(c.text + c.cur)) {
        finish_own_move();
        cmd_move(c);
        return;
    }
    // Unknown words take their whole line with them, so that an argument is never run as a
    // command. The commands of the protocol that this engine needs not act on pass in silence;
    // anything else is answered as the protocol asks.
    log_write(LOG_UNRECOGNIZED, c.text + c.cur);
    char word[64];
    c.take_word(word, sizeof word);
    c.to_line_end();
    for (const char* quiet : QuietCommands)
        if (!std::strcmp(word, quiet)) return;
    send(TEXT_UNKNOWN_COMMAND, word);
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
        dispatch_word(c);
        c.skip_blanks();
        log_flush();
    }
    return dispatched;
}

void xboard_loop(char* chunk, InputEvent event) {
    for (;; event = input_next(chunk)) {
        switch (event) {
        case INPUT_WAKE: complete_finished_search(); break;
        case INPUT_LINES:
            log_write(LOG_IN, chunk);
            if (dispatch_chunk(chunk)) end_of_chunk();
            break;
        case INPUT_LAST:
            if (dispatch_chunk(chunk)) end_of_chunk();
            break;
        case INPUT_TOO_LONG: {
            // Said, and a ping still answered (its number is at the line's beginning).
            char head[INPUT_LONG_LINE_HEAD + 1];
            const bool ping = long_line_head(chunk, head, sizeof head, "ping");
            send(TEXT_LINE_TOO_LONG, head);
            if (starts_with_word(chunk, "setboard")) {
                // As a refused position: the GUI shows one the engine does not have.
                finish_own_move();
                stop_background_search();
                Xb.position_valid = false;
            }
            if (ping) {
                Chunk c{chunk, 0};
                c.skip_spaces();
                c.advance(4);
                c.skip_spaces();
                i64 n = 0;
                c.number(n);
                char command[32];
                std::snprintf(command, sizeof command, "ping %lld", (long long)n);
                dispatch_chunk(command);
            }
            break;
        }
        case INPUT_END:
            // The GUI has gone: a search of the engine's own move stops (its move still goes
            // out), and the process ends.
            move_now();
            finish_own_move();
            search_shutdown();
            log_close();
            process_exit(0);
        }
    }
}
