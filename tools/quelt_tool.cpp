// Developer tool: perft, eval, search, bench and probe on the engine's own code.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "engine/startup.h"
#include "engine/xboard_thinking.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/trace.h"
#include "platform/platform.h"
#include "platform/texts.h"
#include "search/parallel.h"
#include "search/service.h"
#include "search/tt.h"
#include "tablebase/egt.h"
#include "tools/tune.h"

namespace {

constexpr int MAX_PERFT_DEPTH = 12;
constexpr int MAX_THREADS = 64;

int usage(FILE* out = stderr, int code = 2) {
    std::fprintf(out,
                 "usage: quelt-tool perft \"<FEN>\"|startpos <depth 1..%d>\n"
                 "       quelt-tool eval [--terms] \"<FEN>\"|-\n"
                 "       quelt-tool search \"<FEN>\"|startpos|- <depth 1..%d>\n"
                 "       quelt-tool bench [depth 1..%d] [threads 1..%d]\n"
                 "       quelt-tool probe \"<FEN>\"|- [directory]\n"
                 "       quelt-tool coefficients\n"
                 "       quelt-tool tune DATA [options] (quelt-tool tune --help)\n"
                 "       quelt-tool --help | --version\n"
                 "eval shows the evaluation with the pawn table as at start-up, as the evaluation "
                 "tests pin it\n(the engine's own eval turns it to the position's kings first, as "
                 "a search from it does).\n"
                 "eval, search, bench and coefficients take --coefficients FILE: the coefficient "
                 "vector of a\n"
                 "file in the form the diagnostic build writes (base,effective per line).\n",
                 MAX_PERFT_DEPTH, MAX_DEPTH, MAX_DEPTH, MAX_THREADS);
    return code;
}

// A whole decimal number within [low, high]; anything else is refused.
bool parse_int(const char* text, int low, int high, int& out) {
    if (!text || !*text) return false;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > high) return false;
    }
    if (v < low) return false;
    out = int(v);
    return true;
}

const char* fen_arg(const char* text) {
    return std::strcmp(text, "startpos") == 0 ? START_FEN : text;
}

// Counts leaf paths; promotions count once per piece.
u64 perft(Position& pos, int depth) {
    if (depth <= 1) return count_legal_moves(pos);
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, list);
    u64 count = 0;
    for (u32 i = 0; i < n; ++i) {
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, list[i].from, list[i].to, u);
            count += perft(pos, depth - 1);
            unmake_move(pos, u);
            if (!(u.kind & KIND_PROMOTION)) break;
        }
    }
    return count;
}

int cmd_perft(const char* fen, int depth) {
    // Perft never probes the hash tables: make_move need not fetch their entries ahead.
    prefetch_off();
    Position pos = {};
    if (parse_fen(fen, pos, true) < 0) {
        std::fprintf(stderr, "invalid FEN\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, list);
    u64 total = 0;
    for (u32 i = 0; i < n; ++i) {
        MoveUndo u;
        for (u.promotion = 0; u.promotion < 4; ++u.promotion) {
            make_move(pos, list[i].from, list[i].to, u);
            const bool promo = u.kind & KIND_PROMOTION;
            const u64 c = depth > 1 ? perft(pos, depth - 1) : 1;
            unmake_move(pos, u);
            char text[8];
            move_to_text(text, list[i].from, list[i].to, promo, u.promotion);
            std::printf("%s %llu\n", text, (unsigned long long)c);
            total += c;
            if (!promo) break;
        }
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "time %.3f s, %.2f Mnps\n", secs, secs > 0 ? total / secs / 1e6 : 0.0);
    std::printf("nodes %llu\n", (unsigned long long)total);
    return 0;
}

// Prints "eval <score>" for one FEN (side to move's view), or "eval invalid"; with the terms,
// the table of the evaluation term by term first.
void eval_one(const char* text, bool terms) {
    Position pos = {};
    if (parse_fen(text, pos, true) < 0) {
        std::printf("eval invalid\n");
        return;
    }
    if (terms) {
        EvalTrace trace;
        eval_trace(pos, trace);
        static char table[4096];
        eval_trace_text(trace, table, sizeof table);
        std::fputs(table, stdout);
    }
    std::printf("eval %d\n", evaluate_position(pos));
}

int cmd_eval(const char* arg, bool terms) {
    if (std::strcmp(arg, "-") != 0) {
        eval_one(fen_arg(arg), terms);
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) eval_one(line.c_str(), terms);
    return 0;
}

// Thinking lines as the engine sends them to xboard.
void print_line(const SearchInfo& info) {
    char text[THINKING_LINE_CAPACITY];
    xboard_thinking_text(info, NO_MOVE, text);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

struct FixedSearch {
    bool ok;
    SearchResult result;
    u64 nodes;
    double seconds;  // search time only, table clearing excluded
};

// Searches one position to a fixed depth (analysis mode: no time limit) with fresh tables; with
// `busy`, samples the threads busy during the search into it.
FixedSearch search_fixed(const char* text, int depth, bool print, BusyProfile* busy = nullptr) {
    FixedSearch fs = {};
    Position pos = {};
    if (parse_fen(text, pos, true) < 0) {
        std::fprintf(stderr, "invalid FEN: %s\n", text);
        return fs;
    }
    // A new game for every search: nothing of an earlier one is left in the tables, and the
    // whole table is in use (node counts depend on its size).
    search_new_game();
    search_prepare();
    SearchRequest r = {};
    r.root = pos;
    r.limits.mode = MODE_ANALYSIS;
    r.limits.max_depth = depth;
    if (print) r.reporter.line = print_line;
    if (busy) busy_profile_start(*busy);
    const auto start = std::chrono::steady_clock::now();
    search_start(r);
    search_wait();
    fs.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (busy) busy_profile_stop();  // after the clock: its last sleep is not search time
    fs.result = search_result();
    fs.nodes = fs.result.nodes;
    fs.ok = true;
    return fs;
}

// One search: its thinking lines and "bestmove <move> score <s> nodes <n>"; false for a bad FEN.
bool search_one(const char* text, int depth) {
    const FixedSearch fs = search_fixed(text, depth, true);
    if (!fs.ok) return false;
    char move[8];
    const Move e = fs.result.pv[0];
    move_to_text(move, pv_move(e).from, pv_move(e).to, pv_is_promotion(e), pv_selector(e));
    std::printf("bestmove %s score %d nodes %llu\n", move, fs.result.score,
                (unsigned long long)fs.nodes);
    return true;
}

// One FEN, or "-": every FEN line of standard input in turn.
int cmd_search(const char* arg, int depth) {
    if (std::strcmp(arg, "-") != 0) return search_one(fen_arg(arg), depth) ? 0 : 2;
    std::string line;
    bool ok = true;
    while (std::getline(std::cin, line))
        if (!line.empty() && line[0] != '#') ok = search_one(line.c_str(), depth) && ok;
    return ok ? 0 : 2;
}

// Prints "wdl <v> dtz <d>" for one FEN ("dtz none" without a distance), or "wdl none".
void probe_one(const char* text) {
    Position pos = {};
    if (parse_fen(text, pos, true) < 0) {
        std::printf("wdl none\n");
        return;
    }
    i32 success = 1;
    const i32 wdl = egt_wdl(pos, -2, 2, success);
    if (success == 0) {
        std::printf("wdl none\n");
        return;
    }
    success = 1;
    const i32 dtz = egt_dtz(pos, success);
    if (success == 0)
        std::printf("wdl %d dtz none\n", wdl);
    else
        std::printf("wdl %d dtz %d\n", wdl, dtz);
}

int cmd_probe(const char* arg, const char* dir) {
    egt_set_announce(false);
    egt_set_table_count(egt_register_all(dir ? dir : ""));
    if (std::strcmp(arg, "-") != 0) {
        probe_one(fen_arg(arg));
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        probe_one(line.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// The share of the search time with 0, 1, ... threads busy (up to the threads the search used),
// their mean, and the share with no split point open (no work could be shared).
void print_busy_profile(const BusyProfile& p, u32 threads) {
    if (!p.samples) return;
    const double n = double(p.samples);
    double mean = 0;
    for (u32 k = 0; k <= threads; ++k) mean += k * double(p.at[k]) / n;
    std::printf("bench busy threads %.2f, share of the time with 0..%u busy:", mean, threads);
    for (u32 k = 0; k <= threads; ++k) std::printf(" %.1f", 100 * double(p.at[k]) / n);
    std::printf(" %%, no split point %.1f %%\n", 100 * double(p.no_split) / n);
}

int cmd_bench(int depth, int threads) {
    static const char* const positions[] = {
#include "tools/bench_positions.inc"
    };
    if (threads > 1) search_change(SETTING_THREADS, threads, nullptr, 0);
    u64 total = 0;
    double seconds = 0;
    BusyProfile busy = {};
    for (const char* fen : positions) {
        const FixedSearch fs = search_fixed(fen, depth, false, threads > 1 ? &busy : nullptr);
        if (!fs.ok) return 2;
        char move[8];
        move_to_text(move, fs.result.move.from, fs.result.move.to, false, 0);
        std::printf("%-70s %s %6d %12llu %8.0f ms\n", fen, move, fs.result.score,
                    (unsigned long long)fs.nodes, fs.seconds * 1000);
        total += fs.nodes;
        seconds += fs.seconds;
    }
    if (threads > 1) print_busy_profile(busy, search_threads());
    std::printf("bench time %.0f ms, depth %d, threads %d\n", seconds * 1000, depth, threads);
    std::printf("bench %llu nodes %llu nps\n", (unsigned long long)total,
                (unsigned long long)(seconds > 0 ? double(total) / seconds : 0));
    return 0;
}

// Puts the vector of a coefficient file in use; false (and why, on standard error) when the
// file is refused.
bool load_coefficients(const char* path) {
    static i16 deltas[COEFFICIENT_COUNT];
    const CoefficientFileResult r = read_coefficient_file(path, deltas);
    if (r.error != COEFF_FILE_OK) {
        char text[512];
        coefficient_file_message(r, path, text, sizeof text);
        std::fprintf(stderr, "quelt-tool: %s\n", text);
        return false;
    }
    search_change(SETTING_COEFFICIENTS, 0, deltas, sizeof deltas);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    standard_output_as_bytes();  // the same output lines on every system
    if (argc < 2) return usage();
    const char* cmd = argv[1];
    if (argc == 2 && !std::strcmp(cmd, "--help")) return usage(stdout, 0);
    if (argc == 2 && !std::strcmp(cmd, "--version")) {
        std::printf(TEXT_VERSION, ENGINE_NAME);
        return 0;
    }
    // "--coefficients FILE" anywhere after the command: taken out before the other arguments.
    const char* coefficients = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--coefficients") != 0) continue;
        if (i + 1 >= argc || coefficients) return usage();
        coefficients = argv[i + 1];
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    if (coefficients && std::strcmp(cmd, "eval") && std::strcmp(cmd, "search") &&
        std::strcmp(cmd, "bench") && std::strcmp(cmd, "coefficients") && std::strcmp(cmd, "tune"))
        return usage();
    int depth = 0, threads = 1;
    // Arguments are checked before anything is built.
    if (!std::strcmp(cmd, "perft")) {
        if (argc != 4 || !parse_int(argv[3], 1, MAX_PERFT_DEPTH, depth)) return usage();
    } else if (!std::strcmp(cmd, "eval")) {
        const bool terms = argc == 4 && !std::strcmp(argv[2], "--terms");
        if (!terms && (argc != 3 || !std::strcmp(argv[2], "--terms"))) return usage();
    } else if (!std::strcmp(cmd, "search")) {
        if (argc != 4 || !parse_int(argv[3], 1, MAX_DEPTH, depth)) return usage();
    } else if (!std::strcmp(cmd, "probe")) {
        if (argc != 3 && argc != 4) return usage();
    } else if (!std::strcmp(cmd, "coefficients")) {
        if (argc != 2) return usage();
    } else if (!std::strcmp(cmd, "tune")) {
        if (!tune_arguments(argc, argv)) return 2;
    } else if (!std::strcmp(cmd, "bench")) {
        depth = 10;
        if (argc > 4 || (argc >= 3 && !parse_int(argv[2], 1, MAX_DEPTH, depth)) ||
            (argc == 4 && !parse_int(argv[3], 1, MAX_THREADS, threads)))
            return usage();
    } else {
        return usage();
    }
    startup(false);
    if (coefficients && !load_coefficients(coefficients)) return 2;
    if (!std::strcmp(cmd, "tune")) return cmd_tune(argc, argv);
    if (!std::strcmp(cmd, "coefficients")) {
        write_coefficients(stdout);  // the vector in use, as the diagnostic build dumps it
        return 0;
    }
    if (!std::strcmp(cmd, "perft")) return cmd_perft(fen_arg(argv[2]), depth);
    if (!std::strcmp(cmd, "eval")) return cmd_eval(argv[argc - 1], argc == 4);
    if (!std::strcmp(cmd, "probe")) return cmd_probe(argv[2], argc == 4 ? argv[3] : nullptr);
    // Searches use the hash size every deliverable can have, so that all agree on node counts.
    search_change(SETTING_HASH_MB, 256, nullptr, 0);  // 2^25 entries
    if (!std::strcmp(cmd, "search")) return cmd_search(fen_arg(argv[2]), depth);
    return cmd_bench(depth, threads);
}
