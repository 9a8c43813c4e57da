#!/usr/bin/env python3
"""Labelled positions for quelt-tool tune from games played by match.py: every position an
engine moved from (match.py --moves, "game G ply P ... score S fen FEN"), labelled with its
game's result from the PGN (match.py --pgn), one line "FEN;result;score": the result 1.0, 0.5 or
0.0 for White, and the score of the engine's search there in centipawns, also for White (the
tuner may blend the two into its target).

match.py numbers the games of the moves file by the order they were dealt out (game G), and
writes the PGN in the order the games finished, without a number. The two are joined by the
moves themselves: a PGN game and a numbered game are the same when they have the same White,
the same length and every move of the PGN leaves from a square of the side to move in the
position recorded before it and arrives on a square of that side in the position after it.
With --log (match.py's standard output, which names each game as it is written to the PGN) the
order is taken from it and only checked.

Left out: the opening's plies and the first --skip plies after the start position, positions
whose engine score is a mate or beyond --max-score centipawns, positions without a score, and
repeats of a position (the same placement, side, castling and en passant square) after its first.
The quiet-position filter (no check, no winning capture) is the tuner's.

A share of the games (--heldout, by game) goes to a second file for the held-out loss.

usage: tune_data.py --pgn GAMES.pgn --moves GAMES.moves --out DATA [--log LOG] [--skip 16]
                    [--max-score 3000] [--heldout 0.05] [--seed 1]
The output files start with '#' lines naming their source and counts.
"""
import argparse
import collections
import random
import re
import sys

RESULT = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}
MOVE = re.compile(r"^([a-h][1-8])([a-h][1-8])[qrbn]?$")


def read_pgn(path):
    """[(headers, moves)] in file order."""
    games, headers, body = [], {}, []
    for line in open(path):
        line = line.strip()
        if line.startswith("["):
            if body:
                games.append((headers, body))
                headers, body = {}, []
            m = re.match(r'^\[(\w+) "(.*)"\]$', line)
            if m:
                headers[m.group(1)] = m.group(2)
        elif line:
            body.append(re.sub(r"\{[^}]*\}", " ", line))
    if headers or body:
        games.append((headers, body))
    out = []
    for h, b in games:
        words = " ".join(b).split()
        moves = [w for w in words if MOVE.match(w)]
        out.append((h, moves))
    return out


def read_moves(path):
    """{game: {ply: (engine, score or None, fen)}}."""
    games = collections.defaultdict(dict)
    for line in open(path):
        f = line.split()
        if len(f) < 17 or f[0] != "game" or f[2] != "ply":
            continue
        fen = " ".join(f[f.index("fen") + 1:])
        score = f[f.index("score") + 1]
        games[int(f[1])][int(f[3])] = (f[5], None if score == "none" else int(score), fen)
    return games


def board(fen):
    """Square name -> 'w' / 'b' for the occupied squares of a FEN."""
    occ, rank, fld = {}, 7, fen.split()[0]
    for row in fld.split("/"):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
            else:
                occ["abcdefgh"[file] + str(rank + 1)] = "w" if ch.isupper() else "b"
                file += 1
        rank -= 1
    return occ


def consistent(moves, plies):
    """Whether every recorded ply fits the PGN's move of that ply."""
    if not plies or max(plies) + 1 != len(moves):
        return False
    boards = {p: board(v[2]) for p, v in plies.items()}
    for p, (_, _, fen) in plies.items():
        side = fen.split()[1]
        m = MOVE.match(moves[p])
        if not m or boards[p].get(m.group(1)) != side:
            return False
        if p + 1 in boards and boards[p + 1].get(m.group(2)) != side:
            return False
    return True


def white_of(plies):
    for p in sorted(plies):
        engine, _, fen = plies[p]
        if fen.split()[1] == "w":
            return engine
    return None


def join(pgn, numbered, log):
    """[(game number, result, plies)] for the PGN games that found their numbered game."""
    joined, unmatched = [], 0
    if log:
        order = [int(m.group(1)) for m in (re.match(r"^game (\d+): ", l) for l in open(log)) if m]
        for (h, moves), g in zip(pgn, order):
            if g in numbered and h.get("Result") in RESULT and consistent(moves, numbered[g]):
                joined.append((g, RESULT[h["Result"]], numbered[g]))
            else:
                unmatched += 1
        return joined, unmatched + max(0, len(pgn) - len(order))
    by_key = collections.defaultdict(list)
    for g, plies in numbered.items():
        by_key[(white_of(plies), max(plies) + 1)].append(g)
    used = set()
    for h, moves in pgn:
        cands = [g for g in by_key.get((h.get("White"), len(moves)), []) if g not in used]
        match = [g for g in cands if consistent(moves, numbered[g])]
        if len(match) >= 1 and h.get("Result") in RESULT:
            # Two games that are the same move for move are the same positions and result.
            used.add(match[0])
            joined.append((match[0], RESULT[h["Result"]], numbered[match[0]]))
        else:
            unmatched += 1
    return joined, unmatched


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--pgn", required=True)
    ap.add_argument("--moves", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--log")
    ap.add_argument("--skip", type=int, default=16)
    ap.add_argument("--max-score", type=int, default=3000)
    ap.add_argument("--heldout", type=float, default=0.05)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    pgn = read_pgn(a.pgn)
    numbered = read_moves(a.moves)
    joined, unmatched = join(pgn, numbered, a.log)
    rng = random.Random(a.seed)
    seen = set()
    counts = collections.Counter()
    lines = {False: [], True: []}
    for g, result, plies in sorted(joined):
        held = rng.random() < a.heldout
        counts["held-out games" if held else "training games"] += 1
        for p in sorted(plies):
            _, score, fen = plies[p]
            counts["positions"] += 1
            if p < a.skip:
                counts["opening"] += 1
            elif score is None or abs(score) >= a.max_score:
                counts["no score, mate or beyond the limit"] += 1
            elif " ".join(fen.split()[:4]) in seen:
                counts["repeated"] += 1
            else:
                seen.add(" ".join(fen.split()[:4]))
                white = score if fen.split()[1] == "w" else -score
                lines[held].append(f"{fen};{result:.1f};{white}\n")
    summary = (f"# from {a.pgn} ({len(pgn)} games, {len(joined)} joined to {a.moves}, "
               f"{unmatched} not), skip {a.skip} plies, max score {a.max_score} cp, held-out "
               f"share {a.heldout} (seed {a.seed})\n# " +
               ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) +
               f", training positions {len(lines[False])}, held-out positions {len(lines[True])}\n")
    for held, path in ((False, a.out), (True, a.out + ".heldout")):
        with open(path, "w") as f:
            f.write(summary)
            f.writelines(lines[held])
    sys.stdout.write(summary)


if __name__ == "__main__":
    main()
