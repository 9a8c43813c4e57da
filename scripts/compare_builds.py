#!/usr/bin/env python3
"""Is build B faster than build A? Two builds run in turn, so that drifts of the machine's speed
touch both alike, and must search alike (the same node counts): their time ratio is their speed
ratio. With --cpu every run is pinned to that processor (this shared machine's processors differ
in speed by up to 2x).

  compare_builds.py tool A B [runs=7] [bench depth=10] [--cpu N]
      A and B are quelt-tool programs: the bench's node rate (search time only) and perft(6) of
      the start position as whole-process time, run by run; the median of the pairs (each run
      of B against the run of A right before it) is quoted.
  compare_builds.py engine A B [depth=11] [rounds=5] [--positions FILE] [--cpu N]
      A and B are engine programs (quelt-popcnt, quelt-std, ...), over UCI with one thread on
      the held-out positions (tools/positions/heldout.fen, which no training run uses) at a fixed
      depth. Each round searches every position with both, the one going first alternating from
      position to position and from round to round; a round's ratio is A's time over B's, summed
      over the positions, and the median of the rounds is quoted. The engines stay running
      between searches (a new game before each).
  e.g. compare_builds.py engine old/build/release/quelt-popcnt build/release/quelt-popcnt 11 8 --cpu 1

Exits 1 when the bench totals or the node counts differ (the builds do not search alike).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def pinned(cpu):
    return ["taskset", "-c", str(cpu)] if cpu is not None else []


def compare_tools(args):
    def bench(tool):
        out = subprocess.run(pinned(args.cpu) + [tool, "bench", str(args.depth)],
                             capture_output=True, text=True, check=True).stdout
        m = re.search(r"^bench (\d+) nodes (\d+) nps$", out, re.M)
        return int(m.group(1)), int(m.group(2))

    def perft(tool):
        start = time.monotonic()
        out = subprocess.run(pinned(args.cpu) + [tool, "perft", START, "6"], capture_output=True,
                             text=True, check=True).stdout
        assert out.splitlines()[-1] == "nodes 119060324", out[-80:]
        return time.monotonic() - start

    a, b = args.a, args.b
    nps, secs, totals = {a: [], b: []}, {a: [], b: []}, set()
    for i in range(args.runs):
        for tool in (a, b) if i % 2 == 0 else (b, a):
            total, rate = bench(tool)
            totals.add(total)
            nps[tool].append(rate)
            secs[tool].append(perft(tool))
    print(f"{args.runs} alternating runs; bench depth {args.depth} totals: {sorted(totals)}")
    for name, tool in (("A", a), ("B", b)):
        print(f"{name} {tool}: bench nps median {statistics.median(nps[tool]):.0f} "
              f"(min {min(nps[tool])}, max {max(nps[tool])}); perft(6) median "
              f"{statistics.median(secs[tool]):.3f} s (min {min(secs[tool]):.3f}, "
              f"max {max(secs[tool]):.3f})")
    print(f"B/A bench nps, median of pairs: "
          f"{statistics.median(y / x for x, y in zip(nps[a], nps[b])):.3f}")
    print(f"B/A perft(6) time, median of pairs: "
          f"{statistics.median(y / x for x, y in zip(secs[a], secs[b])):.3f}")
    return 0 if len(totals) == 1 else 1


class Engine:
    def __init__(self, path, cpu):
        self.p = subprocess.Popen(pinned(cpu) + [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci\nsetoption name Threads value 1\nsetoption name Hash value 128")
        self.ready()

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def ready(self):
        self.send("isready")
        for line in self.p.stdout:
            if line.startswith("readyok"):
                return
        sys.exit("an engine ended before readyok")

    def search(self, fen, depth):
        """Nodes of the last report and the seconds from go to bestmove."""
        self.send(f"ucinewgame\nposition fen {fen}")
        self.ready()
        start = time.monotonic()
        self.send(f"go depth {depth}")
        nodes = None
        for line in self.p.stdout:
            m = re.search(r"\bnodes (\d+)", line)
            if m:
                nodes = int(m.group(1))
            if line.startswith("bestmove"):
                return nodes, time.monotonic() - start
        sys.exit("an engine ended during a search")

    def quit(self):
        self.send("quit")
        self.p.wait()


def compare_engines(args):
    fens = [l.strip() for l in open(args.positions) if l.strip() and not l.startswith("#")]
    a, b = Engine(args.a, args.cpu), Engine(args.b, args.cpu)
    ratios, same = [], True
    for r in range(args.rounds):
        spent = {"a": 0.0, "b": 0.0}
        nodes = {"a": 0, "b": 0}
        for i, fen in enumerate(fens):
            order = (("a", a), ("b", b)) if (r + i) % 2 == 0 else (("b", b), ("a", a))
            for name, engine in order:
                n, t = engine.search(fen, args.depth)
                nodes[name] += n or 0
                spent[name] += t
        same = same and nodes["a"] == nodes["b"]
        ratios.append(spent["a"] / spent["b"])
        print(f"round {r + 1}: A {spent['a']:.3f} s, B {spent['b']:.3f} s, nodes {nodes['a']} / "
              f"{nodes['b']}, A/B {ratios[-1]:.4f}", flush=True)
    a.quit()
    b.quit()
    print(f"B is {statistics.median(ratios):.3f} times as fast as A (median of {len(ratios)} "
          f"rounds, min {min(ratios):.3f}, max {max(ratios):.3f}; {len(fens)} positions at "
          f"depth {args.depth})")
    if not same:
        print("node counts differ: the two builds do not search alike")
    return 0 if same else 1


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="kind", required=True)
    tool = sub.add_parser("tool")
    tool.add_argument("a")
    tool.add_argument("b")
    tool.add_argument("runs", nargs="?", type=int, default=7)
    tool.add_argument("depth", nargs="?", type=int, default=10)
    tool.add_argument("--cpu", type=int)
    engine = sub.add_parser("engine")
    engine.add_argument("a")
    engine.add_argument("b")
    engine.add_argument("depth", nargs="?", type=int, default=11)
    engine.add_argument("rounds", nargs="?", type=int, default=5)
    engine.add_argument("--positions", default=os.path.join(ROOT, "tools/positions/heldout.fen"))
    engine.add_argument("--cpu", type=int)
    args = ap.parse_args()
    return compare_tools(args) if args.kind == "tool" else compare_engines(args)


if __name__ == "__main__":
    sys.exit(main())
