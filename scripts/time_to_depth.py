#!/usr/bin/env python3
"""Time to depth of the parallel search: positions searched to a fixed depth with 1 and with N
threads. Each round runs both, in alternating order, back to back; a position's speedup in a
round is its 1-thread time over its N-thread time. This machine's speed drifts by a third within
minutes, so only ratios taken within one round are compared: the summary gives, per position,
the median of its rounds, then the median over the positions, the worst position (the largest
N-thread time over the 1-thread time), the worst single run and the node rates.

  time_to_depth.py <quelt-tool> [depth=13] [threads=2] [rounds=3] [--cpus LIST]
      the bench positions, through "quelt-tool bench" (the whole bench per run)
  time_to_depth.py <engine> [depth] [threads] [rounds] --positions FILE [--cpus LIST]
      the positions of FILE (one FEN a line, e.g. tools/positions/heldout.fen), through the
      engine over UCI (Threads 1 and N, Hash 128, a new game before each search)
  time_to_depth.py <engine> 0 [threads] [rounds] --positions FILE --movetime MS [--cpus LIST]
      the node rate in searches of MS milliseconds (go movetime) instead of a time to depth,
      from the last line of each search that has a count and a time
--cpus LIST: every run pinned to these processors (taskset's list, e.g. 0-7): N threads on N
free processors.
On the bench it also gives the threads busy as the N-thread runs sampled them (the bench's
"bench busy" line) and the share of the time one thread worked alone.
"""
import argparse
import re
import resource
import statistics
import subprocess
import sys
import time

LINE = re.compile(r"^(.{70}) +(\S+) +(-?\d+) +(\d+) +(\d+) ms$")
# quelt-tool bench with threads: the mean of the threads busy, and the shares of the time with
# 0, 1, ... threads busy.
BUSY = re.compile(r"^bench busy threads ([\d.]+), share of the time with 0\.\.\d+ busy:([\d. ]+) %")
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
        m = BUSY.match(line)
        if m:
            args.profile.append((float(m.group(1)), float(m.group(2).split()[1])))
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

    def search(self, fen, depth, movetime=None):
        """(ms, nodes): wall time to bestmove and the last count; with movetime, the time and
        count of the last info line that has both (the node rate of the search itself)."""
        self.send(f"ucinewgame\nposition fen {fen}\nisready")
        self.wait("readyok")
        start = time.monotonic()
        self.send(f"go movetime {movetime}" if movetime else f"go depth {depth}")
        nodes, info_ms = 0, 0
        for line in self.p.stdout:
            m = re.search(r"\bnodes (\d+)", line)
            if m:
                nodes = int(m.group(1))
                t = re.search(r"\btime (\d+)", line)
                info_ms = int(t.group(1)) if t else info_ms
            if line.startswith("bestmove"):
                ms = int((time.monotonic() - start) * 1000)
                return (max(info_ms, 1) if movetime else ms), nodes
        sys.exit("the engine ended during a search")

    def quit(self):
        self.send("quit")
        self.p.wait()


def positions_run(args, n, fens):
    e = Engine(args, n)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    found = {fen: e.search(fen, args.depth, args.movetime) for fen in fens}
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
    ap.add_argument("--movetime", type=int)
    args = ap.parse_args()
    args.profile = []  # (threads busy, % of the time one alone) of each N-thread bench run
    if args.movetime and not args.positions:
        sys.exit("--movetime needs --positions")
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
                rate = ((many[key][1] / max(many[key][0], 1)) /
                        max(one[key][1] / max(one[key][0], 1), 1e-9))
                per_position.setdefault(key, []).append((one[key][0] / max(many[key][0], 1),
                                                         rate, r + 1))
        totals.append(dict(speedup=t1 / max(tn, 1), nps=(nn / max(tn, 1)) / (n1 / max(t1, 1)),
                           busy=cpun / max(tn / 1000, 1e-9),
                           per_cpu=(nn / max(cpun, 1e-9)) / (n1 / max(cpu1, 1e-9))))
        row = totals[-1]
        if args.movetime:  # the times are those of the last lines, not of whole searches
            print(f"round {r + 1}: node rate x{row['nps']:.2f}", flush=True)
        else:
            print(f"round {r + 1}: 1 thread {t1} ms, {args.threads} threads {tn} ms: speedup "
                  f"{row['speedup']:.2f}, node rate x{row['nps']:.2f}, {row['busy']:.1f} processors "
                  f"busy, nodes per processor second x{row['per_cpu']:.2f}", flush=True)
    if args.profile:
        print(f"sampled in the {args.threads}-thread runs: threads busy "
              f"{statistics.median(b for b, _ in args.profile):.2f}, one thread alone "
              f"{statistics.median(o for _, o in args.profile):.1f} % of the time")
    if args.movetime:
        rates = {k: statistics.median(r for _, r, _ in v) for k, v in per_position.items()}
        low = min(rates, key=rates.get)
        print(f"{len(rates)} positions, {args.movetime} ms searches, {args.threads} threads, "
              f"{args.rounds} rounds")
        print(f"node rate ratio: per-position median {statistics.median(rates.values()):.2f}, "
              f"lowest {rates[low]:.2f}: {low}")
        print(f"whole set: node rate ratio {statistics.median(t['nps'] for t in totals):.2f}")
        return
    medians = {k: statistics.median(s for s, _, _ in v) for k, v in per_position.items()}
    worst = min(medians, key=medians.get)
    print(f"{len(medians)} positions (of those taking {MIN_MS} ms or more), depth {args.depth}, "
          f"{args.threads} threads, {args.rounds} rounds")
    print(f"time to depth: per-position median speedup {statistics.median(medians.values()):.2f} "
          f"(whole set: median {statistics.median(t['speedup'] for t in totals):.2f})")
    print(f"worst position: speedup {medians[worst]:.2f} (N threads took "
          f"{1 / max(medians[worst], 1e-9):.2f} times one thread's time): {worst}")
    # A slow run in one round only leaves the medians alone: the worst single run as well.
    runs = [(speedup, rnd, k) for k, v in per_position.items() for speedup, _, rnd in v]
    slowest, run_round, run_key = min(runs)
    print(f"worst single run: N threads took {1 / max(slowest, 1e-9):.2f} times one thread's time "
          f"(round {run_round}): {run_key}")
    slow = [run for run in runs if run[0] < 1 / 3]
    print(f"runs where N threads took more than 3 times one thread's time: {len(slow)}")
    print(f"node rate ratio {statistics.median(t['nps'] for t in totals):.2f}, processors busy "
          f"{statistics.median(t['busy'] for t in totals):.1f}, nodes per processor second "
          f"x{statistics.median(t['per_cpu'] for t in totals):.2f}")


if __name__ == "__main__":
    main()
