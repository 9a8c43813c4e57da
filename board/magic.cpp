// Fixed-shift magic bitboards for rook and bishop attacks.
#include "board/magic.h"
#include "board/bitops.h"

Bitboard RookMask[64], BishopMask[64];
u32 RookShift[64], BishopShift[64];
Bitboard* RookAttacks[64];
Bitboard* BishopAttacks[64];

// clang-format off
// Multipliers verified for this square numbering and these fixed shifts, one line per file.
u64 RookMagic[64] = {
#include "board/rook_magics.inc"
};
u64 BishopMagic[64] = {
#include "board/bishop_magics.inc"
};
// clang-format on

// Candidate multipliers for a square whose stored magic collides: the AND of three
// consecutive states of a 64-bit LCG (sparse bits). The state persists between calls.
static u64 magic_state = 0x231DF0E27AC6903Bull;
static u64 next_state() {
    magic_state = magic_state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    return magic_state;
}
static u64 next_candidate() {
    u64 a = next_state();
    u64 b = next_state();
    return a & b & next_state();
}

// Attack set from s along the given steps, stopping at (and including) the first blocker.
// A step is taken only while the next square is at king distance 1 from the previous one,
// which stops rays at the board edge. With inner_only the last square of each ray (the edge)
// is left out, which gives the occupancy mask.
static Bitboard slider_ray(u32 s, const int steps[4], Bitboard occ, bool inner_only) {
    auto adjacent = [](int a, int b) {
        const int df = (a >> 3) - (b >> 3), dr = (a & 7) - (b & 7);
        return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
    };
    auto next_of = [&](int sq, int step) {
        const int n = sq + step;
        return (n >= 0 && n <= 63 && adjacent(sq, n)) ? n : -1;
    };
    Bitboard result = 0;
    for (int k = 0; k < 4; ++k) {
        for (int sq = next_of(int(s), steps[k]); sq >= 0; sq = next_of(sq, steps[k])) {
            if (inner_only && next_of(sq, steps[k]) < 0) break;
            result |= bit(u32(sq));
            if (occ & bit(u32(sq))) break;
        }
    }
    return result;
}

// The attack sets of every occupancy, which start-up (and every new hash size) builds by the
// hundred thousand: from each square's four rays to the edge, each cut behind its first
// blocker (the lowest square of a ray that climbs, the highest of one that falls). The same
// sets as slider_ray's walk, in a fraction of its time.
struct Rays {
    Bitboard ray[64][4];
    int step[4];
    Rays(const int steps[4]) {
        for (int k = 0; k < 4; ++k) {
            step[k] = steps[k];
            const int one[4] = {steps[k], steps[k], steps[k], steps[k]};
            for (u32 s = 0; s < 64; ++s) ray[s][k] = slider_ray(s, one, 0, false);
        }
    }
    Bitboard attacks(u32 s, Bitboard occ) const {
        Bitboard result = 0;
        for (int k = 0; k < 4; ++k) {
            Bitboard r = ray[s][k];
            if (const Bitboard blockers = r & occ)
                r ^= ray[step[k] > 0 ? lsb(blockers) : 63 - u32(__builtin_clzll(blockers))][k];
            result |= r;
        }
        return result;
    }
};

static u32 init_slider_table(Bitboard* table, const int steps[4], Bitboard* masks, u32* shifts,
                             u64* magics, Bitboard** attacks) {
    static Bitboard subsets[4096], sets[4096];
    const Rays rays(steps);
    u32 collisions = 0;
    Bitboard* block = table;
    for (u32 s = 0; s < 64; ++s) {
        Bitboard mask = slider_ray(s, steps, 0, true);
        masks[s] = mask;
        shifts[s] = 64 - popcount(mask);
        u32 n = 0;
        Bitboard occ = 0;
        do {
            subsets[n] = occ;
            sets[n] = rays.attacks(s, occ);
            ++n;
            occ = (occ - mask) & mask;
        } while (occ);
        attacks[s] = block;
        for (;;) {
            for (u32 i = 0; i < n; ++i) block[i] = 0;
            bool ok = true;
            for (u32 i = 0; i < n && ok; ++i) {
                u64 idx = (subsets[i] * magics[s]) >> shifts[s];
                if (block[idx] == 0 || block[idx] == sets[i])
                    block[idx] = sets[i];
                else
                    ok = false;
            }
            if (ok) break;
            ++collisions;
            magics[s] = next_candidate();
        }
        block += n;
    }
    return collisions;
}

u32 init_magics(Bitboard* area) {
    static const int rook_steps[4] = {8, 1, -8, -1};
    static const int bishop_steps[4] = {9, -7, -9, 7};
    u32 c = init_slider_table(area, rook_steps, RookMask, RookShift, RookMagic, RookAttacks);
    c += init_slider_table(area + ROOK_TABLE_ENTRIES, bishop_steps, BishopMask, BishopShift,
                           BishopMagic, BishopAttacks);
    return c;
}
