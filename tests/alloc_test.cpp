// Checks that searching and evaluating never allocate: every malloc, calloc, realloc and
// operator new of the process is counted while searches run.
#include <cstdio>
#include <cstdlib>
#include <new>
#include "board/fen.h"
#include "engine/startup.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/service.h"
#include "search/think.h"
#include "search/tt.h"

// Grows only while Counting is true and is not reset between positions, so the final figure is the
// sum over the four searches.
static long Allocations = 0;
static bool Counting = false;

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
// The linker's --wrap=malloc option sends calls to malloc here and binds __real_malloc to the
// library's own function.
void* __wrap_malloc(size_t n) {
    if (Counting) ++Allocations;
    return __real_malloc(n);
}
void* __wrap_calloc(size_t a, size_t b) {
    if (Counting) ++Allocations;
    return __real_calloc(a, b);
}
void* __wrap_realloc(void* p, size_t n) {
    if (Counting) ++Allocations;
    return __real_realloc(p, n);
}
}
// Calls __real_malloc directly, so one new adds one to the count, not two.
void* operator new(size_t n) {
    if (Counting) ++Allocations;
    // malloc(0) may return null, which the next line would treat as out of memory; asking for one
    // byte avoids that.
    void* p = __real_malloc(n ? n : 1);
    if (!p) std::abort();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

int main() {
    startup(false);
    const char* fens[] = {
        START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"};
    static SearchState st;
    // The reports are built while the search runs: they must not allocate either.
    static long lines = 0;
    // lines is static, so the lambda can update it without a capture.
    const SearchReporter reporter = {[](const SearchInfo&) { ++lines; }, nullptr, nullptr};
    for (const char* f : fens) {
        st = {};
        parse_fen(f, st.pos);
        search_new_game();
        SearchLimits lim = {};
        lim.mode = MODE_ANALYSIS;
        lim.max_depth = 8;
        // Only think() runs with the flag set, which keeps position setup and the printf calls
        // below out of the count.
        Counting = true;
        think(st, lim, &reporter);
        Counting = false;
    }
    std::printf("%ld thinking lines\n", lines);
    std::printf("%ld allocations during searches\n", Allocations);
    std::printf("%d passed, %d failed\n", Allocations == 0 ? 1 : 0, Allocations == 0 ? 0 : 1);
    return Allocations == 0 ? 0 : 1;
}
