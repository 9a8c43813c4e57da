// Static evaluation from the side to move's point of view, its caches and the material table.
#pragma once
#include "board/position.h"

// The evaluation's unit: a pawn is worth about PAWN_UNITS of them. Scores leave the engine in
// pawns (1.00) or centipawns (100) by this measure.
constexpr i32 PAWN_UNITS = 128;

constexpr u32 EVAL_CACHE_ENTRIES = 1u << 19;
constexpr u32 PAWN_HASH_ENTRIES = 1u << 19;
constexpr u32 MATERIAL_ENTRIES = 236196;
constexpr u32 MATERIAL_TABLE_BYTES = 262144;

// Evaluation cache: bits 32..63 = key bits 32..63, bits 0..31 = the score.
extern u64* EvalCache;
// Pawn hash: bits 0..15 mid, 16..31 end, 32..63 key bits 32..63 (key = pawn_key ^ SideKey
// when Black is to move).
extern u64* PawnHash;
// Material-signature corrections in -127..127, by material_index.
extern i8* MaterialTable;

// Weight of the endgame part by game phase, in 1024ths (1024 = pure endgame): all of it up to
// phase 11, none from phase 56 on (the initial position has 64), and between them the nearest
// integer to 1024 (56 - phase) / 45. A table, since the search blends at every move it makes and
// at every step of an exchange; phases beyond it (many promotions) weigh like its last entry.
constexpr u32 ENDGAME_WEIGHT_PHASES = 96;
struct EndgameWeightTable {
    i32 w[ENDGAME_WEIGHT_PHASES];
    constexpr EndgameWeightTable() : w() {
        for (i32 p = 0; p < i32(ENDGAME_WEIGHT_PHASES); ++p)
            w[p] = p <= 11 ? 1024 : p >= 56 ? 0 : (2048 * (56 - p) + 45) / 90;
    }
};
inline constexpr EndgameWeightTable EndgameWeight;
inline i32 endgame_weight(i32 phase) {
    const i32 last = i32(ENDGAME_WEIGHT_PHASES) - 1;
    return EndgameWeight.w[phase < 0 ? 0 : phase > last ? last : phase];
}
// Phase blend of a middlegame and an endgame value.
inline i32 blend(i32 mid, i32 end, i32 phase) {
    return mid + (((end - mid) * endgame_weight(phase)) >> 10);
}

// Full evaluation; must be used when at least one side has a queen.
i32 evaluate(const Position& pos);
// The same without the queen terms and king safety; for positions without queens.
i32 evaluate_no_queens(const Position& pos);
// Picks the entry point by the queen rule.
inline i32 evaluate_position(const Position& pos) {
    return (pos.pieces[5][0] | pos.pieces[5][1]) ? evaluate(pos) : evaluate_no_queens(pos);
}

struct PawnScore {
    i32 mid, end;
};
// Pawn-structure terms, White's view, through the pawn hash.
PawnScore evaluate_pawns(const Position& pos);
// The same terms without the hash, by colour, each from its own side's view ({mid, end}):
// the structure (doubled, isolated, backward, candidate, shape, central pairs) and the passed
// pawns. evaluate_pawns is White's structure and passed pawns less Black's.
struct PawnTerms {
    i32 structure[2][2];
    i32 passed[2][2];
};
PawnTerms pawn_terms(const Position& pos);
// White's structure and passed pawns less Black's: the value evaluate_pawns gives.
inline PawnScore pawn_score(const PawnTerms& t) {
    return {t.structure[0][0] + t.passed[0][0] - t.structure[1][0] - t.passed[1][0],
            t.structure[0][1] + t.passed[0][1] - t.structure[1][1] - t.passed[1][1]};
}

void build_material_table();
// Puts a coefficient vector in use: its cells, the piece-square and material tables built from
// them, and empty evaluation caches (no search may run).
void eval_use_coefficients(const i16* deltas);
// Points the caches and the material table at their storage (the hash memory block).
void set_eval_storage(u64* eval_cache, u64* pawn_hash, i8* material_table);
void clear_eval_cache();
void clear_pawn_hash();
