#!/usr/bin/env python3
"""Two builds of quelt-tool against each other, in alternating runs: the bench's node rate
(search time only) and perft(6) of the start position as whole-process time. The ratio is
taken pair by pair (each run of B against the run of A right before it), so drifts of the
machine's speed cancel; the median of the pairs is quoted. The bench totals must agree.

usage: compare_builds.py <quelt-tool A> <quelt-tool B> [runs=7] [bench depth=10]
"""
import re
import statistics
import subprocess
import sys
import time

A, B = sys.argv[1], sys.argv[2]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 7
DEPTH = sys.argv[4] if len(sys.argv) > 4 else "10"
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def bench(tool):
    out = subprocess.run([tool, "bench", DEPTH], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^bench (\d+) nodes (\d+) nps$", out, re.M)
    return int(m.group(1)), int(m.group(2))


def perft(tool):
    start = time.monotonic()
    out = subprocess.run([tool, "perft", START, "6"], capture_output=True, text=True, check=True).stdout
    assert out.splitlines()[-1] == "nodes 119060324", out[-80:]
    return time.monotonic() - start


nps = {A: [], B: []}
secs = {A: [], B: []}
totals = set()
for i in range(RUNS):
    for tool in (A, B) if i % 2 == 0 else (B, A):
        total, rate = bench(tool)
        totals.add(total)
        nps[tool].append(rate)
        secs[tool].append(perft(tool))
nps_ratio = statistics.median(b / a for a, b in zip(nps[A], nps[B]))
perft_ratio = statistics.median(b / a for a, b in zip(secs[A], secs[B]))
print(f"{RUNS} alternating runs; bench depth {DEPTH} totals: {sorted(totals)}")
for name, tool in (("A", A), ("B", B)):
    print(f"{name} {tool}: bench nps median {statistics.median(nps[tool]):.0f} "
          f"(min {min(nps[tool])}, max {max(nps[tool])}); perft(6) median "
          f"{statistics.median(secs[tool]):.3f} s (min {min(secs[tool]):.3f}, max {max(secs[tool]):.3f})")
print(f"B/A bench nps, median of pairs: {nps_ratio:.3f}")
print(f"B/A perft(6) time, median of pairs: {perft_ratio:.3f}")
sys.exit(0 if len(totals) == 1 else 1)
