#!/usr/bin/env python3
"""The WebAssembly engine searches exactly as the native one: with one thread and the same Hash,
a fixed-depth search of each position counts the same nodes, reaches the same score and chooses
the same move, over UCI on both programs; and the tools' bench totals agree at depth 10.

usage: same_search.py <native quelt-std> <quelt-node.mjs> <native quelt-tool> <quelt-tool-node.mjs>
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import Engine, Results  # noqa: E402

NATIVE, WEB, NATIVE_TOOL, WEB_TOOL = (os.path.abspath(a) for a in sys.argv[1:5])
R = Results()
# An opening, a middlegame with many pieces, a Chess960 start, a king and pawn ending, and a
# position with a mate to find.
POSITIONS = [
    ("startpos", 13, False),
    ("fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 12, False),
    ("fen bnrbnkrq/pppppppp/8/8/8/8/PPPPPPPP/BNRBNKRQ w GCgc - 0 1", 11, True),
    ("fen 8/8/1p1k4/1P6/2PK4/8/8/8 w - - 0 1", 22, False),
    ("fen r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1", 12, False),
]
FINAL = re.compile(r"^info depth (\d+) .*score (\S+ -?\d+) .*nodes (\d+) .* pv (\S+)")


def search(binary, position, depth, chess960):
    e = Engine(binary)
    e.send("uci\nsetoption name Hash value 16\nsetoption name Threads value 1\n"
           f"setoption name UCI_Chess960 value {'true' if chess960 else 'false'}\n"
           f"isready\nucinewgame\nposition {position}\ngo depth {depth}\n")
    lines = e.wait_for(r"^bestmove ", 300.0)
    R.check(f"{os.path.basename(binary)} ends on quit", e.quit() == 0)
    finals = [m.groups() for m in map(FINAL.match, [l for l in lines if l]) if m]
    best = lines[-1]
    return (finals[-1] if finals else None), best


def bench_total(tool):
    out = subprocess.run([tool, "bench", "10"], capture_output=True, text=True, timeout=600).stdout
    last = out.strip().splitlines()[-1] if out.strip() else ""
    m = re.match(r"^bench (\d+) nodes", last)
    return int(m.group(1)) if m else None


for position, depth, chess960 in POSITIONS:
    native = search(NATIVE, position, depth, chess960)
    web = search(WEB, position, depth, chess960)
    print(f"  {position[:40]} depth {depth}: {web[0]}, {web[1]}")
    R.check(f"depth {depth} of {position[:40]}: native {native}, WebAssembly {web}",
            native[0] is not None and native == web)
native_total, web_total = bench_total(NATIVE_TOOL), bench_total(WEB_TOOL)
R.check(f"bench depth 10: native {native_total} nodes, WebAssembly {web_total}",
        native_total is not None and native_total == web_total)
R.finish()
