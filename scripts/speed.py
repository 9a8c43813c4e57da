#!/usr/bin/env python3
"""Speed against reference engines, in one run: perft(6) of the start position as whole-process
time against stockfish's "go perft 6", and the bench's node rate against "ethereal-chess bench",
for each of our tools (quelt-std's and quelt-popcnt's core), in alternating runs; prints every
run, the medians and the ratios. Given a processor number, every run is made on that processor
only (on a shared machine whose processors differ in speed, so that both meet the same
conditions).

usage: speed.py <build dir> [runs=5] [processor]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

BUILD = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
PIN = ["taskset", "-c", sys.argv[3]] if len(sys.argv) > 3 else []


def tool(name):
    return shutil.which(name) or (f"/usr/games/{name}" if os.path.exists(f"/usr/games/{name}") else None)


STOCKFISH, ETHEREAL = tool("stockfish"), tool("ethereal-chess")
OURS = [(name, os.path.join(BUILD, exe)) for name, exe in (("quelt-std", "quelt-tool"),
                                                           ("quelt-popcnt", "quelt-tool-popcnt"))
        if os.path.exists(os.path.join(BUILD, exe))]


def wall(cmd, stdin=None):
    start = time.monotonic()
    out = subprocess.run(PIN + cmd, input=stdin, capture_output=True, text=True, check=True).stdout
    return time.monotonic() - start, out


def perft_ours(exe):
    t, out = wall([exe, "perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "6"])
    assert out.splitlines()[-1] == "nodes 119060324", out[-100:]
    return t


def perft_stockfish():
    t, out = wall([STOCKFISH], "go perft 6\nquit\n")
    assert "Nodes searched: 119060324" in out
    return t


def bench_ours(exe):
    _, out = wall([exe, "bench"])
    return int(re.search(r"^bench \d+ nodes (\d+) nps$", out, re.M).group(1))


def bench_ethereal():
    _, out = wall([ETHEREAL, "bench"])
    return int(re.search(r"NPS\s*:\s*(\d+)", out).group(1))


def median(xs):
    return statistics.median(xs)


def compare(label, unit, ours_fn, ref_fn, ref_name, higher_is_faster):
    """Runs each of our tools and the reference in turn; the ratio is taken pair by pair (each
    of our runs against the reference run right after it), so drifts of the machine's speed
    cancel, and the median is quoted."""
    ref = []
    mine = {name: [] for name, _ in OURS}
    ratios = {name: [] for name, _ in OURS}
    for _ in range(RUNS):
        for name, exe in OURS:
            a = ours_fn(exe)
            b = ref_fn()
            mine[name].append(a)
            ref.append(b)
            ratios[name].append(a / b)
    fmt = (lambda x: f"{x:.3f}") if unit == "s" else (lambda x: str(x))
    print(f"{label} {ref_name}: {' '.join(fmt(x) for x in ref)} {unit}, median {fmt(median(ref))}")
    for name in mine:
        r = median(ratios[name])
        what = "speed ratio" if higher_is_faster else "time ratio"
        print(f"{label} {name}: {' '.join(fmt(x) for x in mine[name])} {unit}, median "
              f"{fmt(median(mine[name]))}; {what} to {ref_name} (median of pairs) {r:.2f}")


print(f"{RUNS} alternating runs each")
if STOCKFISH:
    compare("perft(6) whole process", "s", perft_ours, perft_stockfish, "stockfish", False)
if ETHEREAL:
    compare("bench", "nps", bench_ours, bench_ethereal, "ethereal-chess", True)
