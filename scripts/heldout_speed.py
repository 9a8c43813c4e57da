#!/usr/bin/env python3
"""Search speed against other engines on positions the profile-guided build was not trained
on: each engine searches each position for a fixed time with one thread, in turn (so that a
drift of the machine's speed touches all alike); its node rate is its own last reported node
count over its own reported time. With --rounds R each position is searched R times by every
engine, the order of the engines reversed in every other round (A B C, C B A, ...), so that a
steady drift of the machine's speed touches all alike, and an engine's rate on a position is
the median of its rounds. A search that stops before half its time (a mate found) gives no
rate. Prints each engine's median rate and, for each pair asked for, the
median of the per-position ratios.

usage: heldout_speed.py <positions file> [ms per search=3000] [positions=12] [--rounds R=1]
       [--cpu N] [--engine NAME=COMMAND]... [--ratio A/B]...
With --cpu every engine runs on that one processor (taskset): on a machine whose processors
differ in speed from moment to moment (a shared virtual machine), the engines then meet the
same conditions.
Defaults: the release build's quelt (the launcher) and quelt-std against glaurung,
ethereal-chess and toga2; ratios quelt/glaurung, quelt-std/ethereal-chess, quelt/toga2.
"""
import argparse
import os
import re
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def nps_of(cmd, fen, ms, cpu=None):
    pin = ["taskset", "-c", str(cpu)] if cpu is not None else []
    p = subprocess.Popen(pin + cmd.split(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
    p.stdin.write(f"uci\nsetoption name Threads value 1\nsetoption name Hash value 128\nisready\n"
                  f"ucinewgame\nposition fen {fen}\nisready\ngo movetime {ms}\n")
    p.stdin.flush()
    nodes = spent = None
    start, ready = None, 0
    for line in p.stdout:
        if line.startswith("readyok"):
            ready += 1
            if ready == 2:
                start = time.monotonic()  # the go is read next
        if line.startswith("bestmove"):
            break
        n = re.search(r"\bnodes (\d+)", line)
        t = re.search(r"\btime (\d+)", line)
        if n and t and int(t.group(1)) > 0:
            nodes, spent = int(n.group(1)), int(t.group(1))
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.wait()
    # A search that ended long before its time (a mate found, a single reply) measures start-up
    # more than speed: such a position gives no rate for that engine, and no ratio.
    ended_early = start is None or (time.monotonic() - start) * 1000 < ms / 2
    return nodes * 1000 / spent if nodes and not ended_early else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("positions")
    ap.add_argument("ms", nargs="?", type=int, default=3000)
    ap.add_argument("count", nargs="?", type=int, default=12)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--cpu", type=int, help="run every engine on this processor only")
    ap.add_argument("--engine", action="append", default=[])
    ap.add_argument("--ratio", action="append", default=[])
    a = ap.parse_args()
    engines = dict(e.split("=", 1) for e in a.engine) or {
        "quelt": os.path.join(ROOT, "build/release/quelt"),
        "quelt-std": os.path.join(ROOT, "build/release/quelt-std"),
        "glaurung": "/usr/games/glaurung",
        "ethereal-chess": "/usr/games/ethereal-chess",
        "toga2": "/usr/games/toga2",
    }
    ratios = a.ratio or ["quelt/glaurung", "quelt-std/ethereal-chess", "quelt/toga2"]
    fens = [l.strip() for l in open(a.positions) if l.strip() and not l.startswith("#")][:a.count]
    rates = {name: [] for name in engines}
    for i, fen in enumerate(fens):
        runs = {name: [] for name in engines}
        order = list(engines.items())
        for r in range(a.rounds):
            for name, cmd in (order if r % 2 == 0 else order[::-1]):
                runs[name].append(nps_of(cmd, fen, a.ms, a.cpu))
        for name in engines:
            good = [x for x in runs[name] if x]
            rates[name].append(statistics.median(good) if good else None)
        print(f"position {i + 1}: " + " ".join(f"{n} {r / 1e6:.2f}M" for n, r in
                                                 ((n, rates[n][-1]) for n in engines) if r), flush=True)
    for name in engines:
        good = [r for r in rates[name] if r]
        print(f"{name}: median {statistics.median(good) / 1e6:.3f} M nps "
              f"(min {min(good) / 1e6:.2f}, max {max(good) / 1e6:.2f})")
    for pair in ratios:
        x, y = pair.split("/")
        per = [p / q for p, q in zip(rates[x], rates[y]) if p and q]
        print(f"{x}/{y}: median of per-position ratios {statistics.median(per):.3f} "
              f"(min {min(per):.2f}, max {max(per):.2f}, {len(per)} positions, {a.ms} ms each)")


if __name__ == "__main__":
    main()
