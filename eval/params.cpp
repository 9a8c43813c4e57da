// Parameter cells, base values, the ordered coefficient map and apply_coefficients.
#include "eval/params.h"
#include <cstdio>
#include <cstring>
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/texts.h"

// clang-format off
// The built-in coefficient vector: one delta per coefficient, in coefficient order.
const i16 BuiltInCoefficientDelta[COEFFICIENT_COUNT] = {
#include "eval/coefficients.inc"
};
i16 CoefficientDelta[COEFFICIENT_COUNT] = {
#include "eval/coefficients.inc"
};
// clang-format on

i16 RecordedCoefficient[COEFFICIENT_COUNT];

// Cells and their base values (zero unless given).
i32 DoubledPawn[2], IsolatedPawn[2], BackwardPawn[2], ProtectedPassed[2];
i32 PassedPawn[2][8], CandidatePawn[2][8];
i32 PawnShape[2][36];
i16 PositionMid[6][64], PositionEnd[6][64];
i32 KnightMobility[2][9], BishopMobility[2][14], RookMobility[2][15], QueenMobility[2][28];
i32 KnightOutpost[64], KnightOutpostExtra[64], BishopOutpost[64], BishopOutpostExtra[64];
i32 RookXray[2], RookOpenFile[2], RookHalfOpenFile[2], ConnectedRooks[2];
i32 RookBehindPasser[8];
i32 BishopXray[4];
i32 KingDanger[62];
i32 KingEscape[9];
i32 PawnEndingPasser[16], PieceEndingPasser[16];
i32 RaceBonus;
i32 NoPawns, NoMatingMaterial, BishopPair;

namespace {
// How a group of consecutive coefficients reaches its cells.
enum Layout : u8 {
    CELLS,             // entry k of the group -> cells[k] (32-bit)
    SQUARES16,         // 32 entries, files a..d, each file rank 1..8 -> 16-bit square cells
    SQUARES16_MIRROR,  // the same, also added to the square mirrored across the middle files
    SQUARES16_HGFE,    // 32 entries, files h, g, f, e
    SQUARES32,         // 32 entries, files a..d, 32-bit square cells
    LISTED32,          // entries onto the listed squares, 32-bit cells
    NO_CELLS,          // read straight from the deltas
};

struct Group {
    u16 first;
    u16 count;
    Layout layout;
    i32* cells;
    i16* cells16;
};

// b4, b5, b6, c3, c4, c5, c6, d3, d4, d5, d6
constexpr u8 BishopOutpostSquares[11] = {11, 12, 13, 18, 19, 20, 21, 26, 27, 28, 29};

// clang-format off
const Group Groups[] = {
    {0, 2, CELLS, DoubledPawn, nullptr},
    {2, 2, CELLS, IsolatedPawn, nullptr},
    {4, 5, CELLS, &PassedPawn[0][1], nullptr},
    {9, 5, CELLS, &PassedPawn[1][1], nullptr},
    {14, 2, CELLS, ProtectedPassed, nullptr},
    {16, 36, CELLS, PawnShape[0], nullptr},
    {52, 36, CELLS, PawnShape[1], nullptr},
    {88, 32, SQUARES16_MIRROR, nullptr, PositionMid[KNIGHT - 1]},
    {120, 32, SQUARES16_MIRROR, nullptr, PositionEnd[KNIGHT - 1]},
    {152, 32, SQUARES16_MIRROR, nullptr, PositionMid[BISHOP - 1]},
    {184, 32, SQUARES16_MIRROR, nullptr, PositionEnd[BISHOP - 1]},
    {216, 32, SQUARES16_MIRROR, nullptr, PositionMid[ROOK - 1]},
    {248, 32, SQUARES16_MIRROR, nullptr, PositionEnd[ROOK - 1]},
    {280, 32, SQUARES16_MIRROR, nullptr, PositionMid[QUEEN - 1]},
    {312, 32, SQUARES16_MIRROR, nullptr, PositionEnd[QUEEN - 1]},
    {344, 32, SQUARES16_MIRROR, nullptr, PositionMid[KING - 1]},
    {376, 32, SQUARES16_MIRROR, nullptr, PositionEnd[KING - 1]},
    {408, 32, SQUARES16, nullptr, PositionMid[PAWN - 1]},
    {440, 32, SQUARES16_HGFE, nullptr, PositionMid[PAWN - 1]},
    {472, 32, SQUARES16_MIRROR, nullptr, PositionEnd[PAWN - 1]},
    {504, 5, CELLS, &CandidatePawn[0][1], nullptr},
    {509, 5, CELLS, &CandidatePawn[1][1], nullptr},
    {514, 2, CELLS, BackwardPawn, nullptr},
    {516, 9, CELLS, KnightMobility[0], nullptr},
    {525, 9, CELLS, KnightMobility[1], nullptr},
    {534, 14, CELLS, BishopMobility[0], nullptr},
    {548, 14, CELLS, BishopMobility[1], nullptr},
    {562, 15, CELLS, RookMobility[0], nullptr},
    {577, 15, CELLS, RookMobility[1], nullptr},
    {592, 28, CELLS, QueenMobility[0], nullptr},
    {620, 28, CELLS, QueenMobility[1], nullptr},
    {648, 32, SQUARES32, KnightOutpost, nullptr},
    {680, 32, SQUARES32, KnightOutpostExtra, nullptr},
    {712, 11, LISTED32, BishopOutpost, nullptr},
    {723, 11, LISTED32, BishopOutpostExtra, nullptr},
    {734, 2, CELLS, RookXray, nullptr},
    {736, 2, CELLS, RookOpenFile, nullptr},
    {738, 2, CELLS, RookHalfOpenFile, nullptr},
    {740, 5, CELLS, &RookBehindPasser[1], nullptr},
    {745, 62, CELLS, KingDanger, nullptr},
    {807, 16, CELLS, PawnEndingPasser, nullptr},
    {823, 1, CELLS, &RaceBonus, nullptr},
    {824, 1, CELLS, &NoPawns, nullptr},
    {825, 1, CELLS, &NoMatingMaterial, nullptr},
    {826, 1, CELLS, &BishopPair, nullptr},
    {827, 4, CELLS, BishopXray, nullptr},
    {831, 16, CELLS, PieceEndingPasser, nullptr},
    {847, 4, CELLS, KingEscape, nullptr},
    {851, 2, CELLS, ConnectedRooks, nullptr},
    {853, 187, NO_CELLS, nullptr, nullptr},
    {1040, 7, NO_CELLS, nullptr, nullptr},
};

const i32 KingDangerBase[62] = {
    13, 13, 13, 16, 18, 22, 26, 30, 34, 39, 45, 51, 58, 67, 77, 87, 98, 110, 122, 135,
    147, 160, 172, 183, 194, 205, 215, 225, 234, 242, 251, 260, 269, 279, 290, 301, 314, 327,
    343, 360, 377, 394, 412, 423, 436, 450, 466, 483, 516, 549, 582, 615, 648, 653, 676, 695,
    711, 724, 737, 747, 754, 847};
// clang-format on

constexpr u32 mirror_file(u32 sq) { return (7 - (sq >> 3)) * 8 + (sq & 7); }

template <typename T>
void zero(T& a) {
    std::memset(&a, 0, sizeof a);
}

// Resets every cell to its base value, so that the set-up can be repeated.
void set_base_values() {
    zero(DoubledPawn), zero(IsolatedPawn), zero(BackwardPawn), zero(ProtectedPassed);
    zero(PassedPawn), zero(CandidatePawn), zero(PawnShape), zero(PositionMid), zero(PositionEnd);
    zero(KnightMobility), zero(BishopMobility), zero(RookMobility), zero(QueenMobility);
    zero(KnightOutpost), zero(KnightOutpostExtra), zero(BishopOutpost), zero(BishopOutpostExtra);
    zero(RookXray), zero(RookOpenFile), zero(RookHalfOpenFile), zero(ConnectedRooks);
    zero(RookBehindPasser), zero(BishopXray), zero(KingDanger), zero(KingEscape);
    zero(PawnEndingPasser), zero(PieceEndingPasser);
    RaceBonus = NoPawns = NoMatingMaterial = BishopPair = 0;
    for (u32 f = 0; f < 4; ++f)
        for (u32 r = 0; r < 8; ++r) KnightOutpost[f * 8 + r] = 1;
    for (u8 sq : BishopOutpostSquares) BishopOutpost[sq] = 1;
    RaceBonus = 685;
    for (u32 i = 0; i < 62; ++i) KingDanger[i] = KingDangerBase[i];
}

// Pawn middlegame ranks 5..7 are symmetric: files e..h take the values of d..a.
void copy_pawn_ranks() {
    for (u32 f = 0; f < 4; ++f)
        for (u32 r = 4; r <= 6; ++r)
            PositionMid[PAWN - 1][(7 - f) * 8 + r] = PositionMid[PAWN - 1][f * 8 + r];
}

// The four outpost tables are symmetric between the wings.
void copy_outposts() {
    for (u32 sq = 0; sq < 32; ++sq) {
        const u32 m = mirror_file(sq);
        KnightOutpost[m] = KnightOutpost[sq];
        KnightOutpostExtra[m] = KnightOutpostExtra[sq];
        BishopOutpost[m] = BishopOutpost[sq];
        BishopOutpostExtra[m] = BishopOutpostExtra[sq];
    }
}

// Sets every cell from its base value and the vector in use, recording the effective values.
void set_cells() {
    set_base_values();
    for (const Group& g : Groups) {
        if (g.first == 472) copy_pawn_ranks();
        if (g.first == 734) copy_outposts();
        for (u32 k = 0; k < g.count; ++k) {
            const u32 e = g.first + k;
            const i16 d = CoefficientDelta[e];
            i32 value = d;
            switch (g.layout) {
            case CELLS: value = g.cells[k] += d; break;
            case SQUARES16: value = g.cells16[k] = i16(g.cells16[k] + d); break;
            case SQUARES16_MIRROR: {
                g.cells16[k] = i16(g.cells16[k] + d);
                i16& m = g.cells16[mirror_file(k)];
                value = m = i16(m + d);
                break;
            }
            case SQUARES16_HGFE: {
                i16& c = g.cells16[(7 - k / 8) * 8 + k % 8];
                value = c = i16(c + d);
                break;
            }
            case SQUARES32: value = g.cells[k] += d; break;
            case LISTED32: value = g.cells[BishopOutpostSquares[k]] += d; break;
            case NO_CELLS: break;
            }
            RecordedCoefficient[e] = i16(value);
        }
    }
}

// A whole decimal number with an optional sign, spaces around it allowed; p moves past it.
bool read_number(const char*& p, i64& out) {
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    i64 v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((v = v * 10 + (*p - '0')) > 1000000) return false;  // far outside 16 bits anyway
    while (*p == ' ' || *p == '\t') ++p;
    out = negative ? -v : v;
    return true;
}

// One line "base,effective" (its line end removed).
CoefficientFileError read_line(const char* line, u32 e, i16& delta) {
    const char* p = line;
    i64 base = 0, effective = 0;
    if (!read_number(p, base) || *p++ != ',' || !read_number(p, effective) || *p)
        return COEFF_FILE_NOT_NUMBER;
    if (base != coefficient_base(e)) return COEFF_FILE_BASE_MISMATCH;
    const i64 d = effective - base;
    if (effective < -32768 || effective > 32767 || d < -32768 || d > 32767)
        return COEFF_FILE_OUT_OF_RANGE;
    delta = i16(d);
    return COEFF_FILE_OK;
}
}  // namespace

void apply_coefficients() {
    set_cells();
    if (DIAG_LOG && log_enabled()) dump_coefficients(COEFF_PATH);
}

void set_coefficient_deltas(const i16 deltas[COEFFICIENT_COUNT]) {
    std::memcpy(CoefficientDelta, deltas, sizeof CoefficientDelta);
    set_cells();
}

// Every coefficient reaches cells of its own (none is added to a cell another one sets), so the
// effective value less the delta is the base whatever the vector.
i32 coefficient_base(u32 e) { return RecordedCoefficient[e] - CoefficientDelta[e]; }

CoefficientFileResult read_coefficient_file(const char* path, i16 deltas[COEFFICIENT_COUNT]) {
    std::FILE* f = path && *path ? file_open(path, "rb") : nullptr;
    if (!f) return {COEFF_FILE_MISSING, 0};
    char line[128];
    u32 n = 0;
    CoefficientFileResult r = {COEFF_FILE_OK, 0};
    while (r.error == COEFF_FILE_OK && std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        const bool whole = len && line[len - 1] == '\n';
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
        if (!whole && !std::feof(f)) {  // longer than any line of the form
            r = {COEFF_FILE_NOT_NUMBER, n + 1};
        } else if (n == COEFFICIENT_COUNT) {
            // Blank lines after the last coefficient are tolerated, anything else is not.
            if (line[std::strspn(line, " \t")]) r = {COEFF_FILE_LONG, n + 1};
        } else {
            const CoefficientFileError e = read_line(line, n, deltas[n]);
            ++n;
            if (e != COEFF_FILE_OK) r = {e, n};
        }
    }
    const bool unreadable = std::ferror(f);  // a directory, for one
    std::fclose(f);
    if (unreadable) return {COEFF_FILE_MISSING, 0};
    if (r.error == COEFF_FILE_OK && n < COEFFICIENT_COUNT) r = {COEFF_FILE_SHORT, n};
    return r;
}

void coefficient_file_message(const CoefficientFileResult& r, const char* path, char* out,
                              size_t size) {
    const char* name = path && *path ? path : "(no name)";
    switch (r.error) {
    case COEFF_FILE_OK: std::snprintf(out, size, "coefficients loaded from %s", name); break;
    case COEFF_FILE_MISSING: std::snprintf(out, size, "cannot open %s", name); break;
    case COEFF_FILE_SHORT:
        std::snprintf(out, size, "%s has %u lines, %u expected", name, r.line, COEFFICIENT_COUNT);
        break;
    case COEFF_FILE_LONG:
        std::snprintf(out, size, "%s has more than %u lines (line %u)", name, COEFFICIENT_COUNT,
                      r.line);
        break;
    case COEFF_FILE_NOT_NUMBER:
        std::snprintf(out, size, "%s line %u is not \"base,effective\"", name, r.line);
        break;
    case COEFF_FILE_OUT_OF_RANGE:
        std::snprintf(out, size, "%s line %u: value out of the 16-bit range", name, r.line);
        break;
    case COEFF_FILE_BASE_MISMATCH:
        std::snprintf(out, size, "%s line %u: base value is not %d", name, r.line,
                      r.line ? coefficient_base(r.line - 1) : 0);
        break;
    }
}

bool dump_coefficients(const char* path) {
    std::FILE* f = file_open(path, "w");
    if (!f) return false;  // its directory is missing: nothing is written
    write_coefficients(f);
    std::fclose(f);
    return true;
}

void write_coefficients(std::FILE* f) {
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e)
        std::fprintf(f, "%d,%d\n", RecordedCoefficient[e] - CoefficientDelta[e],
                     RecordedCoefficient[e]);
}
