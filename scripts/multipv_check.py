#!/usr/bin/env python3
"""Several principal lines in analysis, over UCI: for each position, MultiPV N to a depth and
MultiPV 1 to the same depth (each after ucinewgame). Counts the depths where the N lines have N
different first moves, the lines that are legal move by move (stockfish's "go perft 1" as the
oracle), and how often line 1 is the move that MultiPV 1 chose at the same depth.

usage: multipv_check.py <engine> [depth=10] [lines=3]
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "protocol"))
from enginelib import START_FEN, Engine, Stockfish  # noqa: E402

ENGINE = os.path.abspath(sys.argv[1])
DEPTH = int(sys.argv[2]) if len(sys.argv) > 2 else 10
LINES = int(sys.argv[3]) if len(sys.argv) > 3 else 3
POSITIONS = [
    START_FEN,
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/pp3ppp/4p3/8/3P4/P4N2/1P3PPP/6K1 w - - 0 1",
]
INFO = re.compile(r"^info depth (\d+) .*multipv (\d+) .* pv (.+)$")


def search(e, fen, multipv):
    """{depth: {line number: moves}} of one search (the last report of each line)."""
    e.send(f"ucinewgame\nsetoption name MultiPV value {multipv}\nposition fen {fen}\ngo depth {DEPTH}\n")
    lines = {}
    for line in e.wait_for(r"^bestmove ", 300.0):
        m = INFO.match(line or "")
        if m:
            lines.setdefault(int(m.group(1)), {})[int(m.group(2))] = m.group(3).split()
    return lines


sf = Stockfish()
e = Engine(ENGINE)
e.send("uci\n")
e.wait_for(r"^uciok$", 10.0)
depths = complete = distinct = legal_lines = all_lines = same_as_single = compared = 0
for fen in POSITIONS:
    multi = search(e, fen, LINES)
    single = search(e, fen, 1)
    for depth, lines in sorted(multi.items()):
        depths += 1
        if sorted(lines) != list(range(1, LINES + 1)):
            continue
        complete += 1
        distinct += len({moves[0] for moves in lines.values()}) == LINES
        for moves in lines.values():
            all_lines += 1
            legal_lines += not sf.available or sf.line_is_legal(fen, moves)
        if depth in single and 1 in single[depth]:
            compared += 1
            same_as_single += lines[1][0] == single[depth][1][0]
    print(f"{fen}: depths {sorted(multi)}; line 1 at depth {DEPTH}: {multi.get(DEPTH, {}).get(1, ['-'])[0]}, "
          f"MultiPV 1: {single.get(DEPTH, {}).get(1, ['-'])[0]}")
e.quit()
sf.close()
print(f"{len(POSITIONS)} positions, MultiPV {LINES} to depth {DEPTH}: {complete} of {depths} depths with all "
      f"{LINES} lines, {distinct} with {LINES} different first moves; {legal_lines} of {all_lines} lines legal; "
      f"line 1 = MultiPV 1's move at {same_as_single} of {compared} depths")
sys.exit(0 if complete == depths == distinct and legal_lines == all_lines else 1)
