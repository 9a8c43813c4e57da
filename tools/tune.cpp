// quelt-tool tune: fits the evaluation's coefficients to game results.
//
// Each position of the data is labelled with its game's result (White's view). The model is
// the logistic curve of the evaluation: the expected result of a position is
// 1 / (1 + exp(-K * eval)), and the loss is the mean squared difference to the results. K is
// fitted first with the coefficients in use; then the coefficients by mini-batch Adam.
//
// For a fixed position the evaluation is (almost) linear in the coefficients: phase-tapered
// sums of table entries. So the tuner measures, once, what each coefficient adds to each
// position's evaluation (a step of the coefficient through the real evaluation, middlegame and
// endgame sums apart) and trains the linear model those measurements give. What is not linear
// (the king-safety product, the clamp of the material table, the rounding of the blend) is
// caught by measuring again every few epochs at the rounded coefficients. Every coefficient
// keeps its place in the vector, so the ties of the vector (mirrored files, symmetric tables)
// stay as they are; values stay whole numbers in 16 bits.
#include "tools/tune.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>
#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pst.h"
#include "eval/trace.h"
#include "platform/platform.h"
#include "search/order.h"
#include "search/service.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <sys/wait.h>
#include <unistd.h>
#define QUELT_TUNE_FORK 1
#else
#define QUELT_TUNE_FORK 0
#endif

namespace {

// The step of a coefficient when its effect is measured: big enough that the rounding of the
// king-safety product (a 32nd) is small against it.
constexpr i32 STEP = 8;
// Effective values stay inside this, with room below the 16-bit limits of the cells.
constexpr i32 VALUE_LIMIT = 30000;

struct Feature {
    u16 e;    // coefficient
    i16 mid;  // what STEP on it adds to the middlegame sum (White's view)
    i16 end;  // ... to the endgame sum
};

struct Sample {
    Position pos;
    float result;  // the target: 1, 0.5 or 0 for White, or that blended with the search's score
    u8 wings;      // the kings' wings, which orient the pawn table as a search from here would
    float w_mid, w_end;  // the phases' shares, divided by STEP
    float base;          // the evaluation (White's view) where the features were measured
    float score;         // the search's score in centipawns, White's view (NaN: none)
    float game;          // the game's result alone
    std::vector<Feature> f;
};

struct Options {
    const char* data = nullptr;
    const char* heldout = nullptr;
    const char* out = "quelt-tuned.csv";
    u32 threads = 1;
    u32 epochs = 100;
    u32 batch = 16384;
    double rate = 0.5;
    u32 refresh = 10;
    u32 patience = 4;
    u64 limit = 0;
    u32 seed = 1;
    double seconds = 0;  // stop after about this long (0: no limit)
    // The weight of the game's result in the target; the rest is the search's score there,
    // turned into an expected result by the same curve (lines without a score: the result).
    double result_weight = 1.0;
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: quelt-tool tune DATA [--heldout FILE] [--out FILE] [--threads N]\n"
                 "         [--epochs N] [--batch N] [--rate X] [--refresh N] [--patience N]\n"
                 "         [--limit N] [--seed N] [--seconds S] [--result-weight W]\n"
                 "         [--coefficients FILE]\n"
                 "DATA and FILE: one position a line, \"FEN;result[;score]\" with result 1.0, 0.5\n"
                 "or 0.0 for White and the search's score in centipawns for White; the target is\n"
                 "W times the result plus 1 - W times the score's expected result (default W 1).\n"
                 "Writes the fitted vector (base,effective lines) to --out (quelt-tuned.csv).\n");
    return 2;
}

bool number(const char* t, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(t, &end);
    if (!*t || *end || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') {
            if (o.data) return false;
            o.data = a;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        double x = 0;
        if (!std::strcmp(a, "--heldout"))
            o.heldout = v;
        else if (!std::strcmp(a, "--out"))
            o.out = v;
        else if (!std::strcmp(a, "--threads") && number(v, 1, 64, x))
            o.threads = u32(x);
        else if (!std::strcmp(a, "--epochs") && number(v, 1, 100000, x))
            o.epochs = u32(x);
        else if (!std::strcmp(a, "--batch") && number(v, 1, 1e8, x))
            o.batch = u32(x);
        else if (!std::strcmp(a, "--rate") && number(v, 1e-6, 1e4, x))
            o.rate = x;
        else if (!std::strcmp(a, "--refresh") && number(v, 0, 100000, x))
            o.refresh = u32(x);
        else if (!std::strcmp(a, "--patience") && number(v, 1, 100000, x))
            o.patience = u32(x);
        else if (!std::strcmp(a, "--limit") && number(v, 0, 1e12, x))
            o.limit = u64(x);
        else if (!std::strcmp(a, "--seed") && number(v, 0, 4e9, x))
            o.seed = u32(x);
        else if (!std::strcmp(a, "--seconds") && number(v, 0, 1e7, x))
            o.seconds = x;
        else if (!std::strcmp(a, "--result-weight") && number(v, 0, 1, x))
            o.result_weight = x;
        else
            return false;
    }
    return o.data != nullptr;
}

// Runs f(begin, end) on `threads` slices of [0, n), on the platform's threads (a slice whose
// thread cannot be started runs here).
template <class F>
void parallel(u32 threads, size_t n, F&& f) {
    if (threads <= 1 || n < 2 * threads) {
        f(size_t(0), n);
        return;
    }
    struct Slice {
        std::remove_reference_t<F>* f;
        size_t begin, end;
        ThreadHandle handle;
    };
    void* (*run)(void*) = [](void* p) -> void* {
        Slice& s = *static_cast<Slice*>(p);
        (*s.f)(s.begin, s.end);
        return nullptr;
    };
    std::vector<Slice> slices(threads);
    for (u32 t = 0; t < threads; ++t) {
        slices[t] = {&f, n * t / threads, n * (t + 1) / threads, {}};
        if (!thread_start(slices[t].handle, run, &slices[t])) run(&slices[t]);
    }
    for (Slice& s : slices) thread_wait(s.handle, 0);
}

// ---- Data ----

struct LoadCounts {
    u64 lines = 0, bad = 0, in_check = 0, capture = 0, kept = 0;
};

// A capture or promotion that wins material by exchange: the position is not quiet, its static
// evaluation is not what the game went on to show.
bool has_winning_capture(const Position& pos, SearchState& st) {
    Move list[MAX_MOVES];
    const u32 n = generate_legal_moves(pos, list);
    st.pos = pos;
    for (u32 i = 0; i < n; ++i) {
        const Move m = list[i];
        const u8 piece = pos.board[m.from];
        const bool pawn = type_of(piece) == PAWN;
        const bool capture = pos.board[m.to] && !is_castling_960(pos, m.from, m.to);
        const bool promotion = pawn && (rank_of(m.to) == 0 || rank_of(m.to) == 7);
        const bool en_passant = pawn && m.to == pos.ep_square;
        if (promotion || en_passant) return true;
        if (capture && see(st, m.from, m.to) > 0) return true;
    }
    return false;
}

// "FEN;result[;score]"; without a score, NaN.
bool read_line(const std::string& line, Sample& s) {
    const size_t semi = line.find(';');
    if (semi == std::string::npos) return false;
    const std::string fen = line.substr(0, semi);
    const size_t semi2 = line.find(';', semi + 1);
    const std::string result =
        line.substr(semi + 1, semi2 == std::string::npos ? semi2 : semi2 - semi - 1);
    double r = 0, score = std::nan("");
    if (!number(result.c_str(), 0, 1, r) || (r != 0 && r != 0.5 && r != 1)) return false;
    if (semi2 != std::string::npos && !number(line.c_str() + semi2 + 1, -1e6, 1e6, score))
        return false;
    s.pos = {};
    if (parse_fen(fen.c_str(), s.pos, true) < 0) return false;
    s.result = s.game = float(r);
    s.score = float(score);
    s.wings = u8(2 * (s.pos.king_square[0] < 32) + (s.pos.king_square[1] < 32));
    return true;
}

bool load(const char* path, u64 limit, std::vector<Sample>& out, LoadCounts& c) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "quelt-tool tune: cannot open %s\n", path);
        return false;
    }
    static SearchState st;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) && (!limit || c.kept < limit)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        ++c.lines;
        Sample s;
        if (!read_line(line, s)) {
            ++c.bad;
        } else if (checkers(s.pos)) {
            ++c.in_check;
        } else if (has_winning_capture(s.pos, st)) {
            ++c.capture;
        } else {
            ++c.kept;
            out.push_back(std::move(s));
        }
    }
    std::fclose(f);
    // Grouped by the kings' wings: one orientation of the pawn table serves a whole group.
    std::stable_sort(out.begin(), out.end(),
                     [](const Sample& a, const Sample& b) { return a.wings < b.wings; });
    return true;
}

// ---- The real evaluation ----

// Calls f(sample, trace) for every sample of [p, p + n) (sorted by wings), each group with its
// pawn table oriented (the trace's total, like the evaluation's, takes the piece squares from
// the position's own sums), on `threads` threads.
template <class F>
void trace_range(Sample* p, size_t n, u32 threads, F&& f) {
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && p[j].wings == p[i].wings) ++j;
        orient_pawn_table(p[i].pos);
        parallel(threads, j - i, [&](size_t b, size_t e) {
            EvalTrace tr;
            for (size_t k = i + b; k < i + e; ++k) {
                // The position's sums with the tables in use, as a search's root has them.
                p[k].pos.pst_mid = i16(pst_sum_mid(p[k].pos));
                p[k].pos.pst_end = i16(pst_sum_end(p[k].pos));
                eval_trace(p[k].pos, tr);
                f(p[k], tr);
            }
        });
        i = j;
    }
}
template <class F>
void trace_all(std::vector<Sample>& v, u32 threads, F&& f) {
    trace_range(v.data(), v.size(), threads, f);
}

// The coefficients of the piece-square tables, and those of the material table.
bool in_pst(u32 e) { return e >= 88 && e < 504; }
bool in_material(u32 e) { return (e >= 824 && e <= 826) || (e >= 853 && e < 1040); }

struct Range {
    Sample* p;
    size_t n;
};

// Measures the features of the samples of the ranges at the vector `deltas` (in use), alone.
void measure_ranges(const Range* ranges, u32 count, const i16* deltas, bool report) {
    // The sums at the vector itself, by sample, then at each coefficient stepped.
    std::vector<i32> mid, end;
    for (u32 r = 0; r < count; ++r)
        trace_range(ranges[r].p, ranges[r].n, 1, [&](Sample& s, const EvalTrace& tr) {
            s.base = float(tr.white_view);
            s.w_mid = float(1024 - tr.endgame_weight) / (1024.0f * STEP);
            s.w_end = float(tr.endgame_weight) / (1024.0f * STEP);
            s.f.clear();
            mid.push_back(tr.mid);
            end.push_back(tr.end);
        });
    static i16 stepped[COEFFICIENT_COUNT];
    std::memcpy(stepped, deltas, sizeof stepped);
    const auto start = Clock::now();
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e) {
        stepped[e] = i16(deltas[e] + STEP);
        set_coefficient_deltas(stepped);
        // Only the tables built from this coefficient or the one before change (the trace
        // reads no cache).
        if (in_pst(e) || (e && in_pst(e - 1))) init_piece_square();
        if (in_material(e) || (e && in_material(e - 1))) build_material_table();
        size_t i = 0;
        for (u32 r = 0; r < count; ++r)
            trace_range(ranges[r].p, ranges[r].n, 1, [&](Sample& s, const EvalTrace& tr) {
                const i32 dm = tr.mid - mid[i], de = tr.end - end[i];
                ++i;
                if (dm || de)
                    s.f.push_back({u16(e), i16(std::clamp(dm, -32767, 32767)),
                                   i16(std::clamp(de, -32767, 32767))});
            });
        stepped[e] = deltas[e];
        if (report && ((e + 1) % 128 == 0 || e + 1 == COEFFICIENT_COUNT)) {
            const double t = since(start);
            std::printf("tune measuring: %u of %u coefficients, %.0f s, about %.0f s left\n", e + 1,
                        COEFFICIENT_COUNT, t, t * (COEFFICIENT_COUNT - e - 1) / (e + 1));
            std::fflush(stdout);
        }
    }
    set_coefficient_deltas(deltas);
    init_piece_square();
    build_material_table();
}

#if QUELT_TUNE_FORK
// What a worker process sends back for each sample.
struct Measured {
    float base, w_mid, w_end;
    u32 count;
};

void send_ranges(std::FILE* f, const Range* ranges, u32 count) {
    for (u32 r = 0; r < count; ++r)
        for (size_t i = 0; i < ranges[r].n; ++i) {
            const Sample& s = ranges[r].p[i];
            const Measured m = {s.base, s.w_mid, s.w_end, u32(s.f.size())};
            std::fwrite(&m, sizeof m, 1, f);
            std::fwrite(s.f.data(), sizeof(Feature), s.f.size(), f);
        }
}

bool receive_ranges(std::FILE* f, const Range* ranges, u32 count) {
    for (u32 r = 0; r < count; ++r)
        for (size_t i = 0; i < ranges[r].n; ++i) {
            Sample& s = ranges[r].p[i];
            Measured m;
            if (std::fread(&m, sizeof m, 1, f) != 1 || m.count > COEFFICIENT_COUNT) return false;
            s.base = m.base, s.w_mid = m.w_mid, s.w_end = m.w_end;
            s.f.resize(m.count);
            if (std::fread(s.f.data(), sizeof(Feature), m.count, f) != m.count) return false;
            s.f.shrink_to_fit();
        }
    return true;
}
#endif

// Measures the features of every sample at the vector `deltas` (which is left in use). The
// tables are global, so the work is shared among processes, each with its own copy of them
// and a slice of the samples (one process where there is no fork: Windows, the browser).
bool measure(std::vector<Sample>* sets[2], const i16* deltas, u32 workers) {
    search_change(SETTING_COEFFICIENTS, 0, deltas, COEFFICIENT_COUNT * sizeof(i16));
    Range all[2] = {{sets[0]->data(), sets[0]->size()}, {sets[1]->data(), sets[1]->size()}};
#if QUELT_TUNE_FORK
    if (workers > 1) {
        std::vector<int> fds;
        std::vector<pid_t> pids;
        std::vector<std::array<Range, 2>> slices;
        std::fflush(stdout);
        for (u32 w = 0; w < workers; ++w) {
            std::array<Range, 2> slice;
            for (u32 k = 0; k < 2; ++k) {
                const size_t b = all[k].n * w / workers, e = all[k].n * (w + 1) / workers;
                slice[k] = {all[k].p + b, e - b};
            }
            int fd[2];
            if (pipe(fd) != 0) return false;
            const pid_t pid = fork();
            if (pid < 0) return false;
            if (pid == 0) {
                close(fd[0]);
                measure_ranges(slice.data(), 2, deltas, w == 0);
                std::FILE* f = fdopen(fd[1], "wb");
                send_ranges(f, slice.data(), 2);
                std::fclose(f);
                _exit(0);
            }
            close(fd[1]);
            fds.push_back(fd[0]);
            pids.push_back(pid);
            slices.push_back(slice);
        }
        bool ok = true;
        for (u32 w = 0; w < workers; ++w) {
            std::FILE* f = fdopen(fds[w], "rb");
            ok = receive_ranges(f, slices[w].data(), 2) && ok;
            std::fclose(f);
            int status = 0;
            waitpid(pids[w], &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (!ok) std::fprintf(stderr, "quelt-tool tune: a measuring process failed\n");
        return ok;
    }
#endif
    (void)workers;
    measure_ranges(all, 2, deltas, true);
    return true;
}

// ---- The linear model ----

inline double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The evaluation the model gives a sample with coefficients theta (measured at theta0).
inline double model_eval(const Sample& s, const double* theta, const double* theta0) {
    double v = s.base;
    for (const Feature& f : s.f)
        v += (f.mid * s.w_mid + f.end * s.w_end) * (theta[f.e] - theta0[f.e]);
    return v;
}

double loss(const std::vector<Sample>& v, const double* theta, const double* theta0, double k,
            u32 threads, bool games = false) {
    if (v.empty()) return 0;
    std::vector<double> part(threads, 0.0);
    std::atomic<u32> slot{0};
    parallel(threads, v.size(), [&](size_t b, size_t e) {
        double sum = 0;
        for (size_t i = b; i < e; ++i) {
            const double d =
                (games ? v[i].game : v[i].result) - sigmoid(k * model_eval(v[i], theta, theta0));
            sum += d * d;
        }
        part[slot++] = sum;
    });
    double sum = 0;
    for (double p : part) sum += p;
    return sum / double(v.size());
}

// K with the least loss of the evaluations as they are: a golden-section search on log K.
double fit_scale(const std::vector<Sample>& v, const double* theta, u32 threads) {
    double a = std::log(1e-4), b = std::log(0.1);
    const double g = (std::sqrt(5.0) - 1) / 2;
    auto at = [&](double x) { return loss(v, theta, theta, std::exp(x), threads); };
    double c = b - g * (b - a), d = a + g * (b - a), fc = at(c), fd = at(d);
    for (int i = 0; i < 40; ++i) {
        if (fc < fd) {
            b = d, d = c, fd = fc, c = b - g * (b - a), fc = at(c);
        } else {
            a = c, c = d, fc = fd, d = a + g * (b - a), fd = at(d);
        }
    }
    return std::exp((a + b) / 2);
}

struct Adam {
    std::vector<double> m, v;
    u64 t = 0;
};

// One step on a batch of samples: the gradient of the loss, then Adam's update of theta.
void step(const std::vector<Sample>& v, const u32* batch, size_t n, double k, double* theta,
          const double* theta0, const double* lo, const double* hi, Adam& adam, double rate,
          u32 threads) {
    std::vector<std::vector<double>> grads(threads, std::vector<double>(COEFFICIENT_COUNT, 0.0));
    std::atomic<u32> slot{0};
    parallel(threads, n, [&](size_t b, size_t e) {
        std::vector<double>& g = grads[slot++];
        for (size_t i = b; i < e; ++i) {
            const Sample& s = v[batch[i]];
            const double p = sigmoid(k * model_eval(s, theta, theta0));
            const double c = -2.0 * (s.result - p) * p * (1 - p) * k;
            for (const Feature& f : s.f) g[f.e] += c * (f.mid * s.w_mid + f.end * s.w_end);
        }
    });
    ++adam.t;
    const double b1 = 0.9, b2 = 0.999;
    const double c1 = 1 - std::pow(b1, double(adam.t)), c2 = 1 - std::pow(b2, double(adam.t));
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e) {
        double g = 0;
        for (const std::vector<double>& part : grads) g += part[e];
        g /= double(n);
        if (g == 0 && adam.m[e] == 0) continue;  // a coefficient these positions never use
        adam.m[e] = b1 * adam.m[e] + (1 - b1) * g;
        adam.v[e] = b2 * adam.v[e] + (1 - b2) * g * g;
        theta[e] -= rate * (adam.m[e] / c1) / (std::sqrt(adam.v[e] / c2) + 1e-12);
        theta[e] = std::clamp(theta[e], lo[e], hi[e]);
    }
}

// The loss of the real evaluation (its rounding and clamps included) at the vector in use.
double real_loss(std::vector<Sample>& v, double k, u32 threads) {
    if (v.empty()) return 0;
    std::vector<double> d2(v.size());
    const Sample* first = v.data();
    trace_all(v, threads, [&](Sample& s, const EvalTrace& tr) {
        const double d = s.result - sigmoid(k * tr.white_view);
        d2[size_t(&s - first)] = d * d;
    });
    double sum = 0;
    for (double x : d2) sum += x;
    return sum / double(v.size());
}

void round_deltas(const double* theta, i16* deltas) {
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e) deltas[e] = i16(std::lround(theta[e]));
}

// The vector in the dump's form (each effective value is its base plus its delta), through a
// file beside it, so that the file named is never half written.
bool write_vector(const char* path, const i16* deltas) {
    const std::string part = std::string(path) + ".part";
    std::FILE* f = std::fopen(part.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "quelt-tool tune: cannot write %s\n", part.c_str());
        return false;
    }
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e)
        std::fprintf(f, "%d,%d\n", coefficient_base(e), coefficient_base(e) + deltas[e]);
    if (std::fclose(f) != 0) return false;
    std::remove(path);
    return std::rename(part.c_str(), path) == 0;
}

void print_counts(const char* name, const LoadCounts& c) {
    std::printf(
        "tune %s: %llu lines, %llu unreadable, %llu in check, %llu with a winning capture, "
        "%llu positions kept\n",
        name, (unsigned long long)c.lines, (unsigned long long)c.bad,
        (unsigned long long)c.in_check, (unsigned long long)c.capture, (unsigned long long)c.kept);
}

struct Run {
    Options o;
    std::vector<Sample> train, held;
    // theta: the deltas as real numbers (theta0 where the features were measured); the bounds
    // keep effective values and deltas in range.
    std::vector<double> theta, theta0, lo, hi, best;
    i16* deltas;
    double k, l0, h0;
    Clock::time_point start;
};

// The epochs: Adam over shuffled batches, the measurements again every few epochs, the
// losses, until the epochs are done, the held-out loss (else the training loss) stops falling
// or the time is up. best: the coefficients of the least loss.
bool run_epochs(Run& r) {
    const Options& o = r.o;
    std::vector<double>&theta = r.theta, &theta0 = r.theta0, &best = r.best;
    i16* deltas = r.deltas;
    const double k = r.k;
    std::vector<Sample>* sets[2] = {&r.train, &r.held};
    std::vector<Sample>&train = r.train, &held = r.held;
    Adam adam;
    adam.m.assign(COEFFICIENT_COUNT, 0.0);
    adam.v.assign(COEFFICIENT_COUNT, 0.0);
    std::vector<u32> order(train.size());
    for (u32 i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(o.seed);
    const bool judge_on_held = !held.empty();
    double best_loss = judge_on_held ? r.h0 : r.l0;
    const Clock::time_point start = r.start;
    u32 since_best = 0, epoch = 0;
    const auto train_start = Clock::now();
    while (epoch < o.epochs) {
        ++epoch;
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t b = 0; b < order.size(); b += o.batch)
            step(train, order.data() + b, std::min<size_t>(o.batch, order.size() - b), k,
                 theta.data(), theta0.data(), r.lo.data(), r.hi.data(), adam, o.rate, o.threads);
        // The measurements again at the rounded coefficients every few epochs.
        if (o.refresh && epoch % o.refresh == 0 && epoch < o.epochs) {
            const double before = loss(train, theta.data(), theta0.data(), k, o.threads);
            round_deltas(theta.data(), deltas);
            for (u32 e = 0; e < COEFFICIENT_COUNT; ++e) theta[e] = theta0[e] = deltas[e];
            if (!measure(sets, deltas, o.threads)) return false;
            std::printf("tune measured again: the model's training loss %.7f, the real one %.7f\n",
                        before, loss(train, theta.data(), theta0.data(), k, o.threads));
        }
        const double lt = loss(train, theta.data(), theta0.data(), k, o.threads);
        const double lh = loss(held, theta.data(), theta0.data(), k, o.threads);
        const double judged = judge_on_held ? lh : lt;
        if (judged < best_loss - 1e-8) {
            best_loss = judged, best = theta, since_best = 0;
            // The best so far is on disk: a run stopped early leaves it.
            static i16 kept[COEFFICIENT_COUNT];
            round_deltas(best.data(), kept);
            if (!write_vector(o.out, kept)) return false;
        } else {
            ++since_best;
        }
        const double per = since(train_start) / epoch;
        std::printf(
            "tune epoch %u train %.7f held-out %.7f (against the results alone %.7f), "
            "%.0f s, at most %.0f s left\n",
            epoch, lt, lh, loss(held, theta.data(), theta0.data(), k, o.threads, true),
            since(start), per * (o.epochs - epoch));
        std::fflush(stdout);
        if (since_best >= o.patience) {
            std::printf("tune plateau: no better loss in %u epochs\n", o.patience);
            break;
        }
        if (o.seconds > 0 && since(start) + per > o.seconds) {
            std::printf("tune time is up\n");
            break;
        }
    }
    return true;
}

}  // namespace

bool tune_arguments(int argc, char** argv) {
    Options o;
    return parse_options(argc, argv, o) || usage() == 0;
}

int cmd_tune(int argc, char** argv) {
    static Run r;
    Options& o = r.o;
    if (!parse_options(argc, argv, o)) return usage();
    r.start = Clock::now();
    LoadCounts ct, ch;
    if (!load(o.data, o.limit, r.train, ct)) return 2;
    print_counts("training data", ct);
    if (o.heldout) {
        if (!load(o.heldout, o.limit, r.held, ch)) return 2;
        print_counts("held-out data", ch);
    }
    if (r.train.empty()) {
        std::fprintf(stderr, "quelt-tool tune: no positions to train on\n");
        return 2;
    }
    static i16 deltas[COEFFICIENT_COUNT];
    r.deltas = deltas;
    std::memcpy(deltas, CoefficientDelta, sizeof deltas);
    for (std::vector<double>* v : {&r.theta, &r.lo, &r.hi}) v->resize(COEFFICIENT_COUNT);
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e) {
        r.theta[e] = deltas[e];
        const i32 base = coefficient_base(e);
        r.lo[e] = std::max(-VALUE_LIMIT - base, -VALUE_LIMIT);
        r.hi[e] = std::min(VALUE_LIMIT - base, VALUE_LIMIT);
    }
    std::vector<Sample>* sets[2] = {&r.train, &r.held};
    if (!measure(sets, deltas, o.threads)) return 2;
    r.theta0 = r.best = r.theta;
    u64 features = 0;
    for (const Sample& s : r.train) features += s.f.size();
    std::printf("tune measured %zu + %zu positions, %.1f coefficients a position, %.0f s\n",
                r.train.size(), r.held.size(), double(features) / double(r.train.size()),
                since(r.start));
    const double k = r.k = fit_scale(r.train, r.theta.data(), o.threads);
    // The targets: the results blended with the searches' scores (a pawn is 128 units, 100 cp).
    if (o.result_weight < 1)
        for (std::vector<Sample>* v : sets)
            for (Sample& s : *v)
                if (!std::isnan(s.score))
                    s.result = float(o.result_weight * s.result +
                                     (1 - o.result_weight) * sigmoid(k * s.score * 1.28));
    r.l0 = loss(r.train, r.theta.data(), r.theta0.data(), k, o.threads);
    r.h0 = loss(r.held, r.theta.data(), r.theta0.data(), k, o.threads);
    std::printf(
        "tune scale K %.6f (per evaluation unit); start loss train %.7f held-out %.7f "
        "(against the results alone %.7f)\n",
        k, r.l0, r.h0, loss(r.held, r.theta.data(), r.theta0.data(), k, o.threads, true));
    std::fflush(stdout);
    if (!run_epochs(r)) return 2;
    round_deltas(r.best.data(), deltas);
    if (!write_vector(o.out, deltas)) return 2;
    search_change(SETTING_COEFFICIENTS, 0, deltas, COEFFICIENT_COUNT * sizeof(i16));
    // The real evaluation with the whole numbers written (now in use), against the one it
    // started from.
    const double rt = real_loss(r.train, k, o.threads), rh = real_loss(r.held, k, o.threads);
    std::printf(
        "tune end: real evaluation loss train %.7f held-out %.7f (start %.7f %.7f); "
        "wrote %s; %.0f s\n",
        rt, rh, r.l0, r.h0, o.out, since(r.start));
    return 0;
}
