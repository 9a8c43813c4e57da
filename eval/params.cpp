// Parameter cells, base values, the ordered coefficient map and apply_coefficients.
#include "eval/params.h"
#include <cstdio>
#include <cstring>
#include "platform/log.h"
#include "platform/texts.h"

// clang-format off
// The built-in coefficient vector: one delta per coefficient, in coefficient order.
const i16 CoefficientDelta[COEFFICIENT_COUNT] = {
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
}  // namespace

void apply_coefficients() {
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
    if (DIAG_LOG && LogEnabled) dump_coefficients(COEFF_PATH);
}

bool dump_coefficients(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;  // its directory is missing: nothing is written
    for (u32 e = 0; e < COEFFICIENT_COUNT; ++e)
        std::fprintf(f, "%d,%d\n", RecordedCoefficient[e] - CoefficientDelta[e],
                     RecordedCoefficient[e]);
    std::fclose(f);
    return true;
}
