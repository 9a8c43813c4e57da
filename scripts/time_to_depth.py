#!/usr/bin/env python3
"""Time to depth of the parallel search: positions searched to a fixed depth with 1 and with N
threads. Each round runs both, in alternating order, back to back; a position's speedup in a
round is its 1-thread time over its N-thread time. This machine's speed drifts by a third within
minutes, so only ratios taken within one round are compared: the summary gives, per position,
the median of its rounds, then the median over the positions, the worst position (the largest
N-thread time over the 1-thread time) and the node rates.

  time_to_depth.py <quelt-tool> [depth=13] [threads=2] [rounds=3] [--cpus LIST]
      the bench positions, through "quelt-tool bench" (the whole bench per run)
  time_to_depth.py <engine> [depth] [threads] [rounds] --positions FILE [--cpus LIST]
      the positions of FILE (one FEN a line, e.g. tools/positions/heldout.fen), through the
      engine over UCI (Threads 1 and N, Hash 128, a new game before each search)
--cpus LIST: every run pinned to these processors (taskset's list, e.g. 0-7): N threads on N
free processors.
"""
import argparse
import re
import resource
import statistics
import subprocess
import sys
import time

LINE = re.compile(r"^(.{70}) +(\S+) +(-?\d+) +(\d+) +(\d+) ms$")
# Searches shorter than this (with either thread count) are too short to compare.
MIN_MS = 20


def pinned(cpus):
    return ["taskset", "-c", cpus] if cpus else []


def bench_run(args, n):
    """{position: (ms, nodes)} and processor seconds of one bench run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(pinned(args.cpus) + [args.program, "bench", str(args.depth), str(n)],
                         capture_output=True, text=True, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    found = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            found[m.group(1).strip()] = (int(m.group(5)), int(m.group(4)))
    return found, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


class Engine:
    def __init__(self, args, n):
        self.p = subprocess.Popen(pinned(args.cpus) + [args.program], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  bufsize=1)
        self.send(f"uci\nsetoption name Threads value {n}\nsetoption name Hash value 128")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def wait(self, prefix):
        for line in self.p.stdout:
            if line.startswith(prefix):
                return line
        sys.exit("the engine ended")

    def search(self, fen, depth):
        self.send(f"ucinewgame\nposition fen {fen}\nisready")
        self.wait("readyok")
        start = time.monotonic()
        self.send(f"go depth {depth}")
        nodes = 0
        for line in self.p.stdout:
            m = re.search(r"\bnodes (\d+)", line)
            if m:
                nodes = int(m.group(1))
            if line.startswith("bestmove"):
                return int((time.monotonic() - start) * 1000), nodes
        sys.exit("the engine ended during a search")

    def quit(self):
        self.send("quit")
        self.p.wait()


def positions_run(args, n, fens):
    e = Engine(args, n)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    found = {fen: e.search(fen, args.depth) for fen in fens}
    e.quit()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return found, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("depth", nargs="?", type=int, default=13)
    ap.add_argument("threads", nargs="?", type=int, default=2)
    ap.add_argument("rounds", nargs="?", type=int, default=3)
    ap.add_argument("--positions")
    ap.add_argument("--cpus")
    args = ap.parse_args()
    fens = None
    if args.positions:
        fens = [l.strip() for l in open(args.positions) if l.strip() and not l.startswith("#")]
    run = (lambda n: positions_run(args, n, fens)) if fens else (lambda n: bench_run(args, n))
    per_position, totals = {}, []
    for r in range(args.rounds):
        order = (1, args.threads) if r % 2 == 0 else (args.threads, 1)
        got = {n: run(n) for n in order}
        (one, cpu1), (many, cpun) = got[1], got[args.threads]
        t1 = sum(v[0] for v in one.values())
        tn = sum(v[0] for v in many.values())
        n1 = sum(v[1] for v in one.values())
        nn = sum(v[1] for v in many.values())
        for key in one:
            if key in many and min(one[key][0], many[key][0]) >= MIN_MS:
                per_position.setdefault(key, []).append((one[key][0] / max(many[key][0], 1),
                                                         many[key][1] / max(one[key][1], 1)))
        totals.append(dict(speedup=t1 / max(tn, 1), nps=(nn / max(tn, 1)) / (n1 / max(t1, 1)),
                           busy=cpun / max(tn / 1000, 1e-9),
                           per_cpu=(nn / max(cpun, 1e-9)) / (n1 / max(cpu1, 1e-9))))
        row = totals[-1]
        print(f"round {r + 1}: 1 thread {t1} ms, {args.threads} threads {tn} ms: speedup "
              f"{row['speedup']:.2f}, node rate x{row['nps']:.2f}, {row['busy']:.1f} processors busy, "
              f"nodes per processor second x{row['per_cpu']:.2f}", flush=True)
    medians = {k: statistics.median(s for s, _ in v) for k, v in per_position.items()}
    worst = min(medians, key=medians.get)
    print(f"{len(medians)} positions (of those taking {MIN_MS} ms or more), depth {args.depth}, "
          f"{args.threads} threads, {args.rounds} rounds")
    print(f"time to depth: per-position median speedup {statistics.median(medians.values()):.2f} "
          f"(whole set: median {statistics.median(t['speedup'] for t in totals):.2f})")
    print(f"worst position: speedup {medians[worst]:.2f} (N threads took "
          f"{1 / max(medians[worst], 1e-9):.2f} times one thread's time): {worst}")
    print(f"node rate ratio {statistics.median(t['nps'] for t in totals):.2f}, processors busy "
          f"{statistics.median(t['busy'] for t in totals):.1f}, nodes per processor second "
          f"x{statistics.median(t['per_cpu'] for t in totals):.2f}")


if __name__ == "__main__":
    main()
