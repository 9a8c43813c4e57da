#!/usr/bin/env python3
"""Replays the games of a PGN file (standard or Chess960, from their FEN tags; moves in SAN, or
in coordinates with castling as king takes own rook) with stockfish as the referee
(UCI_Chess960, "go perft 1" for the legal moves) and checks that every move is legal where it
was played; counts each player's castlings (king's and queen's side).

usage: check_pgn960.py <games.pgn>
Prints one line per player and a total; exits 1 when a move is not legal.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from match import Referee  # noqa: E402

STANDARD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def board_of(fen):
    """Square name -> piece letter."""
    squares = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                squares["abcdefgh"[f] + str(8 - r)] = ch
                f += 1
    return squares


def resolve(san, fen, legal):
    """The coordinate move of a SAN move among the legal ones, and whether it castles."""
    board = board_of(fen)
    white = fen.split()[1] == "w"
    token = re.sub(r"[+#!?]+$", "", san).replace("0", "O")
    castles = [m for m in legal if board.get(m[:2], "").upper() == "K" and
               board.get(m[2:4], "") == ("R" if white else "r")]
    if re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", token):  # coordinates (king takes rook)
        if token not in legal:
            return None, None
        return token, ("O-O" if token[2] > token[0] else "O-O-O") if token in castles else None
    if token in ("O-O", "O-O-O"):
        wing = [m for m in castles if (m[2] > m[0]) == (token == "O-O")]
        return (wing[0], token) if len(wing) == 1 else (None, None)
    m = re.fullmatch(r"([KQRBN])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([QRBN]))?", token)
    if not m:
        return None, None
    piece, ff, fr, dest, promo = m.groups()
    found = [c for c in legal if c not in castles and c[2:4] == dest and
             board.get(c[:2], "").upper() == (piece or "P") and
             (not ff or c[0] == ff) and (not fr or c[1] == fr) and
             (c[4:] == (promo or "").lower())]
    return (found[0], None) if len(found) == 1 else (None, None)


def games(text):
    """(tags, moves) of each game: a game starts at a tag line that follows move text."""
    blocks, tags, body = [], [], []
    for line in text.splitlines():
        if line.startswith("["):
            if body:
                blocks.append((tags, body))
                tags, body = [], []
            tags.append(line)
        elif line.strip():
            body.append(line)
    if tags:
        blocks.append((tags, body))
    for tag_lines, body_lines in blocks:
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', "\n".join(tag_lines), re.M))
        if "White" not in tags:
            continue
        moves = re.sub(r"\{[^}]*\}", " ", " ".join(body_lines))
        moves = re.sub(r"\([^)]*\)", " ", moves)
        sans = [re.sub(r"^\d+\.+", "", t) for t in moves.split()
                if not re.fullmatch(r"\d+\.+|1-0|0-1|1/2-1/2|\*", t)]
        yield tags, [t for t in sans if t]


def main():
    path = sys.argv[1]
    ref = Referee(chess960=True)
    counts, bad, total, n = {}, 0, 0, 0
    for n, (tags, sans) in enumerate(games(open(path, encoding="utf-8", errors="replace").read()), 1):
        fen = tags.get("FEN", STANDARD)
        moves = []
        for i, san in enumerate(sans):
            now, legal, _ = ref.state(fen, moves)
            move, castle = resolve(san, now, legal)
            player = tags["White"] if now.split()[1] == "w" else tags["Black"]
            if move is None:
                bad += 1
                print(f"game {n}: move {i // 2 + 1} {san} by {player} is not legal in {now}")
                break
            if castle:
                c = counts.setdefault(player, {"O-O": 0, "O-O-O": 0})
                c[castle] += 1
            moves.append(move)
            total += 1
    for player, c in sorted(counts.items()):
        print(f"{player}: castled {c['O-O'] + c['O-O-O']} times (O-O {c['O-O']}, O-O-O {c['O-O-O']})")
    ref.close()
    print(f"games {n}, moves {total}, not legal {bad}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
