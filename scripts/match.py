#!/usr/bin/env python3
"""Plays a match between two engines (UCI or xboard) with real clocks, several games at a time,
and prints the score with its Elo difference; the games go to a PGN file.

The rules of each position come from a referee: stockfish's "go perft 1" (legal moves) and "d"
(position, checkers). Games end by mate, stalemate, the fifty-move rule, threefold repetition,
bare kings or a lone minor piece, a time forfeit, an illegal move or a crash, or are drawn after
MAX_PLIES. A game is also decided when both engines' own scores agree that one side is ahead by
RESIGN_CP or more for RESIGN_MOVES moves of each side in a row (--no-resign turns this off). Each
opening of the book is played twice, the engines swapping colours. With --chess960 the openings
are Chess960 start positions (chosen by the seed), UCI engines get UCI_Chess960 and castle as king
takes own rook.

usage: match.py --engine SETUP --engine SETUP [--games N] [--tc SECONDS+INC] [--concurrency C]
                [--pgn FILE] [--book FILE] [--seed S] [--margin MS] [--chess960] [--no-resign]
                [--moves FILE] [--sprt ELO0,ELO1 [--alpha A] [--beta B]] [--resume LOG]...
--resume LOG: the games a log of this script names ("game N: ...") are not played again: the rest
  of a match that was stopped, given the same engines, book, seed and --games, numbered as in the
  whole match (the score printed is of the games played by this run; logs of several runs may
  be given).
--sprt ELO0,ELO1: a sequential test of the first engine's Elo over the second, H0 ELO0 against
  H1 ELO1 (logistic Elo, the generalised SPRT on wins, draws and losses; errors --alpha and
  --beta, 0.05 each). After each game it prints the log-likelihood ratio and its bounds; when
  it crosses one, no further game starts (those being played finish) and the decision is
  printed. --games stays the most games played.
--moves FILE: one line for every move of every game, "game G ply P engine NAME clock MS inc MS
  spent MS depth D score S fen FEN" (the clock before the move, what the move took as the runner
  measured it, the depth and score of the engine's last thinking line, 0 and none when it sent
  none, the score in centipawns from the mover's side with mates as +-100000, and the position
  before the move).
SETUP: "name=NAME cmd=PATH [proto=uci|xboard] [arg=ARG]... [option.NAME=VALUE]..."
  options of UCI engines go out as setoption; of xboard engines as "option NAME=VALUE", except
  "sd" and "st", which become those commands.
"""
import argparse
import math
import os
import queue
import random
import re
import shlex
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess960 import start_fen  # noqa: E402

MAX_PLIES = 400
RESIGN_CP = 1000
RESIGN_MOVES = 4
MATE_CP = 100000  # a mate score, as centipawns
# A clock is overstepped when it falls below minus this margin (ms): the runner's own delays
# (pipes, a busy machine) are not the engine's.
MARGIN_MS = 100
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
# Openings of a few plies each, common and roughly balanced, in coordinate moves.
DEFAULT_BOOK = [
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", "e2e4 c7c5 g1f3 d7d6 d2d4",
    "e2e4 c7c5 g1f3 b8c6 d2d4", "e2e4 c7c5 b1c3 b8c6 g2g3", "e2e4 e7e6 d2d4 d7d5 b1c3",
    "e2e4 e7e6 d2d4 d7d5 e4e5", "e2e4 c7c6 d2d4 d7d5 e4e5", "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6", "e2e4 g7g6 d2d4 f8g7 b1c3", "e2e4 d7d5 e4d5 d8d5 b1c3",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6", "d2d4 d7d5 c2c4 d5c4 g1f3",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4", "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4", "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6",
    "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6", "d2d4 f7f5 g2g3 g8f6 f1g2", "d2d4 d7d5 g1f3 g8f6 c1f4",
    "c2c4 e7e5 b1c3 g8f6 g2g3", "c2c4 c7c5 g1f3 b8c6 b1c3", "c2c4 g8f6 b1c3 e7e6 e2e4",
    "g1f3 d7d5 g2g3 g8f6 f1g2", "g1f3 g8f6 c2c4 g7g6 b2b3", "e2e4 e7e5 f2f4 e5f4 g1f3",
    "e2e4 e7e5 b1c3 g8f6 f2f4", "e2e4 b8c6 d2d4 d7d5 b1c3", "b2b3 e7e5 c1b2 b8c6 e2e3",
]


class Referee:
    """Stockfish as the judge of positions."""

    def __init__(self, chess960=False):
        path = next(p for p in ("/usr/games/stockfish", "stockfish") if os.path.exists(p) or p == "stockfish")
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        if chess960:
            self.ask("setoption name UCI_Chess960 value true\nisready\n", "readyok")

    def ask(self, commands, last):
        self.p.stdin.write(commands)
        self.p.stdin.flush()
        out = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                return out
            out.append(line.rstrip("\n"))
            if line.startswith(last):
                return out

    def state(self, start, moves):
        """(fen, legal moves, in check) after the moves from the start FEN."""
        pos = position_command(start, moves)
        out = self.ask(pos + "d\n", "Checkers:")
        fen = next(l[5:] for l in out if l.startswith("Fen: "))
        checkers = next(l for l in out if l.startswith("Checkers:"))[9:].strip()
        out = self.ask(pos + "go perft 1\n", "Nodes searched")
        legal = {l.split(":")[0] for l in out if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?:", l)}
        return fen, legal, bool(checkers)

    def close(self):
        self.p.stdin.write("quit\n")
        self.p.stdin.flush()
        self.p.wait()


def position_command(start, moves):
    pos = "position startpos" if start == START else f"position fen {start}"
    return pos + (f" moves {' '.join(moves)}\n" if moves else "\n")


def uci_score(line):
    """The score of a UCI info line in centipawns (mates as +-MATE_CP), or None."""
    m = re.search(r"\bscore (cp|mate) (-?\d+)", line)
    if not m or re.search(r"\b(lowerbound|upperbound)\b", line):
        return None
    v = int(m.group(2))
    return v if m.group(1) == "cp" else (MATE_CP if v > 0 else -MATE_CP)


def xboard_score(line):
    """The score of an xboard thinking line ("ply score time nodes pv"), or None."""
    f = line.split()
    if len(f) < 4 or not all(re.fullmatch(r"-?\d+", x) for x in f[:4]):
        return None
    v = int(f[1])
    return v if abs(v) < 90000 else (MATE_CP if v > 0 else -MATE_CP)


class Engine:
    """One engine process, UCI or xboard, read by a thread into a queue."""

    def __init__(self, setup):
        self.setup = setup
        self.proto = setup.get("proto", "uci")
        self.known = 0  # moves of the game an xboard engine has been told
        self.score = None  # the last score of its last move, from its own point of view
        self.depth = 0  # the depth of its last thinking line for its last move
        self.p = subprocess.Popen([setup["cmd"]] + setup.get("args", []), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        if self.proto == "uci":
            self.send("uci\n")
            self.wait(r"^uciok", 20)
            for name, value in setup.get("options", []):
                self.send(f"setoption name {name} value {value}\n")
            if setup.get("chess960"):
                self.send("setoption name UCI_Chess960 value true\n")
        else:
            self.send("xboard\nprotover 2\n")
            self.wait(r"^feature .*done=1", 20)

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        try:
            self.p.stdin.write(text)
            self.p.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def wait(self, pattern, timeout, scores=False):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                return None
            if re.match(pattern, line):
                return line
            if scores:
                s = uci_score(line) if self.proto == "uci" else xboard_score(line)
                if s is not None:
                    self.score = s
                d = re.match(r"^info .*\bdepth (\d+)" if self.proto == "uci" else r"^(\d+) -?\d+ ", line)
                if d:
                    self.depth = int(d.group(1))

    def new_game(self, tc_ms, inc_ms):
        if self.proto == "uci":
            self.send("ucinewgame\nisready\n")
            self.wait(r"^readyok", 60)
        else:
            base = tc_ms // 1000
            self.send(f"new\nforce\neasy\nlevel 0 {base // 60}:{base % 60:02d} {inc_ms / 1000:g}\npost\n")
            for name, value in self.setup.get("options", []):
                self.send(f"{name} {value}\n" if name in ("sd", "st") else f"option {name}={value}\n")

    def think(self, start, moves, clocks, inc_ms, white):
        """The engine's move (None when it sent none in time or crashed) and the seconds it used."""
        own, other = (clocks[0], clocks[1]) if white else (clocks[1], clocks[0])
        t0 = time.monotonic()
        self.score = None
        self.depth = 0
        if self.proto == "uci":
            pos = position_command(start, moves)
            self.send(pos + f"go wtime {clocks[0]} btime {clocks[1]} winc {inc_ms} binc {inc_ms}\n")
            line = self.wait(r"^bestmove ", own / 1000 + 5, scores=True)
            move = line.split()[1] if line else None
        else:
            for m in moves[self.known:]:
                self.send(m + "\n")
            self.send(f"time {max(own, 0) // 10}\notim {max(other, 0) // 10}\ngo\n")
            line = self.wait(r"^move ", own / 1000 + 5, scores=True)
            move = line.split()[1] if line else None
            self.known = len(moves) + (1 if move else 0)
            if move:
                self.send("force\n")
        return move, time.monotonic() - t0

    def quit(self):
        self.send("quit\n")
        try:
            self.p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.p.kill()


def bare(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "Kk"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "NBnb")


def resigned(white_scores, resign):
    """The result when both engines have agreed on a lost game long enough, else None."""
    last = white_scores[-2 * RESIGN_MOVES:]
    if not resign or len(last) < 2 * RESIGN_MOVES or None in last:
        return None
    if all(v >= RESIGN_CP for v in last):
        return "1-0", "resign adjudication, both scores agree"
    if all(v <= -RESIGN_CP for v in last):
        return "0-1", "resign adjudication, both scores agree"
    return None


def play(setups, start, opening, tc_ms, inc_ms, ref, resign=True, record=None):
    """One game from the start FEN: setups[0] White. Returns (result, reason, moves). record:
    called with (ply, setup, clock before, ms spent, depth, score, fen) after every move."""
    for i in range(len(opening)):
        if opening[i] not in ref.state(start, opening[:i])[1]:
            raise SystemExit(f"the opening {' '.join(opening)} is not legal at {opening[i]}")
    engines = [Engine(s) for s in setups]
    for e in engines:
        e.new_game(tc_ms, inc_ms)
    moves, seen, white_scores = list(opening), {}, []
    clocks = [tc_ms, tc_ms]
    result = None
    while result is None:
        fen, legal, check = ref.state(start, moves)
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        side = 0 if fen.split()[1] == "w" else 1
        if not legal:
            result = ("0-1" if side == 0 else "1-0", "checkmate") if check else ("1/2-1/2", "stalemate")
        elif seen[key] >= 3:
            result = ("1/2-1/2", "threefold repetition")
        elif int(fen.split()[4]) >= 100:
            result = ("1/2-1/2", "fifty-move rule")
        elif bare(fen):
            result = ("1/2-1/2", "insufficient material")
        elif len(moves) >= MAX_PLIES:
            result = ("1/2-1/2", "adjudicated after MAX_PLIES")
        else:
            result = resigned(white_scores, resign)
        if result:
            break
        e = engines[side]
        move, spent = e.think(start, moves, clocks, inc_ms, side == 0)
        white_scores.append(None if e.score is None else e.score if side == 0 else -e.score)
        if record:
            record(len(moves), setups[side], clocks[side], int(spent * 1000), e.depth, e.score, fen)
        loser = "0-1" if side == 0 else "1-0"
        if move is None:
            result = (loser, "time forfeit" if e.p.poll() is None else "crash")
        elif move not in legal:
            result = (loser, f"illegal move {move}")
        else:
            clocks[side] -= int(spent * 1000)
            if clocks[side] < -MARGIN_MS:
                result = (loser, "time forfeit")
            clocks[side] += inc_ms
            moves.append(move)  # an xboard opponent hears it when it is asked to think
    for e in engines:
        e.quit()
    return result[0], result[1], moves


def pgn(white, black, result, reason, start, moves, tc):
    text = [f'[White "{white}"]', f'[Black "{black}"]', f'[Result "{result}"]',
            f'[TimeControl "{tc}"]', f'[Termination "{reason}"]']
    if start != START:
        text += ['[Variant "Chess960"]', '[SetUp "1"]', f'[FEN "{start}"]']
    text.append("")
    body = " ".join(f"{i // 2 + 1}. {m}" if i % 2 == 0 else m for i, m in enumerate(moves))
    return "\n".join(text) + body + f" {{{reason}}} {result}\n\n"


def elo(score, n, w, d, l):
    """Elo difference of a score fraction and its 95% margin (from the games' own spread)."""
    s = min(max(score, 0.5 / n), 1 - 0.5 / n)
    diff = -400 * math.log10(1 / s - 1)
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    se = math.sqrt(var / n)
    slope = 400 / math.log(10) / (s * (1 - s))
    return diff, 1.96 * se * slope


def sprt_llr(w, d, l, elo0, elo1):
    """The generalised SPRT's log-likelihood ratio of H1 (elo1) over H0 (elo0) for a score of
    w wins, d draws and l losses, with the games' own variance."""
    n = w + d + l
    if n == 0 or w + l == 0 or (w == 0 and d == 0) or (l == 0 and d == 0):
        return 0.0
    x = (w + d / 2) / n
    var = (w * (1 - x) ** 2 + d * (0.5 - x) ** 2 + l * x ** 2) / n
    s0, s1 = (1 / (1 + 10 ** (-e / 400)) for e in (elo0, elo1))
    return n * (s1 - s0) * (2 * x - s0 - s1) / (2 * var)


def parse_setup(text):
    setup = {"args": [], "options": []}
    for part in shlex.split(text):
        k, _, v = part.partition("=")
        if k.startswith("option."):
            setup["options"].append((k[7:], v))
        elif k == "arg":
            setup["args"].append(v)
        else:
            setup[k] = v
    return setup


def tally(played):
    """Wins, draws and losses of the first engine in (first_white, result, reason) records."""
    w = d = l = 0
    for first_white, r, _ in played:
        first = 1.0 if r == ("1-0" if first_white else "0-1") else 0.5 if r == "1/2-1/2" else 0.0
        w, d, l = w + (first == 1.0), d + (first == 0.5), l + (first == 0.0)
    return w, d, l


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", action="append", required=True)
    ap.add_argument("--games", type=int, default=20)
    ap.add_argument("--tc", default="10+0.1")
    ap.add_argument("--concurrency", type=int, default=2)
    ap.add_argument("--pgn", default=None)
    ap.add_argument("--book", default=None)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--margin", type=int, default=MARGIN_MS)
    ap.add_argument("--chess960", action="store_true")
    ap.add_argument("--no-resign", action="store_true")
    ap.add_argument("--moves", default=None)
    ap.add_argument("--sprt", default=None)
    ap.add_argument("--resume", action="append", default=[])
    ap.add_argument("--alpha", type=float, default=0.05)
    ap.add_argument("--beta", type=float, default=0.05)
    a = ap.parse_args()
    sprt = None
    if a.sprt:
        try:
            elo0, elo1 = (float(x) for x in a.sprt.split(","))
        except ValueError:
            raise SystemExit("--sprt takes ELO0,ELO1, e.g. --sprt 0,30")
        if elo1 <= elo0 or not (0 < a.alpha < 1 and 0 < a.beta < 1):
            raise SystemExit("--sprt needs ELO0 < ELO1 and errors between 0 and 1")
        sprt = {"elo": (elo0, elo1), "lower": math.log(a.beta / (1 - a.alpha)),
                "upper": math.log((1 - a.beta) / a.alpha), "decided": None}
    globals()["MARGIN_MS"] = a.margin
    setups = [parse_setup(t) for t in a.engine]
    for setup in setups:
        setup["chess960"] = a.chess960
        if a.chess960 and setup.get("proto", "uci") != "uci":
            raise SystemExit("--chess960 plays UCI engines only")
    base, _, inc = a.tc.partition("+")
    tc_ms, inc_ms = int(float(base) * 1000), int(float(inc or 0) * 1000)
    book = DEFAULT_BOOK
    if a.book:
        book = [l.strip() for l in open(a.book) if l.strip() and not l.startswith("#")]
    rng = random.Random(a.seed)
    openings = [(START, line) for line in book]
    if a.chess960:
        openings = [(start_fen(n), "") for n in rng.sample(range(960), (a.games + 1) // 2)]
    rng.shuffle(openings)
    jobs = queue.Queue()
    played = set()
    for log in a.resume:
        try:
            for line in open(log):
                m = re.match(r"^game (\d+): ", line)
                if m:
                    played.add(int(m.group(1)) - 1)
        except OSError as e:
            raise SystemExit(f"--resume {log}: {e.strerror}")
    for g in range(a.games):
        if g not in played:
            jobs.put(g)
    results, lock = {}, threading.Lock()
    out = open(a.pgn, "a") if a.pgn else None
    moves_out = open(a.moves, "a") if a.moves else None

    def worker():
        ref = Referee(a.chess960)
        while True:
            try:
                g = jobs.get_nowait()
            except queue.Empty:
                break
            start, opening = openings[(g // 2) % len(openings)]
            first_white = g % 2 == 0
            pair = setups if first_white else setups[::-1]

            def record(ply, setup, clock, spent, depth, score, fen, game=g + 1):
                if moves_out:
                    with lock:
                        moves_out.write(f"game {game} ply {ply} engine {setup['name']} clock {clock} "
                                        f"inc {inc_ms} spent {spent} depth {depth} score "
                                        f"{'none' if score is None else score} fen {fen}\n")
                        moves_out.flush()

            r, reason, moves = play(pair, start, opening.split(), tc_ms, inc_ms, ref,
                                    not a.no_resign, record)
            with lock:
                results[g] = (first_white, r, reason)
                if out:
                    out.write(pgn(pair[0]["name"], pair[1]["name"], r, reason, start, moves, a.tc))
                    out.flush()
                print(f"game {g + 1}: {pair[0]['name']} - {pair[1]['name']} {r} ({reason}, "
                      f"{len(moves)} plies)", flush=True)
                if sprt:
                    sprt_step(sprt, results.values(), setups[0]["name"])
        ref.close()

    def sprt_step(test, played, first_name):
        w, d, l = tally(played)
        llr = sprt_llr(w, d, l, *test["elo"])
        print(f"sprt: llr {llr:.2f} (bounds {test['lower']:.2f} {test['upper']:.2f}) after "
              f"{w + d + l} games", flush=True)
        if test["decided"] is None and not test["lower"] < llr < test["upper"]:
            h = "H1" if llr >= test["upper"] else "H0"
            test["decided"] = h
            print(f"sprt: {h} accepted ({first_name} Elo {test['elo'][h == 'H1']:+g} rather than "
                  f"{test['elo'][h == 'H0']:+g}) after {w + d + l} games +{w} ={d} -{l}",
                  flush=True)
            while True:
                try:
                    jobs.get_nowait()
                except queue.Empty:
                    break

    threads = [threading.Thread(target=worker) for _ in range(a.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    w, d, l = tally(results.values())
    reasons = {}
    for _, _, reason in results.values():
        reasons[reason.split()[0]] = reasons.get(reason.split()[0], 0) + 1
    n = w + d + l
    score = (w + d / 2) / n if n else 0
    diff, margin = elo(score, n, w, d, l) if n else (0, 0)
    print(f"{setups[0]['name']} vs {setups[1]['name']}: games {n} +{w} ={d} -{l} score {score:.3f} "
          f"elo {diff:+.0f} +/- {margin:.0f} tc {a.tc} ends {reasons}")


if __name__ == "__main__":
    main()
