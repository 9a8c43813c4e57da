// Tablebases: Random64, material keys, the registry and its directories, index tables, probes
// of real tables, and damaged copies of real tables.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "board/makemove.h"
#include "platform/platform.h"
#include "tablebase/index.h"
#include "tablebase/registry.h"
#include "test_main.h"

namespace fs = std::filesystem;

namespace {

const std::string Shared = QUELT_SHARED_DIR;
const std::string Tables = Shared + "/syzygy";

bool have_tables() { return fs::exists(Tables + "/KQPvKQ.rtbw"); }

int register_dir(const std::string& dir) {
    egt_set_announce(false);
    const int n = egt_register_all(dir.c_str());
    egt_set_table_count(n);
    return n;
}

// A scratch directory holding links to the shared tables, except the names in `leave_out`.
struct LinkedDir {
    fs::path path;
    explicit LinkedDir(const std::string& name, const std::vector<std::string>& leave_out = {}) {
        // The process id keeps two test runs on one machine out of each other's folders.
        path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        for (const auto& f : fs::directory_iterator(Tables)) {
            const std::string file = f.path().filename().string();
            bool skip = false;
            for (const auto& l : leave_out) skip |= file == l;
            if (!skip) fs::create_symlink(f.path(), path / file);
        }
    }
    ~LinkedDir() { fs::remove_all(path); }
};

struct Probe {
    i32 wdl, wdl_success, dtz, dtz_success;
};
Probe probe(const char* f) {
    Position pos = fen(f);
    Probe p;
    p.wdl_success = 1;
    p.wdl = egt_wdl(pos, -2, 2, p.wdl_success);
    p.dtz_success = 1;
    p.dtz = egt_dtz(pos, p.dtz_success);
    return p;
}

}  // namespace

TEST(Tablebase, Random64MatchesThePublishedTable) {
    std::ifstream in(Shared + "/data/random64.txt");
    if (!in) GTEST_SKIP() << "no shared data";
    std::string line;
    u32 i = 0;
    while (std::getline(in, line)) {
        if (line.rfind("0x", 0) != 0) continue;
        ASSERT_LT(i, 781u);
        EXPECT_EQ(Random64[i], std::stoull(line, nullptr, 16)) << i;
        ++i;
    }
    EXPECT_EQ(i, 781u);
}

TEST(Tablebase, MaterialKeysAndNames) {
    // Kings contribute nothing; colours swap with the key's orientation.
    EXPECT_EQ(egt_material_key(fen("8/8/8/4k3/8/8/8/4K3 w - - 0 1"), 0), 0u);
    const Position wq = fen("8/8/8/4k3/8/8/8/3QK3 w - - 0 1"),
                   bq = fen("8/8/8/3qk3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(egt_material_key(wq, 0), egt_stem_key("KQvK", false));
    EXPECT_EQ(egt_material_key(bq, 0), egt_stem_key("KQvK", true));
    EXPECT_EQ(egt_material_key(bq, 1), egt_stem_key("KQvK", false));
    EXPECT_EQ(egt_stem_key("KRvKR", false), egt_stem_key("KRvKR", true));  // symmetric
    // The two Random64 rows of the White queen: entries 64 x 9 + 0 and + 1.
    EXPECT_EQ(egt_stem_key("KQQvK", false), Random64[576] ^ Random64[577]);
    EXPECT_EQ(egt_stem_key("KvKP", false), Random64[0]);
    char name[16];
    egt_material_name(fen("8/8/8/3qk3/8/8/2P5/3RK3 w - - 0 1"), 0, name);
    EXPECT_STREQ(name, "KRPvKQ");
    egt_material_name(fen("8/8/8/3qk3/8/8/2P5/3RK3 w - - 0 1"), 1, name);
    EXPECT_STREQ(name, "KQvKRP");
}

TEST(Tablebase, IndexTables) {
    egt_build_index_tables();
    // Leading pawn counts per file group: one pawn 6 each; two 252, 180, 108, 36; five
    // 700336, 178696, 23176, 496.
    const u32 two[4] = {252, 180, 108, 36}, five[4] = {700336, 178696, 23176, 496};
    for (u32 g = 0; g < 4; ++g) {
        EXPECT_EQ(LeadPawnCount[0][g], 6u);
        EXPECT_EQ(LeadPawnCount[1][g], two[g]);
        EXPECT_EQ(LeadPawnCount[4][g], five[g]);
    }
    EXPECT_EQ(LeadPawnSlot[8 * 1 + 0], 0u);                       // a2
    EXPECT_EQ(LeadPawnSlot[8 * 6 + 3], 23u);                      // d7
    EXPECT_EQ(LeadPawnSlot[8 * 1 + 7], LeadPawnSlot[8 * 1 + 0]);  // h2 like a2
    // A pawnless placement of three unique pieces on the a1-h8 diagonal uses the last formula.
    EgtSideLayout layout = {};
    layout.pieces[0] = 6, layout.pieces[1] = 14, layout.pieces[2] = 5;
    egt_group_sizes_pawnless(layout, 3, 0);
    EXPECT_EQ(egt_piece_factors(layout, 3, 0, 0), 31332u);
    u8 diag[3] = {0, 18, 9};  // a1, c3, b2
    EXPECT_GE(egt_index_pawnless(0, layout, 3, diag), 31164u);
    // The first piece on e4 is mirrored in file only (e4 -> d4).
    u8 e4[3] = {8 * 3 + 4, 8 * 0 + 0, 8 * 7 + 7};
    egt_index_pawnless(0, layout, 3, e4);
    EXPECT_EQ(e4[0], 8 * 3 + 3);
}

TEST(Tablebase, RegistryCountsAndDirectories) {
    if (!have_tables()) GTEST_SKIP() << "no shared tables";
    EXPECT_EQ(register_dir(Tables), 145);
    EXPECT_STREQ(EgtWdlDir, Tables.c_str());
    // Without KQPvKQ.rtbw the set counts as incomplete: no tables.
    {
        LinkedDir partial("quelt-tb-partial", {"KQPvKQ.rtbw"});
        EXPECT_EQ(register_dir(partial.path.string()), 0);
    }
    // A path longer than the old 49-character field, followed by a line end and more text.
    {
        LinkedDir deep("quelt-tb-a-directory-name-well-beyond-forty-nine-characters-of-path");
        const std::string text = deep.path.string() + "\r\nnew\n";
        EXPECT_GT(deep.path.string().size(), 49u);
        EXPECT_EQ(register_dir(text), 145);
        EXPECT_EQ(std::string(EgtWdlDir), deep.path.string());
    }
    // An empty or one-character path takes the directories from the environment.
    setenv("RTBWDIR", Tables.c_str(), 1);
    setenv("RTBZDIR", Tables.c_str(), 1);
    std::strcpy(EgtWdlDir, "nowhere");
    EXPECT_EQ(register_dir(""), 145);
    EXPECT_EQ(register_dir("x"), 145);
    unsetenv("RTBWDIR");
    unsetenv("RTBZDIR");
    // With neither variable set the directories of the previous call stay.
    EXPECT_EQ(register_dir(""), 145);
    // A value that does not fit the field is ignored.
    setenv("RTBWDIR", std::string(5000, 'a').c_str(), 1);
    EXPECT_EQ(register_dir(""), 145);
    unsetenv("RTBWDIR");
    EXPECT_EQ(register_dir("/nonexistent-quelt-dir"), 0);
    egt_set_table_count(0);
}

// Lists of directories as people write them: blanks and tabs around each entry are not part of
// its name, and the tables of a trimmed entry are found, mapped and probed.
TEST(Tablebase, DirectoryListsAreTrimmed) {
    if (!have_tables()) GTEST_SKIP() << "no shared tables";
    const std::string sep(1, PATH_LIST_SEPARATOR);
    struct Case {
        std::string list;
        int found;
    } cases[] = {
        {"/nonexistent-quelt-dir" + sep + " " + Tables, 145},  // a blank after the separator
        {"\t " + Tables + " \t", 145},                         // one entry, both ends
        {"/nonexistent-quelt-dir \t" + sep + "\t" + Tables + " " + sep + " /x", 145},
        {" " + sep + " \t" + sep + Tables + sep + " ", 145},  // blank entries skipped
        {" /nonexistent-quelt-dir ", 0},
        {" \t " + sep + " ", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(register_dir(c.list), c.found) << '"' << c.list << '"';
        if (c.found == 0) continue;
        const Probe queen = probe("8/8/8/8/8/1k6/8/K1Q5 w - - 0 1");
        EXPECT_EQ(queen.wdl, 2) << c.list;
        EXPECT_EQ(queen.dtz, 9) << c.list;
        const Probe pawn = probe("8/3k4/8/8/3PK3/8/8/8 w - - 0 1");
        EXPECT_EQ(pawn.wdl, 2) << c.list;
        EXPECT_EQ(pawn.dtz, 5) << c.list;
    }
    egt_set_table_count(0);
}

TEST(Tablebase, ProbesOfRealTables) {
    if (!have_tables()) GTEST_SKIP() << "no shared tables";
    ASSERT_EQ(register_dir(Tables), 145);
    // KvK: a draw without a lookup, success untouched.
    Position kk = fen("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    i32 success = 1;
    EXPECT_EQ(egt_wdl_lookup(kk, success), 0);
    EXPECT_EQ(success, 1);
    struct Case {
        const char* fen;
        i32 wdl, dtz;
    } cases[] = {
        {"8/8/8/8/8/1k6/8/K1Q5 w - - 0 1", 2, 9},     // KQvK, the queen's side to move
        {"8/8/8/8/8/1k6/8/K1Q5 b - - 0 1", -2, -12},  // and the other side
        {"k1q5/8/1K6/8/8/8/8/8 b - - 0 1", 2, 9},     // KvKQ through the swapped key
        {"8/8/8/8/8/8/2k5/K1Q5 b - - 0 1", 0, 0},     // the king takes the queen
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 0, 0},    // KPvK drawn
        {"8/3k4/8/8/3PK3/8/8/8 w - - 0 1", 2, 5},     // KPvK: the king goes first
        {"8/4P3/8/8/8/2k5/8/4K3 w - - 0 1", 2, 1},    // a promotion keeps the win
        {"8/3k4/8/8/1r6/8/8/R3K3 w - - 0 1", 0, 0},   // KRvKR, symmetric
        {"8/3k4/8/8/1r6/8/8/R3K3 b - - 0 1", 0, 0},   // with the other side to move
        {"8/4k3/8/8/3Pp3/8/8/4K3 b - - 0 1", 0, 0},   // KPvKP, symmetric, Black to move
        {"8/8/8/8/8/8/k7/1q1QK3 w - - 0 1", 0, 0},    // KQvKQ: White takes, a draw
    };
    for (const Case& c : cases) {
        const Probe p = probe(c.fen);
        EXPECT_EQ(p.wdl_success != 0, true) << c.fen;
        EXPECT_EQ(p.wdl, c.wdl) << c.fen;
        EXPECT_EQ(p.dtz, c.dtz) << c.fen;
    }
    // A capture that wins at once: success 2, distance 1 without a DTZ read.
    const Probe win = probe("8/8/8/8/8/2k5/8/KQ5r w - - 0 1");
    EXPECT_EQ(win.wdl, 2);
    EXPECT_EQ(win.wdl_success, 2);
    EXPECT_EQ(win.dtz, 1);
    // Six pieces are not registered.
    const Probe six = probe("8/8/8/3qk3/8/8/2PP4/3RK3 w - - 0 1");
    EXPECT_EQ(six.wdl_success, 0);
    egt_set_table_count(0);
}

TEST(Tablebase, DamagedTablesAreRejectedNotRead) {
    // Truncated and bit-flipped copies of real files: every probe answers or fails cleanly,
    // never reads outside the mapping (truncations at page multiples fault on any over-read)
    // and never crashes.
    if (!have_tables()) GTEST_SKIP() << "no shared tables";
    const char* sources[] = {"KQvK", "KRvKB", "KPvKP", "KRPvKR", "KBNvKR"};
    const char* positions[] = {"8/8/8/8/8/1k6/8/K1Q5 w - - 0 1", "8/3k4/8/8/1b6/8/8/R3K3 w - - 0 1",
                               "8/4k3/8/8/3Pp3/8/8/4K3 b - - 0 1",
                               "6R1/8/1r6/8/2k5/8/4P3/4K3 w - - 0 1",
                               "8/3k4/8/8/1r6/8/2N5/1B2K3 b - - 0 1"};
    std::mt19937 rng(11);
    u32 rejected = 0, probes = 0;
    // More trials on request (QUELT_MUTATION_TRIALS), for long runs under the sanitizers.
    const char* more = std::getenv("QUELT_MUTATION_TRIALS");
    const u32 trials = more ? u32(std::atoi(more)) : 24;
    for (u32 s = 0; s < 5; ++s) {
        for (const char* ext : {".rtbw", ".rtbz"}) {
            const std::string name = std::string(sources[s]) + ext;
            std::ifstream in(Tables + "/" + name, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            ASSERT_GT(bytes.size(), 64u);
            for (u32 trial = 0; trial < trials; ++trial) {
                LinkedDir dir("quelt-tb-mutated", {name});
                std::string copy = bytes;
                if (trial < 10) {
                    // Truncations: in the header, at page multiples, anywhere.
                    const size_t cuts[] = {5,
                                           6,
                                           9,
                                           17,
                                           40,
                                           4096,
                                           8192,
                                           copy.size() / 2,
                                           copy.size() - 1,
                                           copy.size() / 3 + 1};
                    copy.resize(std::min(cuts[trial], copy.size() - 1));
                } else {
                    // Bit flips: in the first 256 bytes (the headers) and anywhere.
                    const u32 flips = 1 + rng() % 8;
                    for (u32 f = 0; f < flips; ++f) {
                        const size_t at = trial % 2 ? rng() % std::min<size_t>(256, copy.size())
                                                    : rng() % copy.size();
                        copy[at] = char(copy[at] ^ (1 << (rng() % 8)));
                    }
                }
                std::ofstream(dir.path / name, std::ios::binary)
                    .write(copy.data(), std::streamsize(copy.size()));
                ASSERT_EQ(register_dir(dir.path.string()), 145);
                const Probe p = probe(positions[s]);
                ++probes;
                rejected += p.wdl_success == 0 || p.dtz_success == 0;
                EXPECT_TRUE(p.wdl_success == 0 || (p.wdl >= -2 && p.wdl <= 2));
            }
        }
    }
    EXPECT_GT(rejected, 0u);
    std::printf("damaged tables: %u probes, %u without an answer\n", probes, rejected);
    egt_set_table_count(0);
}
