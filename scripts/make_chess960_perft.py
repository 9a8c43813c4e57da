#!/usr/bin/env python3
"""Makes the Chess960 perft set of tests/perft960.epd with stockfish (UCI_Chess960, "go perft")
as the oracle: the start positions of a spread of Chess960 numbers to depth 5, and positions
after random moves to depth 4, some with castling rights on both wings, some where one rook has
moved (one right left on that side). Lines are "FEN|depth|nodes" with a comment line before each
group; the positions are written as Shredder-FEN, every other one as X-FEN (KQkq) where that is
unambiguous, so that the test reads both forms.

usage: make_chess960_perft.py [starts=40] [random positions=40] [seed=960] > tests/perft960.epd
"""
import random
import re
import subprocess
import sys

from chess960 import start_fen

STARTS = int(sys.argv[1]) if len(sys.argv) > 1 else 40
RANDOM = int(sys.argv[2]) if len(sys.argv) > 2 else 40
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 960


class Stockfish:
    def __init__(self):
        self.p = subprocess.Popen(["/usr/games/stockfish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci\nsetoption name UCI_Chess960 value true\n")

    def send(self, text):
        self.p.stdin.write(text)
        self.p.stdin.flush()

    def until(self, prefix):
        out = []
        while True:
            line = self.p.stdout.readline().rstrip("\n")
            out.append(line)
            if line.startswith(prefix):
                return out

    def perft(self, fen, depth, moves=()):
        self.send(f"position fen {fen} moves {' '.join(moves)}\ngo perft {depth}\n")
        out = self.until("Nodes searched")
        return int(out[-1].split(":")[1]), [l.split(":")[0] for l in out if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?:", l)]

    def fen(self, fen, moves):
        self.send(f"position fen {fen} moves {' '.join(moves)}\nd\n")
        return next(l[5:] for l in self.until("Checkers") if l.startswith("Fen: "))


def x_fen(fen):
    """The castling field as KQkq where each letter names the outermost rook of its wing; None
    when a right's rook is not the outermost one (then X-FEN writes its file)."""
    board, side, rights = fen.split()[:3]
    if rights == "-":
        return None
    rows = board.split("/")

    def row(r):
        out = []
        for ch in r:
            out += ["."] * int(ch) if ch.isdigit() else [ch]
        return out

    out = ""
    for colour, r in (("w", row(rows[7])), ("b", row(rows[0]))):
        if not any((colour == "w") == ch.isupper() for ch in rights):
            continue
        king = r.index("K" if colour == "w" else "k")
        rook = "R" if colour == "w" else "r"
        for ch in rights:
            if (colour == "w") != ch.isupper():
                continue
            f = "abcdefgh".index(ch.lower())
            side_files = [i for i, p in enumerate(r) if p == rook and (i > king if f > king else i < king)]
            outer = max(side_files) if f > king else min(side_files)
            if outer != f:
                return None
            letter = "k" if f > king else "q"
            out += letter.upper() if colour == "w" else letter
    parts = fen.split()
    parts[2] = out
    return " ".join(parts)


def main():
    sf = Stockfish()
    rng = random.Random(SEED)
    numbers = sorted(rng.sample(range(960), STARTS - 2)) + [0, 518]
    print(f"# Chess960 start positions (numbers {', '.join(map(str, sorted(set(numbers))))}): depth 5")
    for i, n in enumerate(sorted(set(numbers))):
        fen = start_fen(n)
        if i % 2 and x_fen(fen):
            fen = x_fen(fen)
        nodes, _ = sf.perft(fen, 5)
        print(f"{fen}|5|{nodes}")
    both, one = [], []
    while len(both) + len(one) < RANDOM:
        base = start_fen(rng.randrange(960))
        moves = []
        for _ in range(rng.randrange(6, 20)):
            _, legal = sf.perft(base, 1, moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        fen = sf.fen(base, moves)
        rights = fen.split()[2]
        white, black = [c for c in rights if c.isupper()], [c for c in rights if c.islower()]
        if len(white) == 2 and len(black) == 2 and len(both) < RANDOM // 2:
            both.append(fen)
        elif (len(white) == 1 or len(black) == 1) and rights != "-" and len(one) < RANDOM - RANDOM // 2:
            one.append(fen)
    for title, group in (("rights on both wings for both sides", both),
                         ("one rook moved (one right left on a side)", one)):
        print(f"# After random moves, {title}: depth 4")
        for i, fen in enumerate(group):
            if i % 2 and x_fen(fen):
                fen = x_fen(fen)
            nodes, _ = sf.perft(fen, 4)
            print(f"{fen}|4|{nodes}")
    sf.send("quit\n")


if __name__ == "__main__":
    main()
