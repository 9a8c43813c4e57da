#!/usr/bin/env python3
"""Positions sampled from games in coordinate notation (the PGN that scripts/match.py writes):
every game's position after ply 10, 30, 50, ... (while the game lasts), as FEN lines, at most
`count` of them chosen at random with the seed. Stockfish turns the moves into positions.

usage: sample_positions.py <games.pgn> [count=20] [seed=1] [first ply=10] [step=20]
"""
import random
import re
import subprocess
import sys

path = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
first = int(sys.argv[4]) if len(sys.argv) > 4 else 10
step = int(sys.argv[5]) if len(sys.argv) > 5 else 20

games, moves = [], []
for line in open(path):
    if line.startswith("["):
        continue
    found = re.findall(r"\b([a-h][1-8][a-h][1-8][qrbn]?)\b", line)
    if found:
        games.append(found)
sf = subprocess.Popen(["/usr/games/stockfish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
fens = []
for g in games:
    for ply in range(first, len(g) - 2, step):
        sf.stdin.write(f"position startpos moves {' '.join(g[:ply])}\nd\n")
        sf.stdin.flush()
        while True:
            line = sf.stdout.readline()
            if line.startswith("Fen: "):
                fens.append(line[5:].strip())
            if line.startswith("Checkers:"):
                break
sf.stdin.write("quit\n")
sf.stdin.flush()
fens = sorted(set(fens))
random.Random(seed).shuffle(fens)
print("\n".join(fens[:count]))
