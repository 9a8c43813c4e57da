// Evaluation driver: cache, material table, piece activity, threats, king safety, phase blend.
#include "eval/eval.h"
#include <cstring>
#include "board/bitops.h"
#include "board/geometry.h"
#include "board/magic.h"
#include "eval/params.h"
#include "eval/passers.h"
#include "eval/pst.h"
#include "eval/terms.h"

// All three live in the hash memory block (allocate_hash).
u64* EvalCache = nullptr;
u64* PawnHash = nullptr;
i8* MaterialTable = nullptr;

void set_eval_storage(u64* eval_cache, u64* pawn_hash, i8* material_table) {
    EvalCache = eval_cache;
    PawnHash = pawn_hash;
    MaterialTable = material_table;
}
void clear_eval_cache() { std::memset(EvalCache, 0, EVAL_CACHE_ENTRIES * sizeof(u64)); }
void clear_pawn_hash() { std::memset(PawnHash, 0, PAWN_HASH_ENTRIES * sizeof(u64)); }

void build_material_table() {
    u32 idx = 0;
    for (i32 bp = 0; bp < 9; ++bp)
        for (i32 wp = 0; wp < 9; ++wp)
            for (i32 bq = 0; bq < 2; ++bq)
                for (i32 wq = 0; wq < 2; ++wq)
                    for (i32 br = 0; br < 3; ++br)
                        for (i32 wr = 0; wr < 3; ++wr)
                            for (i32 bb = 0; bb < 3; ++bb)
                                for (i32 wb = 0; wb < 3; ++wb)
                                    for (i32 bn = 0; bn < 3; ++bn)
                                        for (i32 wn = 0; wn < 3; ++wn) {
                                            i32 e = 0;
                                            if (wb == 2) e += BishopPair;
                                            if (bb == 2) e -= BishopPair;
                                            if (wp == 0) e -= NoPawns;
                                            if (bp == 0) e += NoPawns;
                                            if (!wq && !wr && (wn + wb < 2 || !wb))
                                                e -= NoMatingMaterial;
                                            if (!bq && !br && (bn + bb < 2 || !bb))
                                                e += NoMatingMaterial;
                                            const i32 d = 125 * (wq - bq) + 25 * (wr - br) +
                                                          5 * (wb - bb) + (wn - bn);
                                            if (d > 0) e -= imbalance(u32(187 - d));
                                            if (d < 0) e += imbalance(u32(187 + d));
                                            MaterialTable[idx++] = i8(e > 127    ? 127
                                                                      : e < -127 ? -127
                                                                                 : e);
                                        }
}

void eval_use_coefficients(const i16* deltas) {
    set_coefficient_deltas(deltas);
    init_piece_square();
    build_material_table();
    clear_eval_cache();
    clear_pawn_hash();
}

namespace {

// Units added for the defending king's square, White's view; by square (file-major).
// clang-format off
constexpr u8 KingSquareDanger[64] = {
    2, 2, 7, 15, 15, 15, 15, 15,   // file a
    0, 2, 10, 15, 15, 15, 15, 15,  // file b
    2, 4, 12, 15, 15, 15, 15, 15,  // file c
    5, 8, 12, 15, 15, 15, 15, 15,  // file d
    5, 8, 12, 15, 15, 15, 15, 15,  // file e
    2, 4, 12, 15, 15, 15, 15, 15,  // file f
    0, 2, 10, 15, 15, 15, 15, 15,  // file g
    2, 2, 7, 15, 15, 15, 15, 15,   // file h
};
// King-safety scale in 32nds by the attacker's piece material.
constexpr u8 KingSafetyScale[43] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 13, 17, 19, 20, 24, 20, 22, 24, 24, 26, 26, 28,
    30, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
// clang-format on

inline u32 mirror_rank(u32 s) { return s ^ 7; }

}  // namespace

// Adds (colour 0) or subtracts (colour 1) a pair.
static inline void add(EvalInfo& ei, u32 c, i32 m, i32 e) {
    if (c == 0) {
        ei.mid += m;
        ei.end += e;
    } else {
        ei.mid -= m;
        ei.end -= e;
    }
}

// An outpost: a square the own pawns defend and no enemy pawn attacks, nor can attack from
// the three squares in front of it (plain index arithmetic, as the tables were tuned with).
// Masks the piece terms read at every evaluation, made once when the program is built: the
// outpost's square and the three squares after it in the colour's direction of play (counted
// along the square numbers, within the board); the squares a rook looks along for its own
// passed pawn (its file, relative ranks 2..6 in front of it); the ranks in front of a relative
// rank; a file with its neighbours.
struct EvalMasks {
    Bitboard outpost_front[2][64];
    Bitboard rook_front[2][64];
    Bitboard ahead[2][8];
    Bitboard files_around[8];
    constexpr EvalMasks() : outpost_front(), rook_front(), ahead(), files_around() {
        for (u32 c = 0; c < 2; ++c)
            for (u32 s = 0; s < 64; ++s) {
                Bitboard front = bit(s);
                for (int k = 1; k <= 3; ++k) {
                    const int t = c == 0 ? int(s) + k : int(s) - k;
                    if (t >= 0 && t < 64) front |= bit(u32(t));
                }
                outpost_front[c][s] = front;
                const u32 f = file_of(s), rr = c == 0 ? rank_of(s) : 7 - rank_of(s);
                for (u32 r = rr + 1; r <= 6; ++r)
                    if (r >= 2) rook_front[c][s] |= bit(f * 8 + (c == 0 ? r : 7 - r));
            }
        for (u32 c = 0; c < 2; ++c)
            for (u32 pr = 0; pr < 8; ++pr)
                for (u32 r = pr + 1; r <= 7; ++r) ahead[c][pr] |= rank_mask(c == 0 ? r : 7 - r);
        for (u32 f = 0; f < 8; ++f)
            files_around[f] =
                file_mask(f) | (f > 0 ? file_mask(f - 1) : 0) | (f < 7 ? file_mask(f + 1) : 0);
    }
};
constexpr EvalMasks Masks;

static bool outpost_safe(const EvalInfo& ei, u32 c, u32 s) {
    if (!(ei.pawn_att[c] & bit(s))) return false;
    return !(ei.pawn_att[other_colour(c)] & Masks.outpost_front[c][s]);
}

static void outpost(const Position& pos, EvalInfo& ei, u32 c, u32 s, const i32* table,
                    const i32* extra) {
    const u32 ts = c == 0 ? s : mirror_rank(s);
    const i32 o = table[ts];
    if (!o || !outpost_safe(ei, c, s)) return;
    i32 v = o;
    const Bitboard colour = (DARK_SQUARES & bit(s)) ? DARK_SQUARES : ~DARK_SQUARES;
    const u32 e = other_colour(c);
    if (!((pos.pieces[KNIGHT][e] | pos.pieces[BISHOP][e]) & colour)) v += extra[ts];
    add(ei, c, v, 0);
}

// Lines to the enemy king or queen through exactly one piece.
static void xray(const Position& pos, EvalInfo& ei, u32 c, u32 s, Bitboard rays, bool bishop) {
    const u32 e = other_colour(c);
    const Bitboard queens = pos.pieces[QUEEN][e] & rays;
    for (Bitboard t = (pos.pieces[KING][e] | pos.pieces[QUEEN][e]) & rays; t;) {
        const u32 target = pop_lsb(t);
        const Bitboard between = Between[s][target] & ei.occ;
        if (!between || more_than_one(between)) continue;  // not exactly one piece between
        if (bishop) {
            if (queens)
                add(ei, c, BishopXray[0], BishopXray[1]);
            else
                add(ei, c, BishopXray[2], BishopXray[3]);
        } else {
            add(ei, c, queens ? RookXray[0] : RookXray[1], 0);
        }
    }
}

// Knights, bishops and rooks count parts of one piece's attacks (at most 14 squares) with the
// short popcount.
void eval_knights(const Position& pos, EvalInfo& ei, u32 c, bool Queens) {
    const Bitboard own = pos.pieces[0][c];
    for (Bitboard b = pos.pieces[KNIGHT][c]; b;) {
        const u32 s = pop_lsb(b);
        const Bitboard att = KnightAttacks[s];
        ei.att[c] |= att;
        const u32 n = popcount_max15(att & ~(own | ei.pawn_att[other_colour(c)]));
        add(ei, c, KnightMobility[0][n], KnightMobility[1][n]);
        outpost(pos, ei, c, s, KnightOutpost, KnightOutpostExtra);
        if (Queens) ei.units[c] += 2 * i32(popcount_max15(att & ei.zone[other_colour(c)]));
    }
}

void eval_bishops(const Position& pos, EvalInfo& ei, u32 c, bool Queens) {
    const Bitboard own = pos.pieces[0][c];
    for (Bitboard b = pos.pieces[BISHOP][c]; b;) {
        const u32 s = pop_lsb(b);
        xray(pos, ei, c, s, BishopRays[s], true);
        const Bitboard att = bishop_attacks(s, ei.occ);
        ei.att[c] |= att;
        const u32 n = popcount_max15(att & ~(own | ei.pawn_att[other_colour(c)]));
        add(ei, c, BishopMobility[0][n], BishopMobility[1][n]);
        outpost(pos, ei, c, s, BishopOutpost, BishopOutpostExtra);
        if (Queens) ei.units[c] += 2 * i32(popcount_max15(att & ei.zone[other_colour(c)]));
    }
}

void eval_rooks(const Position& pos, EvalInfo& ei, u32 c, bool Queens) {
    const u32 e = other_colour(c);
    const Bitboard own = pos.pieces[0][c];
    const Bitboard own_pawns = pos.pieces[PAWN][c], enemy_pawns = pos.pieces[PAWN][e];
    for (Bitboard b = pos.pieces[ROOK][c]; b;) {
        const u32 s = pop_lsb(b);
        const u32 f = file_of(s);
        xray(pos, ei, c, s, RookRays[s], false);
        // Open file: no pawn at all; half-open: only enemy pawns.
        if (!(own_pawns & file_mask(f))) {
            if (!(enemy_pawns & file_mask(f)))
                add(ei, c, RookOpenFile[0], RookOpenFile[1]);
            else
                add(ei, c, RookHalfOpenFile[0], RookHalfOpenFile[1]);
        }
        const Bitboard att = rook_attacks(s, ei.occ);
        // Connected: defends an own rook later in the scan (each pair counted once).
        if (att & pos.pieces[ROOK][c] & ~((bit(s) << 1) - 1))
            add(ei, c, ConnectedRooks[0], ConnectedRooks[1]);
        // Behind a passed pawn: the first piece in front on the file is an own passed pawn on
        // relative rank 2..6.
        const Bitboard p = att & Masks.rook_front[c][s] & own_pawns;
        if (p) {
            const u32 ps = lsb(p);
            const u32 pr = c == 0 ? rank_of(ps) : 7 - rank_of(ps);
            // Squares in front of the pawn on its file and both neighbours.
            const Bitboard ahead = Masks.ahead[c][pr];
            if (!(own_pawns & ahead & file_mask(f)) &&
                !(enemy_pawns & ahead & Masks.files_around[f]))
                add(ei, c, 0, RookBehindPasser[7 - pr]);
        }
        ei.att[c] |= att;
        const u32 n = popcount_max15(att & ~(own | ei.minor_att[e]));
        add(ei, c, RookMobility[0][n], RookMobility[1][n]);
        if (Queens) ei.units[c] += 4 * i32(popcount_max15(att & ei.zone[e]));
    }
}

void eval_queens(const Position& pos, EvalInfo& ei, u32 c) {
    const u32 e = other_colour(c);
    const Bitboard own = pos.pieces[0][c];
    const Bitboard king_e = KingAttacks[pos.king_square[e]];
    const Bitboard enemy_queens = pos.pieces[QUEEN][e];
    for (Bitboard b = pos.pieces[QUEEN][c]; b;) {
        const u32 s = pop_lsb(b);
        const Bitboard att = queen_attacks(s, ei.occ);
        // Contact check: a square next to the enemy king that the queen reaches with support.
        if (pos.side == c + 1) {
            const Bitboard S = att & king_e & (KingAttacks[pos.king_square[c]] | ei.att[c]) & ~own;
            if (S) {
                Bitboard D = ei.att[e];
                if (c == 0 && enemy_queens) D |= queen_attacks(lsb(enemy_queens), ei.occ);
                ei.units[c] += (S & ~D) ? 30 : 5;
            }
        }
        ei.units[c] += 3 * i32(popcount(att & ei.zone[e]));
        // Safe squares: not own, not attacked by enemy pawns, minors or rooks, not next to the
        // enemy king or in the enemy queen's reach unless this side also covers them.
        Bitboard safe = ~own & ~ei.rook_att[e];
        safe &= ~(king_e & ~ei.att[c]);
        if (enemy_queens) safe &= ~(queen_attacks(lsb(enemy_queens), ei.occ) & ~ei.att[c]);
        ei.att[c] |= att;
        const u32 n = popcount(att & safe);
        add(ei, c, QueenMobility[0][n], QueenMobility[1][n]);
    }
}

// Judges the king of colour c, attacked by the other side with piece material m.
void eval_king(const Position& pos, EvalInfo& ei, u32 c, i32 m) {
    const u32 e = other_colour(c);
    if (m < 13 || !pos.pieces[QUEEN][e]) return;
    const u32 k = pos.king_square[c];
    const u32 rr = c == 0 ? rank_of(k) : 7 - rank_of(k);
    i32 units = ei.units[e];
    if (rr <= 1) {
        const Bitboard n = bit(k) | KingAttacks[k];
        const Bitboard shield = c == 0 ? ((n << 1) | n) & ~(n >> 1) : ((n >> 1) | n) & ~(n << 1);
        const i32 pawns = i32(popcount(pos.pieces[PAWN][c] & shield));
        units += i32(popcount(ei.pawn_att[e] & ei.zone[c])) + (pawns < 2 ? 2 - pawns : 0);
    }
    units += KingSquareDanger[c == 0 ? k : mirror_rank(k)];
    const u32 free = popcount(KingAttacks[k] & ~(KingAttacks[pos.king_square[e]] | ei.att[e]));
    const i32 penalty =
        (KingDanger[units < 61 ? units : 61] * KingSafetyScale[m > 42 ? 42 : m]) >> 5;
    if (c == 0) {
        ei.end -= KingEscape[free];
        ei.fixed -= penalty;
    } else {
        ei.end += KingEscape[free];
        ei.fixed += penalty;
    }
}

void eval_init(const Position& pos, EvalInfo& ei, bool queens) {
    const u32 mi = pos.material_index < MATERIAL_ENTRIES ? pos.material_index : 0;
    ei.fixed = MaterialTable[mi];
    ei.mid = ei.end = 0;
    ei.occ = occupancy(pos);
    const Bitboard wp = pos.pieces[PAWN][0], bp = pos.pieces[PAWN][1];
    ei.pawn_att[0] = pawn_attacks_of(wp, 0);
    ei.pawn_att[1] = pawn_attacks_of(bp, 1);
    ei.att[0] = ei.minor_att[0] = ei.rook_att[0] = ei.pawn_att[0];
    ei.att[1] = ei.minor_att[1] = ei.rook_att[1] = ei.pawn_att[1];
    ei.units[0] = ei.units[1] = 0;
    if (queens) {
        const u32 wk = pos.king_square[0], bk = pos.king_square[1];
        ei.zone[0] = bit(wk) | KingAttacks[wk] | (KingAttacks[wk] << 1);
        ei.zone[1] = bit(bk) | KingAttacks[bk] | (KingAttacks[bk] >> 1);
    } else {
        ei.zone[0] = ei.zone[1] = 0;
    }
    // Black's piece material; White's is the rest of the phase.
    const auto& p = pos.pieces;
    ei.material[1] = i32(3 * popcount(p[KNIGHT][1] | p[BISHOP][1]) + 5 * popcount(p[ROOK][1]) +
                         10 * popcount(p[QUEEN][1]));
    ei.material[0] = pos.game_phase - ei.material[1];
}

// Threat: a piece of the side to move stands where a lesser enemy piece attacks it.
void eval_threat(const Position& pos, EvalInfo& ei) {
    const auto& p = pos.pieces;
    const u32 us = colour_index(pos.side), them = other_colour(us);
    const Bitboard P = ei.pawn_att[them], M = ei.minor_att[them], R = ei.rook_att[them];
    const Bitboard heavy = p[ROOK][us] | p[QUEEN][us];
    if ((p[QUEEN][us] & R & ~M) || ((p[KNIGHT][us] | p[BISHOP][us] | heavy) & P) ||
        (heavy & M & ~P))
        ei.fixed += us == 0 ? threat_value() : -threat_value();
}

i32 eval_total(const Position& pos, const EvalInfo& ei, i32 pawns_mid, i32 pawns_end) {
    i32 mid = ei.mid + pawns_mid, end = ei.end + pawns_end, fixed = ei.fixed;
    if (pos.side == BLACK) {
        mid = -mid;
        end = -end;
        fixed = -fixed;
    }
    mid += pos.pst_mid;
    end += pos.pst_end;
    return fixed + mid + (((end - mid) * endgame_weight(pos.game_phase)) >> 10);
}

void eval_passer_races(const Position& pos, EvalInfo& ei) {
    const RaceCounts race =
        unstoppable_passers(pos, ei.pawn_att[0], ei.pawn_att[1], ei.material, ei.fixed);
    if (race.white + race.black < 198) {
        // The side to move is half a move ahead in the race.
        const i32 w2 = 2 * race.white - (pos.side == WHITE ? 1 : 0);
        const i32 b2 = 2 * race.black - (pos.side == BLACK ? 1 : 0);
        if (w2 < b2 - 1)
            ei.fixed += RaceBonus;
        else if (b2 < w2 - 1)
            ei.fixed -= RaceBonus;
    }
}

namespace {

template <bool Queens>
i32 evaluate_impl(const Position& pos) {
    u64* slot = &EvalCache[pos.key & (EVAL_CACHE_ENTRIES - 1)];
    const u64 cached = __atomic_load_n(slot, __ATOMIC_RELAXED);
    if ((cached >> 32) == (pos.key >> 32)) return i32(u32(cached));
    __builtin_prefetch(&PawnHash[(pos.side == BLACK ? pos.pawn_key ^ SideKey : pos.pawn_key) &
                                 (PAWN_HASH_ENTRIES - 1)]);

    EvalInfo ei;
    eval_init(pos, ei, Queens);
    eval_knights(pos, ei, 0, Queens);
    eval_knights(pos, ei, 1, Queens);
    eval_bishops(pos, ei, 0, Queens);
    eval_bishops(pos, ei, 1, Queens);
    ei.minor_att[0] = ei.att[0];
    ei.minor_att[1] = ei.att[1];
    eval_rooks(pos, ei, 0, Queens);
    eval_rooks(pos, ei, 1, Queens);
    ei.rook_att[0] = ei.att[0];
    ei.rook_att[1] = ei.att[1];
    eval_threat(pos, ei);
    if (Queens) {
        eval_queens(pos, ei, 0);
        eval_queens(pos, ei, 1);
        eval_king(pos, ei, 0, ei.material[1]);
        eval_king(pos, ei, 1, ei.material[0]);
    }

    eval_passer_races(pos, ei);

    const PawnScore ps = evaluate_pawns(pos);
    const i32 score = eval_total(pos, ei, ps.mid, ps.end);
    __atomic_store_n(slot, ((pos.key >> 32) << 32) | u64(u32(score)), __ATOMIC_RELAXED);
    return score;
}

}  // namespace

i32 evaluate(const Position& pos) { return evaluate_impl<true>(pos); }
i32 evaluate_no_queens(const Position& pos) { return evaluate_impl<false>(pos); }
