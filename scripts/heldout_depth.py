#!/usr/bin/env python3
"""Two builds of the engine on the held-out positions (tools/positions/heldout.fen, which no
training run uses) at a fixed depth over UCI, one thread: both search the same trees, so the
node counts must agree and the ratio of their times is the ratio of their speeds. Each round
searches every position with both, the one going first alternating from position to position
and from round to round; a round's ratio is A's time over B's, summed over the positions, and
the median of the rounds is quoted. The two engines stay running between searches (a new game
before each), and with --cpu both run on that one processor.

usage: heldout_depth.py <engine A> <engine B> [depth=11] [rounds=5] [--positions FILE] [--cpu N]
  e.g. heldout_depth.py old/build/release/quelt-popcnt build/release/quelt-popcnt 11 6 --cpu 1
Prints every round and "B is X times as fast as A (median of R rounds, min .., max ..)".
Exits 1 when the node counts differ (the builds do not search alike).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Engine:
    def __init__(self, path, cpu):
        pin = ["taskset", "-c", str(cpu)] if cpu is not None else []
        self.p = subprocess.Popen(pin + [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("depth", nargs="?", type=int, default=11)
    ap.add_argument("rounds", nargs="?", type=int, default=5)
    ap.add_argument("--positions", default=os.path.join(ROOT, "tools/positions/heldout.fen"))
    ap.add_argument("--cpu", type=int)
    args = ap.parse_args()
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


if __name__ == "__main__":
    sys.exit(main())
