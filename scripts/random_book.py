#!/usr/bin/env python3
"""An opening book of random, roughly balanced openings for match.py's --book: each line is a
few random legal plies from the start position (stockfish's "go perft 1" lists the legal moves),
kept when stockfish scores the position within a margin at a shallow depth, so that many games
between the same engines each begin differently.

usage: random_book.py <count> [plies=8] [margin cp=80] [seed=1] > book.txt
"""
import random
import re
import subprocess
import sys


def main():
    count = int(sys.argv[1])
    plies = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    margin = int(sys.argv[3]) if len(sys.argv) > 3 else 80
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    sf = subprocess.Popen(["/usr/games/stockfish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          text=True, bufsize=1)

    def ask(text, last):
        sf.stdin.write(text)
        sf.stdin.flush()
        out = []
        for line in sf.stdout:
            out.append(line)
            if line.startswith(last):
                return out
        return out

    ask("uci\n", "uciok")
    seen, kept = set(), 0
    print(f"# {count} random openings of {plies} plies, stockfish depth 8 within {margin} cp")
    while kept < count:
        moves = []
        for _ in range(plies):
            out = ask(f"position startpos moves {' '.join(moves)}\ngo perft 1\n", "Nodes searched")
            legal = [l.split(":")[0] for l in out if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?:", l)]
            if not legal:
                break
            moves.append(rng.choice(legal))
        line = " ".join(moves)
        if len(moves) < plies or line in seen:
            continue
        out = ask(f"position startpos moves {line}\ngo depth 8\n", "bestmove")
        scores = [re.search(r"score (cp|mate) (-?\d+)", l) for l in out if " score " in l]
        last = scores[-1] if scores else None
        if not last or last.group(1) != "cp" or abs(int(last.group(2))) > margin:
            continue
        seen.add(line)
        kept += 1
        print(line, flush=True)
    sf.stdin.write("quit\n")
    sf.stdin.flush()


if __name__ == "__main__":
    main()
