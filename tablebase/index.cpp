// Position indexing: the symmetry reductions and combinatorial numbering of the table files,
// in the tables' square numbering (square = 8 x rank + file; XOR 7 mirrors the file, XOR 56
// the rank).
#include "tablebase/index.h"
#include <algorithm>
#include "board/bitops.h"

// Turns a placement of pieces into one number by splitting the pieces into groups, numbering each
// group on the squares left to it, and summing those numbers times per-group factors.
// egt_build_index_tables must run first, since lookups and factors read arrays it fills. The
// group-size functions then describe a layout, and the factor functions, which need those sizes,
// set the multipliers and return the table size. For a position, egt_orientation picks side and
// colours, collect gathers squares in piece-code order, and the two index functions apply the
// symmetries and reorder the squares in place.
const u8 FileGroup[8] = {0, 1, 2, 3, 3, 2, 1, 0};  // by file a..h
// Slot 0..23 by folded file, then rank: a2 and h2 give 0, d7 and e7 give 23. Squares on the first
// and last rank also hold 0, so only pawn squares may be looked up.
u8 LeadPawnSlot[64];
u32 LeadPawnCount[5][4];  // by leading pawn count - 1 and file group

namespace {

inline u32 file_of_tb(u32 s) { return s & 7; }
inline u32 rank_of_tb(u32 s) { return s >> 3; }

i8 DiagonalSide[64];  // 0 on a1-h8, -1 below it (file > rank), +1 above it
u8 Transpose[64];     // reflection in the a1-h8 diagonal
u8 TriangleIndex[64];
u8 OffDiagonalIndex[64];
u8 DiagonalIndex[64];
u8 LeadPawnSquare[24];
u8 PawnOrder[64];
i16 KingPairIndex[10][64];
// The 0 for encoding 1 makes egt_piece_factors return 0, so such a layout counts as inconsistent.
constexpr u64 LeadGroupSize[3] = {31332, 0, 462};  // by encoding type

u32 Choose[5][64];        // Choose[k][n] = binomial(n, k + 1)
// Starts again at 0 in each file group, because every group has its own layout and index range.
u32 LeadPawnBase[5][24];  // by leading pawn count - 1 and slot
bool Built = false;

u64 binomial(u32 n, u32 k) {
    if (k > n) return 0;
    u64 r = 1;
    // The division is exact at each step, as r is then binomial(n, i + 1): for n = 5, k = 2 it
    // goes 5, then 5 * 4 / 2 = 10.
    for (u32 i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

void build_constant_tables() {
    // Triangle a1-d1-d4: the off-diagonal squares first.
    constexpr u8 TriangleSquareOf[10] = {1,  2, 3, 10, 11,
                                         19, 0, 9, 18, 27};  // b1 c1 d1 c2 d2 d3 a1 b2 c3 d4
    for (u32 s = 0; s < 64; ++s) {
        const u32 f = file_of_tb(s), r = rank_of_tb(s);
        DiagonalSide[s] = i8(f == r ? 0 : f > r ? -1 : 1);
        Transpose[s] = u8(8 * f + r);
        // Folds the square into the triangle by both mirrors and the diagonal: g5 has file 6, rank
        // 4, folds to 1 and 3, and after the swap is d2, number 4.
        u32 ff = std::min(f, 7 - f), rr = std::min(r, 7 - r);
        if (rr > ff) std::swap(ff, rr);
        for (u32 t = 0; t < 10; ++t)
            if (TriangleSquareOf[t] == 8 * rr + ff) TriangleIndex[s] = u8(t);
        // a1-h8 takes 0..7 and a8-h1 takes 8..15; the index formulas use only the first range.
        DiagonalIndex[s] = u8(f == r ? r : f == 7 - r ? 8 + r : 0);
        LeadPawnSlot[s] = u8(r >= 1 && r <= 6 ? 6 * std::min(f, 7 - f) + (r - 1) : 0);
        // Runs from 0 (e7) to 47 (a2). With the leading pawn on files a..d, its value is also the
        // number of squares left for the other leading pawns: 47 for a2, 45 for a3.
        PawnOrder[s] = u8(
            r >= 1 && r <= 6 ? 12 * (3 - std::min(f, 7 - f)) + 2 * (6 - r) + (f <= 3 ? 1 : 0) : 0);
    }
    // The 28 squares below the diagonal get 0..27, their reflections share those numbers, and the
    // diagonal gets 28..35.
    u32 n = 0;
    for (u32 s = 0; s < 64; ++s)
        if (file_of_tb(s) > rank_of_tb(s)) OffDiagonalIndex[s] = u8(n++);
    for (u32 s = 0; s < 64; ++s) {
        const u32 f = file_of_tb(s), r = rank_of_tb(s);
        if (r > f) OffDiagonalIndex[s] = OffDiagonalIndex[Transpose[s]];
        if (r == f) OffDiagonalIndex[s] = u8(28 + r);
    }
    // The inverse of LeadPawnSlot on files a..d: 0 gives 8 (a2), 23 gives 51 (d7).
    for (u32 j = 0; j < 24; ++j) LeadPawnSquare[j] = u8(8 * (j % 6 + 1) + j / 6);
    // Two unique leading pieces (the kings): numbered over the triangle square of the first.
    auto adjacent = [](u32 a, u32 b) {
        const int df = int(file_of_tb(a)) - int(file_of_tb(b)),
                  dr = int(rank_of_tb(a)) - int(rank_of_tb(b));
        return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
    };
    // -1 stays for pairs that get no number, such as adjacent kings; egt_index_pawnless tests for
    // it.
    for (auto& row : KingPairIndex)
        for (i16& v : row) v = -1;
    i16 next = 0;
    for (u32 t = 0; t < 10; ++t) {
        const u32 a = TriangleSquareOf[t];
        for (u32 s = 0; s < 64; ++s) {
            if (adjacent(a, s)) continue;  // also s == a
            // With the first king on the diagonal, a second king above it has been reflected
            // below, and one on it is numbered by the last loop. This pass thus gives 0..440 and
            // the last one 441..461, 462 pairs in all.
            if (DiagonalSide[a] == 0 && DiagonalSide[s] >= 0) continue;
            KingPairIndex[t][s] = next++;
        }
    }
    for (u32 t = 6; t < 10; ++t) {
        const u32 a = TriangleSquareOf[t];
        for (u32 s = 0; s < 64; ++s)
            if (DiagonalSide[s] == 0 && !adjacent(a, s)) KingPairIndex[t][s] = next++;
    }
}

// Sorts a few squares ascending (a group has at most three).
void sort_squares(u8* s, u32 n) { std::sort(s, s + n); }

// Adds the numbers of the groups from position `first` on (squares before them counted as
// taken) times their factors.
u64 index_groups(const EgtSideLayout& layout, u32 n, u8* s, u32 first, u64 index) {
    for (u32 i = first; i < n;) {
        const u32 t = layout.groups[i];
        if (t == 0) break;  // inconsistent layout: the open step rejects it
        sort_squares(s + i, t);
        u64 sum = 0;
        for (u32 m = i; m < i + t; ++m) {
            u32 j = 0;
            // Only squares of earlier groups are counted; ascending order within the group already
            // makes its combination unique. With 7 taken, a pair on 5 and 9 gives binomial(5, 1) +
            // binomial(8, 2) = 5 + 28 = 33.
            for (u32 q = 0; q < i; ++q) j += s[q] < s[m];
            sum += Choose[m - i][s[m] - j];
        }
        index += sum * layout.factor[i];
        i += t;
    }
    return index;
}

}  // namespace

void egt_build_index_tables() {
    if (!Built) build_constant_tables();
    Built = true;
    // Choose has to be complete before the loop below, which reads it together with the constant
    // tables.
    for (u32 k = 0; k < 5; ++k)
        for (u32 n = 0; n < 64; ++n) Choose[k][n] = u32(binomial(n, k + 1));
    for (u32 t = 0; t < 5; ++t)
        for (u32 g = 0; g < 4; ++g) {
            u32 sum = 0;
            for (u32 j = 6 * g; j < 6 * g + 6; ++j) {
                LeadPawnBase[t][j] = sum;
                // A lone pawn has one placement per slot, so each file group counts 6. For two
                // pawns each slot adds its PawnOrder: file a gives 47 + 45 + 43 + 41 + 39 + 37 =
                // 252.
                sum += t == 0 ? 1 : Choose[t - 1][PawnOrder[LeadPawnSquare[j]]];
            }
            LeadPawnCount[t][g] = sum;
        }
}

void egt_group_sizes_pawnless(EgtSideLayout& s, u32 n, u32 encoding) {
    for (u8& g : s.groups) g = 0;
    const u32 lead = encoding == 0 ? 3 : 2;
    s.groups[0] = u8(lead);
    // Equal codes standing next to each other form one group: two kings followed by two like rooks
    // give sizes 2, 0, 2, 0.
    for (u32 i = lead; i < n;) {
        u32 t = 1;
        while (i + t < n && s.pieces[i + t] == s.pieces[i]) ++t;
        s.groups[i] = u8(t);
        i += t;
    }
}

void egt_group_sizes_pawns(EgtSideLayout& s, u32 n, u32 lead, u32 other) {
    for (u8& g : s.groups) g = 0;
    s.groups[0] = u8(lead);
    if (other) s.groups[lead] = u8(other);
    for (u32 i = lead + other; i < n;) {
        u32 t = 1;
        while (i + t < n && s.pieces[i + t] == s.pieces[i]) ++t;
        s.groups[i] = u8(t);
        i += t;
    }
}

// The group starting at position i gets the factor f; f then counts its placements on the
// free squares. False when the layout is inconsistent.
static bool place_group(EgtSideLayout& s, u32& i, u32& free, u64& f) {
    const u32 g = s.groups[i];
    // Size 0 would leave i where it is and the callers' loops without end; a size above free would
    // make free wrap round.
    if (g == 0 || g > free) return false;
    s.factor[i] = f;
    f *= binomial(free, g);
    free -= g;
    i += g;
    return true;
}

u64 egt_piece_factors(EgtSideLayout& s, u32 n, u32 order, u32 encoding) {
    u64 f = 1;
    u32 i = s.groups[0], free = 64 - s.groups[0];
    bool lead_placed = false;
    // order is the step at which the leading group takes its factor, possibly after the last
    // piece, hence the second condition. Kings and two like rooks with order 0 give factors 1 and
    // 462 and the size 462 * binomial(62, 2) = 873642. An order beyond the steps reached leaves
    // the lead unplaced and yields 0.
    for (u32 k = 0; i < n || k == order; ++k) {
        if (k == order) {
            s.factor[0] = f;
            f *= LeadGroupSize[encoding];
            lead_placed = true;
        } else if (!place_group(s, i, free, f)) {
            return 0;
        }
    }
    return lead_placed ? f : 0;
}

u64 egt_pawn_factors(EgtSideLayout& s, u32 n, u32 order, u32 order2, u32 lead, u32 file_group) {
    u32 i = lead;
    // An order2 of 15 or more means that the other side has no pawns. Otherwise its pawns are
    // placed by their own step below and are skipped here.
    if (order2 < 15) i += s.groups[lead];
    u32 free = 64 - i;
    u64 f = 1;
    bool lead_placed = false, other_placed = order2 >= 15;
    for (u32 k = 0; i < n || k == order || k == order2; ++k) {
        if (k == order) {
            s.factor[0] = f;
            f *= LeadPawnCount[lead - 1][file_group];
            lead_placed = true;
        } else if (k == order2) {
            s.factor[lead] = f;
            // Pawns have 48 squares, of which the leading ones hold some; the pieces later count
            // on all 64 less the pawns.
            f *= binomial(48 - lead, s.groups[lead]);
            other_placed = true;
        } else if (!place_group(s, i, free, f)) {
            return 0;
        }
    }
    return lead_placed && other_placed ? f : 0;
}

u64 egt_index_pawnless(u32 encoding, const EgtSideLayout& layout, u32 n, u8* s) {
    // Mirror the first piece into files a..d, then ranks 1..4.
    if (s[0] & 4)
        for (u32 i = 0; i < n; ++i) s[i] ^= 7;
    // Mirroring ranks is allowed only without pawns; egt_index_pawns mirrors files alone.
    if (s[0] & 32)
        for (u32 i = 0; i < n; ++i) s[i] ^= 56;
    // Below the a1-h8 diagonal: the first leading piece off it decides the reflection.
    const u32 lead = encoding == 0 ? 3 : 2;
    // If the leading pieces all stand on the diagonal, nothing is reflected, whatever the later
    // pieces do.
    u32 i = 0;
    while (i < n && DiagonalSide[s[i]] == 0) ++i;
    if (i < lead && DiagonalSide[s[i]] == 1)
        for (u32 j = 0; j < n; ++j) s[j] = Transpose[s[j]];
    u64 index;
    if (encoding == 0) {
        // a and b count the earlier leading squares below this one, closing the gaps they leave.
        // The four cases fill adjoining ranges: 6 * 63 * 62 = 23436, then 4 * 28 * 62 up to 30380,
        // 4 * 7 * 28 up to 31164 and 4 * 7 * 6 up to 31332. Squares 1, 0, 27 give 0 + 0 + (27 - 2)
        // = 25.
        const u32 a = s[1] > s[0], b = u32(s[2] > s[0]) + u32(s[2] > s[1]);
        if (DiagonalSide[s[0]])
            index = u64(TriangleIndex[s[0]]) * 63 * 62 + (s[1] - a) * 62 + (s[2] - b);
        else if (DiagonalSide[s[1]])
            index = 23436 + u64(DiagonalIndex[s[0]]) * 28 * 62 + OffDiagonalIndex[s[1]] * 62 +
                    (s[2] - b);
        else if (DiagonalSide[s[2]])
            index = 30380 + u64(DiagonalIndex[s[0]]) * 7 * 28 + (DiagonalIndex[s[1]] - a) * 28 +
                    OffDiagonalIndex[s[2]];
        else
            index = 31164 + u64(DiagonalIndex[s[0]]) * 7 * 6 + (DiagonalIndex[s[1]] - a) * 6 +
                    (DiagonalIndex[s[2]] - b);
    } else {
        const i16 k = KingPairIndex[TriangleIndex[s[0]]][s[1]];
        index = k < 0 ? 0 : u64(k);
    }
    return index_groups(layout, n, s, lead, index * layout.factor[0]);
}

u64 egt_index_pawns(u32 lead, u32 other, const EgtSideLayout& layout, u32 n, u8* s) {
    // Must come before the sort, because PawnOrder differs between a square and its mirror image.
    // s[0] must already be the pawn chosen by lead_pawn_group.
    if (s[0] & 4)
        for (u32 i = 0; i < n; ++i) s[i] ^= 7;
    // The other leading pawns by decreasing PawnOrder.
    std::sort(s + 1, s + lead, [](u8 a, u8 b) { return PawnOrder[a] > PawnOrder[b]; });
    u64 index = LeadPawnBase[lead - 1][LeadPawnSlot[s[0]]];
    // The lowest order uses binomial(n, 1), the next binomial(n, 2): pawns on a2, h2 and d7 give 0
    // + 1 + binomial(46, 2) = 1036.
    for (u32 i = lead - 1; i >= 1; --i) index += Choose[lead - 1 - i][PawnOrder[s[i]]];
    index *= layout.factor[0];
    if (other) {
        sort_squares(s + lead, other);
        u64 sum = 0;
        for (u32 m = lead; m < lead + other; ++m) {
            u32 j = 0;
            for (u32 q = 0; q < lead; ++q) j += s[q] < s[m];
            // The 8 drops the first rank, where no pawn stands: with a leading pawn on a2, a pawn
            // on b3 gives 17 - 1 - 8 = 8.
            sum += Choose[m - lead][s[m] - j - 8];
        }
        index += sum * layout.factor[lead];
    }
    return index_groups(layout, n, s, lead + other, index);
}

EgtOrientation egt_orientation(const Position& pos, const EgtEntryHead* entry, u64 white_key) {
    // W: the colour that plays the stem's first side.
    const u32 w = entry->symmetric ? colour_index(pos.side) : (white_key == entry->key ? 0 : 1);
    EgtOrientation o;
    // In a symmetric table the side to move plays the first side, so side 0 is read whichever
    // colour moves.
    o.read_side = entry->symmetric ? 0 : (w == u32(colour_index(pos.side)) ? 0 : 1);
    o.code_xor = w == 0 ? 0 : 8;
    // Pawnless tables need no mirror here, since their index folds the ranks itself.
    o.rank_mirror = (entry->has_pawns && w == 1) ? 56 : 0;
    return o;
}

static u32 collect(const Position& pos, const u8* codes, u32 from, u32 count,
                   const EgtOrientation& o, u8* squares) {
    u32 n = 0;
    for (u32 i = from; i < from + count;) {
        // The low three bits are the kind, bit 3 the colour; the XOR with 8 swaps the colours.
        const u32 code = codes[i] ^ o.code_xor;
        Bitboard b = pos.pieces[code & 7][(code >> 3) & 1];
        if (!b) return 0;  // the table's pieces are not those of the position
        while (b) {
            if (n == count) return 0;
            squares[n++] = u8(egt_square(pop_lsb(b)) ^ o.rank_mirror);
            // One code is passed per piece found, so a run of equal codes is served by a single
            // bitboard.
            ++i;
        }
    }
    return n == count ? n : 0;
}

static u32 lead_pawn_group(u8* s, u32 lead) {
    // Brings the pawn with the smallest slot to the front. On a tie, as with a2 and h2, the first
    // stays; the later file mirror makes both choices give the same index.
    for (u32 i = 1; i < lead; ++i)
        if (LeadPawnSlot[s[0]] > LeadPawnSlot[s[i]]) {
            const u8 t = s[0];
            s[0] = s[i];
            s[i] = t;
        }
    return FileGroup[s[0] & 7];
}

bool egt_pawnless_index(const Position& pos, const EgtOrientation& o, u32 encoding,
                        const EgtSideLayout& layout, u32 n, u64& index) {
    u8 s[6];
    // On a mismatch index is left unset, so callers must test the result first.
    if (!collect(pos, layout.pieces, 0, n, o, s)) return false;
    index = egt_index_pawnless(encoding, layout, n, s);
    return true;
}

bool egt_lead_file_group(const Position& pos, const EgtOrientation& o, const u8* lead_codes,
                         u32 lead, u8* squares, u32& file_group) {
    // This comes before egt_pawn_index, because the file group found here selects the layout that
    // call needs.
    if (!collect(pos, lead_codes, 0, lead, o, squares)) return false;
    file_group = lead_pawn_group(squares, lead);
    return true;
}

bool egt_pawn_index(const Position& pos, const EgtOrientation& o, const EgtSideLayout& layout,
                    u32 lead, u32 other, u32 n, u8* squares, u64& index) {
    // Fills in behind the leading pawns, whose order from egt_lead_file_group must be kept.
    if (!collect(pos, layout.pieces, lead, n - lead, o, squares + lead)) return false;
    index = egt_index_pawns(lead, other, layout, n, squares);
    return true;
}
