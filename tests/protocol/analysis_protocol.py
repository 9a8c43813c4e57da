#!/usr/bin/env python3
"""Analysis that explains itself, over UCI: UCI_ShowWDL (declared, off by default; when on, every
line with a score carries "wdl W D L" summing to 1000, certain for mates and for lines the
tablebases answer, each line its own first move's result with the fifty-move counter; off
again, none; xboard's lines never), "eval" (the evaluation term by term,
its total the tool's evaluation) and "d" (the board, FEN, key and checkers; the FEN's counters
after a long line of moves).

usage: analysis_protocol.py <engine binary> <quelt-tool> [syzygy dir]
"""
import os
import re
import subprocess
import sys

from enginelib import THINK, Engine, Results, binary_arg

BINARY = binary_arg()
TOOL = os.path.abspath(sys.argv[2])
TABLES = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
R = Results()
SCORED = re.compile(r"^info .*\bscore ")
WDL = re.compile(r"\bscore (?:cp -?\d+|mate -?\d+) wdl (\d+) (\d+) (\d+)( lowerbound| upperbound)?(?: |$)")


def uci(*commands):
    e = Engine(BINARY)
    e.send("uci\n" + "".join(c + "\n" for c in commands))
    got = e.wait_for(r"^uciok$", 10.0)
    return e, got


def search(e, position, go="go depth 8"):
    e.send(f"{position}\n{go}\n")
    return e.wait_for(r"^bestmove ", 60.0)[:-1]


def wdl_of(line):
    m = WDL.search(line)
    return tuple(int(x) for x in m.groups()[:3]) if m else None


def show_wdl():
    e, got = uci()
    R.check("UCI_ShowWDL is declared, off by default",
            "option name UCI_ShowWDL type check default false" in got, repr(got[-4:]))
    lines = [l for l in search(e, "position startpos") if SCORED.match(l)]
    R.check("off: no line carries wdl", lines and not any(" wdl " in l for l in lines), repr(lines[-1:]))
    e.send("setoption name UCI_ShowWDL value true\n")
    positions = ["position startpos", "position startpos moves e2e4 e7e5 g1f3",
                 "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
                 "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"]
    bad = []
    for p in positions:
        for l in search(e, p):
            if SCORED.match(l) and (wdl_of(l) is None or sum(wdl_of(l)) != 1000):
                bad.append(l)
    R.check("on: every line with a score has a well-formed wdl summing to 1000", not bad, repr(bad[:2]))
    # The side to move's view: better for the side to move, more wins than losses.
    last = [l for l in search(e, "position fen 4k3/8/8/8/8/8/QQ6/4K3 w - - 0 1", "go depth 4") if SCORED.match(l)]
    w = wdl_of(last[-1]) if last else None
    R.check("two queens up: the wins outweigh the losses (side to move)", w and w[0] > 900, repr(last[-1:]))
    last = [l for l in search(e, "position fen 4k3/8/8/8/8/8/QQ6/4K3 b - - 0 1", "go depth 4") if SCORED.match(l)]
    w = wdl_of(last[-1]) if last else None
    R.check("two queens down: the losses outweigh the wins", w and w[2] > 900, repr(last[-1:]))
    # Mates are certain.
    for fen, want in (("7k/8/6K1/8/8/8/8/R7 w - - 0 1", (1000, 0, 0)),
                      ("7k/8/6K1/8/8/8/8/R7 b - - 0 1", (0, 0, 1000)),
                      ("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", (0, 0, 1000)),
                      ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", (0, 1000, 0))):
        lines = [l for l in search(e, f"position fen {fen}", "go depth 6") if SCORED.match(l)]
        R.check(f"{fen}: {want}", lines and wdl_of(lines[-1]) == want, repr(lines[-1:]))
    e.send("setoption name UCI_ShowWDL value false\n")
    lines = [l for l in search(e, "position startpos") if SCORED.match(l)]
    R.check("off again: no wdl", lines and not any(" wdl " in l for l in lines), repr(lines[-1:]))
    e.quit()


def tablebase_roots():
    if not os.path.exists(os.path.join(TABLES, "KQPvKQ.rtbw")):
        R.skip("the tablebase roots", f"no tables in {TABLES or '(none given)'}")
        return
    e, _ = uci(f"setoption name SyzygyPath value {TABLES}", "setoption name UCI_ShowWDL value true")
    # A win, a loss and a draw: the tables' result, whatever the search's score.
    for name, fen, want in (("a win", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1", (1000, 0, 0)),
                            ("a loss", "8/8/8/8/8/2k5/8/KQ6 b - - 0 1", (0, 0, 1000)),
                            ("a draw", "r7/8/4k3/8/8/8/4K3/7R w - - 0 1", (0, 1000, 0))):
        lines = [l for l in search(e, f"position fen {fen}", "go depth 6") if SCORED.match(l)]
        R.check(f"tablebase root, {name}: {want}", lines and all(wdl_of(l) == want for l in lines),
                repr(lines[-1:]))
    # Wins the fifty-move counter has made draws: the search scores them 0, and so do the chances.
    for fen in ("8/8/8/8/8/4k3/8/Q3K3 w - - 90 100", "k7/8/8/8/8/8/8/1Q2K3 w - - 99 120"):
        lines = [l for l in search(e, f"position fen {fen}", "go depth 8") if SCORED.match(l)]
        R.check(f"tablebase root, a win too late for the counter: a draw ({fen})",
                lines and all(wdl_of(l) == (0, 1000, 0) and " score cp 0 " in l for l in lines),
                repr(lines[-1:]))
    # Several lines: each has its own first move's result (Rf1 wins; Ra2 and Rb2 draw).
    e.send("setoption name MultiPV value 3\n")
    lines = [l for l in search(e, "position fen 8/8/4k3/8/4P3/4K3/5r2/5R2 b - - 3 2", "go depth 2")
             if SCORED.match(l)]
    last = {re.search(r"\bmultipv (\d+)", l).group(1): l for l in lines}
    want = {"1": ("f2f1", (1000, 0, 0)), "2": ("f2a2", (0, 1000, 0)), "3": ("f2b2", (0, 1000, 0))}
    R.check("tablebase root, MultiPV 3: each line has its own move's result",
            all(k in last and f" pv {mv}" in last[k] and wdl_of(last[k]) == w for k, (mv, w) in want.items()),
            repr(list(last.values())))
    e.quit()


def fen_of_d(e, position):
    e.send(f"{position}\nd\nisready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    return next((l[5:] for l in got if l and l.startswith("Fen: ")), None)


def counters():
    # 264 reversible plies in one line: the fifty-move clock stops at its field's end (a wrap
    # showed 8, and two queens up was then no draw); d's FEN counts the moves of the line.
    e, _ = uci()
    shuffle = " ".join(["e1d1 e8d8 d1e1 d8e8"] * 66)
    position = f"position fen 4k3/8/8/8/8/8/QQ6/4K3 w - - 0 1 moves {shuffle}"
    fen = fen_of_d(e, position)
    R.check("264 reversible plies: d shows the clock at 255 and move 133",
            fen == "4k3/8/8/8/8/8/QQ6/4K3 w - - 255 133", repr(fen))
    lines = [l for l in search(e, position, "go depth 6") if SCORED.match(l)]
    R.check("264 reversible plies: the search scores the draw by the rule",
            lines and " score cp 0 " in lines[-1], repr(lines[-1:]))
    for position, want in (("position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 7 42 moves e8d7 e2e4 d7e6",
                            "8/8/4k3/8/4P3/8/8/4K3 w - - 1 44"),
                           ("position startpos moves e2e4 e7e5 g1f3",
                            "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2")):
        fen = fen_of_d(e, position)
        R.check(f"d: the FEN's move number counts the moves played ({position})", fen == want, repr(fen))
    e.quit()


def xboard_lines():
    e = Engine(BINARY)
    e.send("uci\n")  # decides the protocol: a second engine for xboard below
    e.quit()
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\nnew\nforce\npost\nsd 6\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("xboard: thinking lines as always (no wdl)", any(THINK.match(l or "") for l in got) and
            not any(" wdl " in (l or "") for l in got), repr(got[-2:]))
    e.quit()


def eval_and_d():
    # eval is the evaluation a search from the position uses (the pawn table turned to its
    # kings' wings first): the same whatever was searched before. quelt-tool eval keeps the
    # table as at start-up; the two agree where no pawn stands.
    fens = [("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", False),
            ("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3", False),
            ("8/5k2/8/2P5/8/8/5K2/8 b - - 0 1", False),
            ("2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11", False),
            ("5rk1/1q3ppp/1bbr4/5P2/4PQ2/Rp6/1P1NB1PP/3R3K b - - 0 1", False),
            ("r3k2r/8/2n5/3q4/8/2NB1B2/8/R2QK2R w KQkq - 0 1", True)]
    before = ["", "position startpos\ngo depth 1\n",
              "position fen 2kr3r/ppp2ppp/8/8/8/8/PPP2PPP/2KR3R w - - 0 1\ngo depth 2\n",
              "position fen 6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1\ngo depth 2\n"]
    e, _ = uci()
    for fen, pawnless in fens:
        tool = subprocess.run([TOOL, "eval", fen], capture_output=True, text=True).stdout.split()
        totals = []
        for search in before:
            if search:
                e.send(search)
                e.wait_for(r"^bestmove ", 30.0)
            e.send(f"position fen {fen}\neval\nisready\n")
            got = e.wait_for(r"^readyok$", 10.0)
            total = [re.search(r"(-?\d+) units from the side to move", l or "") for l in got]
            totals += [int(m.group(1)) for m in total if m]
        R.check(f"eval: the same total whatever was searched before ({fen})",
                len(totals) == len(before) and len(set(totals)) == 1, repr(totals))
        if pawnless:
            R.check(f"eval: the table's total is quelt-tool eval's, no pawns ({fen})",
                    totals and tool[-1:] == [str(totals[0])], f"{totals} {tool}")
        rows = [l for l in got if re.match(r"^ (Material|Imbalance|Piece squares|Pawn structure|Passed"
                                           r" pawns|Knights|Bishops|Rooks|Queens|King safety|Threats|"
                                           r"Unstoppable) +\|", l or "")]
        R.check("eval: a row for every term", len(rows) == 12, str(len(rows)))
    # While a search runs the tables are its own: eval says so, and the search goes on.
    e.send("position startpos\ngo infinite\neval\nisready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("eval during a search: refused with the reason",
            "info string eval: not while a search runs" in got, repr(got[-3:]))
    e.send("stop\n")
    e.wait_for(r"^bestmove ", 10.0)
    fen = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
    e.send(f"position fen {fen}\nd\nisready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("d: the board", " | r | n | b |   | k | b | n | r | 8" in got and
            "   a   b   c   d   e   f   g   h" in got, repr(got[:4]))
    R.check("d: FEN, key and the checkers", any(l.startswith("Fen: rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/")
                                                for l in got if l) and
            any(re.match(r"^Key: [0-9A-F]{16}$", l or "") for l in got) and "Checkers: h4" in got,
            repr(got[-4:]))
    e.quit()


show_wdl()
tablebase_roots()
counters()
xboard_lines()
eval_and_d()
R.finish()
