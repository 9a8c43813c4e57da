// The evaluation term by term: the term functions the evaluation runs, in the same order, each
// measured by what it adds to the sums; the pawns by colour without the hash; the piece-square
// sums split into the pieces' values and their places.
#include "eval/trace.h"
#include <cstdio>
#include "board/bitops.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "eval/terms.h"

namespace {

struct Sums {
    i32 mid, end, fixed;
};
Sums sums_of(const EvalInfo& ei) { return {ei.mid, ei.end, ei.fixed}; }

// What the accumulators gained since `before` (White's view): a fixed part counts in both phases.
void gained(const EvalInfo& ei, const Sums& before, i32 out[2]) {
    const i32 f = ei.fixed - before.fixed;
    out[0] = ei.mid - before.mid + f;
    out[1] = ei.end - before.end + f;
}

// The part of colour c, from White's view as measured: its own view is the same for White and
// the negation for Black.
void add_side(TermScore& t, u32 c, const i32 white_view[2]) {
    t.by_side = true;
    for (u32 ph = 0; ph < 2; ++ph) t.side[c][ph] += c == 0 ? white_view[ph] : -white_view[ph];
}

void add_net(TermScore& t, const i32 white_view[2]) {
    t.net[0] += white_view[0];
    t.net[1] += white_view[1];
}

// Runs a term function of one colour and books its gain as that colour's part.
template <class F>
void side_term(EvalInfo& ei, TermScore& t, u32 c, F&& f) {
    const Sums before = sums_of(ei);
    f();
    i32 g[2];
    gained(ei, before, g);
    add_side(t, c, g);
}

// The piece-square sums by colour (the incremental sums of the position are their difference,
// from the side to move), split into values and places.
void piece_squares(const Position& pos, EvalTrace& tr) {
    TermScore& material = tr.term[TERM_MATERIAL];
    TermScore& place = tr.term[TERM_PIECE_SQUARE];
    material.by_side = place.by_side = true;
    for (u32 s = 0; s < 64; ++s) {
        const u8 code = pos.board[s];
        if (!code) continue;
        const u32 c = colour_of(code), type = type_of(code);
        const PstEntry& e = PieceSquare[piece_index(code)][s];
        const i32 sign = c == 0 ? 1 : -1;  // Black's entries are stored negated
        const i32 value[2] = {MaterialMid[type], MaterialEnd[type]};
        const i32 entry[2] = {sign * e.mid, sign * e.end};
        for (u32 ph = 0; ph < 2; ++ph) {
            material.side[c][ph] += value[ph];
            place.side[c][ph] += entry[ph] - value[ph];
        }
    }
}

}  // namespace

void eval_trace(const Position& pos, EvalTrace& tr) {
    tr = {};
    const bool queens = (pos.pieces[QUEEN][0] | pos.pieces[QUEEN][1]) != 0;
    EvalInfo ei;
    eval_init(pos, ei, queens);
    const i32 table[2] = {ei.fixed, ei.fixed};
    add_net(tr.term[TERM_IMBALANCE], table);
    TermScore* t = tr.term;
    for (u32 c = 0; c < 2; ++c)
        side_term(ei, t[TERM_KNIGHTS], c, [&] { eval_knights(pos, ei, c, queens); });
    for (u32 c = 0; c < 2; ++c)
        side_term(ei, t[TERM_BISHOPS], c, [&] { eval_bishops(pos, ei, c, queens); });
    ei.minor_att[0] = ei.att[0];
    ei.minor_att[1] = ei.att[1];
    for (u32 c = 0; c < 2; ++c)
        side_term(ei, t[TERM_ROOKS], c, [&] { eval_rooks(pos, ei, c, queens); });
    ei.rook_att[0] = ei.att[0];
    ei.rook_att[1] = ei.att[1];
    side_term(ei, t[TERM_THREATS], colour_index(pos.side), [&] { eval_threat(pos, ei); });
    if (queens) {
        for (u32 c = 0; c < 2; ++c)
            side_term(ei, t[TERM_QUEENS], c, [&] { eval_queens(pos, ei, c); });
        for (u32 c = 0; c < 2; ++c)
            side_term(ei, t[TERM_KING_SAFETY], c,
                      [&] { eval_king(pos, ei, c, ei.material[other_colour(c)]); });
    }
    const Sums before = sums_of(ei);
    eval_passer_races(pos, ei);
    i32 race[2];
    gained(ei, before, race);
    add_net(t[TERM_UNSTOPPABLE], race);
    const PawnTerms pawns = pawn_terms(pos);
    t[TERM_PAWNS].by_side = t[TERM_PASSED].by_side = true;
    for (u32 c = 0; c < 2; ++c)
        for (u32 ph = 0; ph < 2; ++ph) {
            t[TERM_PAWNS].side[c][ph] = pawns.structure[c][ph];
            t[TERM_PASSED].side[c][ph] = pawns.passed[c][ph];
        }
    piece_squares(pos, tr);

    for (TermScore& term : tr.term) {
        if (term.by_side)
            for (u32 ph = 0; ph < 2; ++ph) term.net[ph] = term.side[0][ph] - term.side[1][ph];
        tr.mid += term.net[0];
        tr.end += term.net[1];
    }
    // The total as the evaluation forms it.
    tr.phase = pos.game_phase;
    tr.endgame_weight = endgame_weight(pos.game_phase);
    const PawnScore ps = pawn_score(pawns);
    tr.score = eval_total(pos, ei, ps.mid, ps.end);
    tr.white_view = pos.side == BLACK ? -tr.score : tr.score;
}

const char* eval_term_name(EvalTerm term) {
    static const char* const Names[TERM_COUNT] = {
        "Material", "Imbalance", "Piece squares", "Pawn structure", "Passed pawns", "Knights",
        "Bishops",  "Rooks",     "Queens",        "King safety",    "Threats",      "Unstoppable"};
    return term < TERM_COUNT ? Names[term] : "?";
}

namespace {

// Units of the evaluation as pawns of 128 units, two decimals.
struct Pawns {
    char s[16];
};
Pawns pawns(i32 units) {
    Pawns p;
    std::snprintf(p.s, sizeof p.s, "%6.2f", units / double(PAWN_UNITS));
    return p;
}

}  // namespace

size_t eval_trace_text(const EvalTrace& tr, char* out, size_t size) {
    size_t n = 0;
    auto put = [&](const char* fmt, auto... args) {
        if (n >= size) return;
        const int k = std::snprintf(out + n, size - n, fmt, args...);
        if (k > 0) n += size_t(k) < size - n ? size_t(k) : size - n - 1;
    };
    put("      Term      |     White     |     Black     |     Total\n");
    put("                |   MG     EG   |   MG     EG   |   MG     EG\n");
    put(" ---------------+---------------+---------------+--------------\n");
    for (u32 i = 0; i < TERM_COUNT; ++i) {
        const TermScore& t = tr.term[i];
        put(" %-14s |", eval_term_name(EvalTerm(i)));
        if (t.by_side)
            put(" %s %s | %s %s |", pawns(t.side[0][0]).s, pawns(t.side[0][1]).s,
                pawns(t.side[1][0]).s, pawns(t.side[1][1]).s);
        else
            put("   ----   ---- |   ----   ---- |");
        put(" %s %s\n", pawns(t.net[0]).s, pawns(t.net[1]).s);
    }
    put(" ---------------+---------------+---------------+--------------\n");
    put(" Total          |               |               | %s %s\n", pawns(tr.mid).s,
        pawns(tr.end).s);
    put("\nPhase %d (64 at the start), endgame weight %d/1024\n", tr.phase, tr.endgame_weight);
    put("Evaluation: %.2f (White's view), %d units from the side to move\n",
        tr.white_view / double(PAWN_UNITS), tr.score);
    return n;
}
