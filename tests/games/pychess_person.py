#!/usr/bin/env python3
"""A person's game against Quelt at pychess's lowest level, and what Quelt did in it. pychess
(the Debian package) runs under Xvfb with Quelt as Black at level 1 of its slider (pychess sends
the strength options itself); the person is White and moves by clicking the board, a few
seconds per move, choosing like a casual player (stockfish at Skill Level 0 picks the move).
The game is saved by pychess; every move of Quelt is then judged by stockfish at full strength
(depth 16): the score before the move against the score after it, from Quelt's side, and the
move list is written with the usual marks (?! loses 50 centipawns or more, ? 100, ?? 300).

usage: pychess_person.py <quelt launcher> <out dir> [--level 1] [--plies 120] [--seed 1]
Writes <out>/game.pgn (as pychess saved it), <out>/annotated.txt and prints the summary. Exits
1 when the game does not start or Quelt stops answering in it; skips (exit 77) without pychess,
Xvfb, xdotool or stockfish, or when pychess does not come up under Xvfb. The CTest
pychess-person plays 24 plies of it.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "protocol"))
from enginelib import START_FEN  # noqa: E402
from pychess_levels import SKIP, STOCKFISH, START_BUTTON, Pychess, discover, tool, wait_for  # noqa: E402

BOARD_A1, SQUARE = (404, 459), 39.05  # the board's a1 centre and square size on the 1280x1024 screen


class Oracle:
    """Stockfish over UCI: a casual player's move (Skill Level 0) and full-strength scores."""

    def __init__(self, skill=None):
        self.p = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci\n" + (f"setoption name Skill Level value {skill}\n" if skill is not None else "")
                  + "isready\n")
        self.until("readyok")

    def send(self, text):
        self.p.stdin.write(text)
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                return lines
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def position(self, moves):
        return f"position fen {START_FEN}" + (f" moves {' '.join(moves)}" if moves else "") + "\n"

    def move(self, moves, movetime=300):
        out = self.until_best(self.position(moves) + f"go movetime {movetime}\n")
        return out[-1].split()[1]

    def until_best(self, text):
        self.send(text)
        return self.until("bestmove")

    def score(self, moves, depth=16):
        """Score in centipawns for the side to move (mates as +-10000), and the best move."""
        out = self.until_best(self.position(moves) + f"go depth {depth}\n")
        score = 0
        for line in out:
            m = re.search(r" score (cp|mate) (-?\d+)", line)
            if m and "bound" not in line:
                v = int(m.group(2))
                score = v if m.group(1) == "cp" else (10000 - abs(v)) * (1 if v > 0 else -1)
        return score, out[-1].split()[1]

    def quit(self):
        self.send("quit\n")
        self.p.wait()


def click_square(py, name):
    f, r = "abcdefgh".index(name[0]), int(name[1])
    py.xdo("mousemove", round(BOARD_A1[0] + SQUARE * f), round(BOARD_A1[1] - SQUARE * (r - 1)), "click", 1)
    time.sleep(0.4)


def quelt_moves(log):
    """Black's moves as pychess played them: (move, "book" or "engine"). pychess plays the first
    plies of an engine from its own opening book (its default, book_depth_max 13)."""
    found = re.findall(r"self\.ply=(\d+): got move=([a-h][1-8][a-h][1-8][qrbn]?) from (\S+)", log)
    return [(m, "book" if src == "book" else "engine") for ply, m, src in found if int(ply) % 2 == 1]


def play(py, level, plies, rng):
    person = Oracle(skill=0)
    moves, sources, silent = [], [], None
    py.config({"whiteplayercombobox": "0", "blackplayercombobox": str(quelt_index(py)),
               "skillslider2": str(level), "notimeradio": "False", "blitzradio": "True",
               "ngblitz min": "10", "ngblitz gain": "5", "ngblitz moves": "0", "autosave": "True",
               "saveowngames": "False", "autosavepath": py.home, "autosaveformat": "game",
               "hint_mode": "False", "spy_mode": "False"})
    py.start()
    time.sleep(15)
    py.xdo("key", "ctrl+n")
    time.sleep(3)
    py.xdo("mousemove", *START_BUTTON, "click", 1)
    time.sleep(5)
    while len(moves) < plies:
        ours = person.move(moves)
        if ours == "(none)" or len(ours) > 4:  # the game is over, or a promotion (a dialog)
            break
        time.sleep(rng.uniform(1.0, 4.0))  # a person looks at the board first
        before = len(quelt_moves(py.log()))
        click_square(py, ours[:2])
        click_square(py, ours[2:4])
        reply = wait_for(lambda: len(quelt_moves(py.log())) > before and quelt_moves(py.log())[-1], 60, 0.3)
        moves.append(ours)
        if not reply:
            # Mate or stalemate by the person's move, a draw pychess declared, or no answer.
            over = person.move(moves) == "(none)" or re.search(r"Ending a game with status", py.log())
            silent = None if over else f"Quelt did not answer {ours} after {' '.join(moves[:-1])}"
            break
        moves.append(reply[0])
        sources.append(reply[1])
    time.sleep(2)
    py.xdo("key", "ctrl+w")
    time.sleep(2)
    py.xdo("key", "Return")  # a dialog may ask whether to close an unfinished game
    time.sleep(3)
    log = py.log()
    py.stop()
    person.quit()
    return moves, sources, log, silent


def quelt_index(py):
    engines = sorted(py.engines(), key=lambda e: e["name"].lower())
    return 1 + next(i for i, e in enumerate(engines) if e.get("name", "").lower().startswith("quelt"))


def judge(moves):
    """(loss in centipawns, best move) of each of Quelt's moves (the odd plies)."""
    sf = Oracle()
    verdicts = []
    for i in range(1, len(moves), 2):
        before, best = sf.score(moves[:i])
        after, _ = sf.score(moves[:i + 1])
        verdicts.append((max(0, before + after), best))  # after is from the person's side
    sf.quit()
    return verdicts


def mark(loss):
    return "??" if loss >= 300 else "?" if loss >= 100 else "?!" if loss >= 50 else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quelt")
    ap.add_argument("out")
    ap.add_argument("--level", type=int, default=1)
    ap.add_argument("--plies", type=int, default=120)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    if not all(tool(t) for t in ("pychess", "Xvfb", "xdotool")) or not os.path.exists(STOCKFISH):
        print("pychess_person: pychess, Xvfb, xdotool or stockfish is not installed; skipped")
        return SKIP
    quelt, out = os.path.abspath(a.quelt), os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as home:
        py = Pychess(home, quelt)
        discover(py, quelt)
        moves, sources, log, silent = play(py, a.level, a.plies, random.Random(a.seed))
        pgn = os.path.join(home, "game.pgn")
        if os.path.exists(pgn):
            with open(pgn) as f, open(os.path.join(out, "game.pgn"), "w") as g:
                g.write(f.read())
        sent = sorted({l.split("DEBUG: ", 1)[1] for l in log.splitlines()
                       if l[13:20] == "('Quelt" and re.search(r"DEBUG: (setoption|go )", l)})
    sent = [s for s in sent if s.startswith("setoption")] + sorted({re.sub(r"\d+", "N", s) for s in sent
                                                                    if s.startswith("go ")})
    verdicts = judge(moves)
    rows, counts = [], {"?!": 0, "?": 0, "??": 0}
    for n, i in enumerate(range(0, len(moves), 2)):
        white = moves[i]
        text = f"{n + 1}. {white}"
        if i + 1 < len(moves) and sources[n] == "book":
            text += f" {moves[i + 1]} (pychess's book)"
        elif i + 1 < len(moves):
            loss, best = verdicts[n]
            m = mark(loss)
            if m:
                counts[m] += 1
            text += f" {moves[i + 1]}{m}" + (f"  (-{loss} cp; stockfish: {best})" if m else "")
        rows.append(text)
    losses = [v[0] for v, src in zip(verdicts, sources) if src == "engine"]
    summary = (f"Quelt (Black) at pychess level {a.level}: {len(losses)} moves of its own (and "
               f"{sources.count('book')} from pychess's book), average loss "
               f"{sum(losses) / max(len(losses), 1):.0f} cp, {counts['?!']} inaccuracies (?!), "
               f"{counts['?']} mistakes (?), {counts['??']} blunders (??); pychess sent: {'; '.join(sent)}")
    with open(os.path.join(out, "annotated.txt"), "w") as f:
        f.write(summary + "\n\n" + "\n".join(rows) + "\n")
    print(summary)
    print("\n".join(rows))
    # The run fails when the game did not get going or Quelt fell silent in it; the moves'
    # quality is a figure to read, not a verdict.
    if len(moves) < 2 or silent:
        print(f"FAIL: {silent or 'no move of Quelt: the game did not start'}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
