#!/usr/bin/env python3
"""Time to depth of the parallel search: every bench position searched to a fixed depth with
1 and with N threads, alternating runs; prints the mean time per position, the node rates and
the speedup.

usage: time_to_depth.py <quelt-tool> [depth=13] [threads=2] [runs=3]
"""
import re
import statistics
import subprocess
import sys

tool = sys.argv[1]
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 13
threads = int(sys.argv[3]) if len(sys.argv) > 3 else 2
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3

LINE = re.compile(r"^(.{70}) +(\S+) +(-?\d+) +(\d+) +(\d+) ms$")


def bench(n):
    out = subprocess.run([tool, "bench", str(depth), str(n)], capture_output=True, text=True,
                         check=True).stdout
    times, nodes = [], 0
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            times.append(int(m.group(5)))
            nodes += int(m.group(4))
    return times, nodes


results = {1: [], threads: []}
for run in range(runs):
    for n in (1, threads):
        times, nodes = bench(n)
        total = sum(times)
        results[n].append((times, nodes, total))
        print(f"run {run + 1} threads {n}: {total} ms, {nodes} nodes, "
              f"{nodes * 1000 // max(total, 1)} nps", flush=True)

for n in (1, threads):
    per_position = [statistics.mean(t[i] for t, _, _ in results[n]) for i in range(len(results[n][0][0]))]
    total = statistics.mean(r[2] for r in results[n])
    nps = statistics.mean(r[1] * 1000 / max(r[2], 1) for r in results[n])
    print(f"threads {n}: mean time to depth {depth} per position {statistics.mean(per_position):.0f} ms, "
          f"total {total:.0f} ms, {nps:.0f} nps")
t1 = statistics.mean(r[2] for r in results[1])
tn = statistics.mean(r[2] for r in results[threads])
n1 = statistics.mean(r[1] * 1000 / max(r[2], 1) for r in results[1])
nn = statistics.mean(r[1] * 1000 / max(r[2], 1) for r in results[threads])
print(f"speedup (time to depth) {t1 / tn:.2f}, node rate ratio {nn / n1:.2f}")
