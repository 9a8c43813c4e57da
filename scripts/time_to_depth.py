#!/usr/bin/env python3
"""Time to depth of the parallel search: every bench position searched to a fixed depth with
1 and with N threads. Each round runs both, in alternating order, back to back; the speedup of
a round is its 1-thread search time over its N-thread search time. This machine's speed drifts
by a third within minutes, so only ratios taken within one round are compared, and the summary
gives their median and spread over the rounds.

usage: time_to_depth.py <quelt-tool> [depth=13] [threads=2] [rounds=3]
"""
import re
import resource
import statistics
import subprocess
import sys

tool = sys.argv[1]
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 13
threads = int(sys.argv[3]) if len(sys.argv) > 3 else 2
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3

LINE = re.compile(r"^(.{70}) +(\S+) +(-?\d+) +(\d+) +(\d+) ms$")


def bench(n):
    """Search time (sum over positions, ms), nodes and processor seconds of one bench run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([tool, "bench", str(depth), str(n)], capture_output=True, text=True,
                         check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms, nodes, positions = 0, 0, 0
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            ms += int(m.group(5))
            nodes += int(m.group(4))
            positions += 1
    return ms, nodes, after.ru_utime - before.ru_utime, positions


rows = []
for r in range(rounds):
    order = (1, threads) if r % 2 == 0 else (threads, 1)
    got = {n: bench(n) for n in order}
    (t1, n1, c1, positions), (tn, nn, cn, _) = got[1], got[threads]
    row = dict(t1=t1, tn=tn, speedup=t1 / max(tn, 1), nps1=n1 * 1000 / max(t1, 1),
               npsn=nn * 1000 / max(tn, 1), nodes=nn / n1, cpu=(nn / cn) / (n1 / c1))
    rows.append(row)
    print(f"round {r + 1}: 1 thread {t1} ms {row['nps1']:.0f} nps; {threads} threads {tn} ms "
          f"{row['npsn']:.0f} nps; speedup {row['speedup']:.2f}, nodes x{row['nodes']:.2f}, "
          f"nodes per processor second x{row['cpu']:.2f}", flush=True)


def summary(key):
    values = sorted(row[key] for row in rows)
    quartiles = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    return statistics.median(values), statistics.mean(values), quartiles[0], quartiles[2]


for n, t, nps in ((1, "t1", "nps1"), (threads, "tn", "npsn")):
    print(f"threads {n}: mean time to depth {depth} per position "
          f"{statistics.mean(row[t] for row in rows) / positions:.0f} ms, "
          f"{statistics.mean(row[nps] for row in rows):.0f} nps")
for key, name in (("speedup", "speedup (time to depth)"), ("nodes", "node count ratio"),
                  ("cpu", "nodes per processor second ratio")):
    med, mean, q1, q3 = summary(key)
    print(f"{name}: median {med:.2f}, mean {mean:.2f}, quartiles {q1:.2f}-{q3:.2f} "
          f"over {len(rows)} rounds")
rate = statistics.median(row["npsn"] / row["nps1"] for row in rows)
print(f"node rate ratio: median {rate:.2f}")
