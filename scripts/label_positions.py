#!/usr/bin/env python3
"""Scores the positions of a tune_data.py file again with another UCI engine (an oracle), for
quelt-tool tune: every line "FEN;result;score" gets the oracle's score at a fixed node count in
place of the score Quelt's own search gave it in the game.

The oracle's centipawns are not Quelt's: an engine's scale is whatever its own evaluation makes
it. The two are put on one scale by the games' results: the logistic scale that best predicts
the results from the oracle's scores and the one that best predicts them from the recorded
scores give the factor (their ratio) by which the oracle's scores are multiplied, so that a
score says the same expected result in both. With --scale the factor is given instead (a held-
out file takes the factor of its training file: the script prints it).

Left out: positions the oracle scores as a mate, and those beyond --max-score once scaled.

usage: label_positions.py --engine CMD --in DATA --out DATA [--nodes 6000] [--jobs 8]
                          [--scale X] [--max-score 3000] [--hash 16]
The output starts with the input's '#' lines and one naming the oracle, its nodes and factor.
"""
import argparse
import math
import multiprocessing
import shlex
import subprocess
import sys
import time


def oracle_scores(args):
    """[(line index, score in the oracle's centipawns for White, or None for a mate)]."""
    cmd, nodes, hash_mb, chunk = args
    p = subprocess.Popen(shlex.split(cmd), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True, bufsize=1)

    def send(text):
        p.stdin.write(text + "\n")
        p.stdin.flush()

    def wait(word):
        while True:
            line = p.stdout.readline()
            if not line:
                raise RuntimeError(f"the oracle {cmd!r} ended")
            if line.startswith(word):
                return line

    send("uci")
    wait("uciok")
    send(f"setoption name Hash value {hash_mb}")
    send("setoption name Threads value 1")
    send("isready")
    wait("readyok")
    out = []
    for index, fen in chunk:
        send(f"position fen {fen}")
        send(f"go nodes {nodes}")
        score = None
        while True:
            line = p.stdout.readline()
            if not line:
                raise RuntimeError(f"the oracle {cmd!r} ended at {fen}")
            if line.startswith("bestmove"):
                break
            words = line.split()
            if "score" in words and "upperbound" not in words and "lowerbound" not in words:
                i = words.index("score")
                score = ("cp", int(words[i + 2])) if words[i + 1] == "cp" else ("mate", 0)
        white = fen.split()[1] == "w"
        if score is None or score[0] == "mate":
            out.append((index, None))
        else:
            out.append((index, score[1] if white else -score[1]))
    send("quit")
    p.wait()
    return out


def best_scale(pairs):
    """The logistic scale a minimising the mean of (1 / (1 + exp(-a s)) - result)^2."""
    def loss(a):
        return sum((1 / (1 + math.exp(max(-60.0, min(60.0, -a * s)))) - r) ** 2
                   for s, r in pairs) / len(pairs)
    lo, hi = 1e-4, 0.05
    for _ in range(40):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if loss(m1) < loss(m2):
            hi = m2
        else:
            lo = m1
    return (lo + hi) / 2


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--engine", required=True, help="the oracle's command line")
    ap.add_argument("--in", dest="src", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--nodes", type=int, default=6000)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--hash", type=int, default=16)
    ap.add_argument("--scale", type=float, default=None)
    ap.add_argument("--max-score", type=int, default=3000)
    a = ap.parse_args()
    if a.nodes < 1 or a.jobs < 1:
        sys.exit("label_positions.py: --nodes and --jobs must be at least 1")
    if a.scale is not None and not 0 < a.scale < 100:
        sys.exit("label_positions.py: --scale must be a positive factor")

    headers, rows = [], []
    for line in open(a.src):
        line = line.rstrip("\n")
        if line.startswith("#"):
            headers.append(line)
        elif line:
            parts = line.split(";")
            if len(parts) < 2:
                sys.exit(f"label_positions.py: not a 'FEN;result[;score]' line: {line[:80]}")
            old = float(parts[2]) if len(parts) > 2 and parts[2] else None
            rows.append((parts[0], float(parts[1]), old))
    if not rows:
        sys.exit(f"label_positions.py: no positions in {a.src}")

    # Consecutive positions of a game go to one oracle, whose hash then helps the next search.
    size = max(1, math.ceil(len(rows) / (a.jobs * 8)))
    chunks = [[(i, rows[i][0]) for i in range(s, min(s + size, len(rows)))]
              for s in range(0, len(rows), size)]
    scores = [None] * len(rows)
    t0, done = time.monotonic(), 0
    with multiprocessing.Pool(a.jobs) as pool:
        for part in pool.imap_unordered(oracle_scores,
                                        [(a.engine, a.nodes, a.hash, c) for c in chunks]):
            for i, s in part:
                scores[i] = s
            done += len(part)
            spent = time.monotonic() - t0
            print(f"label: {done} of {len(rows)} positions, {spent:.0f} s, "
                  f"about {spent * (len(rows) - done) / done:.0f} s left", flush=True)

    scale = a.scale
    if scale is None:
        both = [(s, r[1], r[2]) for s, r in zip(scores, rows) if s is not None and r[2] is not None]
        if not both:
            sys.exit("label_positions.py: no recorded scores to set the factor by; give --scale")
        oracle = best_scale([(s, r) for s, r, _ in both])
        own = best_scale([(q, r) for _, r, q in both])
        scale = oracle / own
        print(f"label: logistic scale of the results {oracle:.6f} per oracle centipawn, "
              f"{own:.6f} per recorded centipawn: factor {scale:.4f}")

    kept = mates = beyond = 0
    with open(a.out, "w") as f:
        for h in headers:
            f.write(h + "\n")
        f.write(f"# scored again by {a.engine} at {a.nodes} nodes, its centipawns times "
                f"{scale:.4f}\n")
        for s, (fen, result, _) in zip(scores, rows):
            if s is None:
                mates += 1
                continue
            v = round(s * scale)
            if abs(v) > a.max_score:
                beyond += 1
                continue
            f.write(f"{fen};{result:g};{v}\n")
            kept += 1
    print(f"label: {kept} positions written to {a.out}, {mates} mates and {beyond} beyond "
          f"{a.max_score} cp left out; factor {scale:.4f}")


if __name__ == "__main__":
    main()
