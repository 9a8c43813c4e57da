#!/usr/bin/env python3
"""The smallest clock the first engine had left in xboard games: from xboard's debug file (what
it sent as "time", in centiseconds, before each of the engine's moves), per game and overall.

usage: clock_margin.py <xboard debug file>
Prints "games N smallest clock MS ms (game K)" and the ten smallest per-game minima.
"""
import re
import sys

path = sys.argv[1]
games, current = [], None
with open(path, errors="replace") as f:
    for line in f:
        if re.search(r">first : new\b", line):
            current = []
            games.append(current)
        m = re.search(r">first : time (-?\d+)", line)
        if m and current is not None:
            current.append(int(m.group(1)) * 10)
minima = [(min(g), i + 1) for i, g in enumerate(g for g in games if g)]
if not minima:
    print("no clocks found")
    sys.exit(1)
low, game = min(minima)
print(f"games {len(minima)} smallest clock {low} ms (game {game})")
print("smallest per game:", " ".join(f"{m}" for m, _ in sorted(minima)[:10]))
