#!/usr/bin/env python3
"""The engine with real tablebases: count lines at start-up and after "egtpath", directories
from the environment, table files missing from a detected set (that material has no answer,
the reason is given once on standard error, the engine plays on), table files cut short while
mapped (dropped with a message, the engine plays on), and endgames played against
itself that keep the tablebase result and win within the fifty-move rule.

usage: tablebase_protocol.py <engine binary> <quelt-tool> <syzygy dir>
Skips (exit 77, CTest's skip code) when the tables are missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import MOVE, THINK, Engine, Results, Stockfish, skip_all  # noqa: E402

ENGINE, TOOL, TABLES = (os.path.abspath(a) for a in sys.argv[1:4])
R = Results()
if not os.path.exists(os.path.join(TABLES, "KQPvKQ.rtbw")):
    skip_all("tablebase_protocol", f"no tables in {TABLES}")
FOUND = "Found {} syzygy tablebases."


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("RTBWDIR", "RTBZDIR")}
    env.update(extra)
    return env


def count_lines(e):
    return [l for l in e.sync() if l.startswith("Found ")]


FILES = "Found {} tablebase files."
TABLE_FILES = len([f for f in os.listdir(TABLES) if f.endswith((".rtbw", ".rtbz"))])


def start_up_counts():
    e = Engine(ENGINE, counts=True)
    R.check("start-up without tables: two count lines with 0",
            count_lines(e) == [FOUND.format(0)] * 2)
    e.send("egtpath syzygy /nonexistent\n")
    R.check("egtpath to a directory without tables: 0", count_lines(e) == [FOUND.format(0)])
    e.send(f"egtpath syzygy {TABLES}\nping 5\n")
    out = e.wait_for(r"^pong 5$", 20.0)
    R.check("egtpath finds the 145 tables and counts the files",
            FOUND.format(145) in out and FILES.format(TABLE_FILES) in out, repr(out))
    # The path can be changed and cleared between searches, also once tables are loaded.
    e.send("egtpath syzygy /nonexistent\n")
    R.check("egtpath after tables were found: the new directory counts", count_lines(e) == [FOUND.format(0)])
    e.send(f"egtpath syzygy /nonexistent:{TABLES}\n")
    R.check("a list of directories separated by ':'",
            count_lines(e) == [FOUND.format(145), FILES.format(TABLE_FILES)])
    e.send("egtpath syzygy\n")
    R.check("an empty path clears the tables", count_lines(e) == [FOUND.format(0)])
    e.send(f"option SyzygyPath={TABLES}\n")
    R.check("the SyzygyPath option sets them again", count_lines(e)[:1] == [FOUND.format(145)])
    R.check("quit", e.quit() == 0)
    e = Engine(ENGINE, counts=True, env=clean_env(RTBWDIR=TABLES, RTBZDIR=TABLES))
    R.check("tables named by RTBWDIR and RTBZDIR: 0, then 145",
            count_lines(e) == [FOUND.format(0), FOUND.format(145), FILES.format(TABLE_FILES)])
    e.send("egtpath syzygy /nonexistent\n")
    R.check("the GUI's path replaces the environment's", count_lines(e) == [FOUND.format(0)])
    e.quit()
    # Without KQPvKQ.rtbw the set is incomplete: no tables, no probes; the files are counted.
    with tempfile.TemporaryDirectory() as partial:
        for f in os.listdir(TABLES):
            if f != "KQPvKQ.rtbw":
                os.symlink(os.path.join(TABLES, f), os.path.join(partial, f))
        e = Engine(ENGINE, counts=True)
        e.send(f"egtpath syzygy {partial}\n")
        lines = count_lines(e)[-2:]
        R.check("a set without KQPvKQ counts 0, and says why",
                lines[0] == FOUND.format(0) and "KQPvKQ.rtbw" in lines[1], repr(lines))
        e.quit()
    # UCI: the count lines as information lines; the path changed and cleared.
    e = Engine(ENGINE, counts=True)
    e.send("uci\n")
    e.wait_for(r"^uciok$", 10.0)
    e.send(f"setoption name SyzygyPath value {TABLES}\nisready\n")
    out = e.wait_for(r"^readyok$", 20.0)
    R.check("UCI: SyzygyPath counts as an information line",
            f"info string {FOUND.format(145)}" in out, repr(out))
    e.send("setoption name SyzygyPath value <empty>\nisready\n")
    out = e.wait_for(r"^readyok$", 20.0)
    R.check("UCI: an empty SyzygyPath clears them", f"info string {FOUND.format(0)}" in out, repr(out))
    e.quit()


def tablebase_score(e, fen, name):
    """The last thinking line's score of a short search of fen."""
    e.send(f"new\nforce\nsetboard {fen}\nlevel 40 5 0\ntime 300\npost\ngo\n")
    got = e.wait_for(r"^move ", 60.0)
    scores = [int(l.split()[1]) for l in got if THINK.match(l)]
    R.check(f"{name}: a move", got[-1] is not None and MOVE.match(got[-1]), repr(got[-2:]))
    return scores[-1] if scores else None


def missing_table():
    # KRRvKB is registered (the set is complete) but its files are not there.
    fen = "8/8/8/2b5/8/2k5/8/RR2K3 w - - 0 1"
    reason = f"Could not open {TABLES}/KRRvKB.rtbw for reading."
    p = subprocess.run([TOOL, "probe", fen, TABLES], capture_output=True, text=True)
    R.check("probe of a missing table: no answer, exit 0",
            p.returncode == 0 and p.stdout.strip() == "wdl none", f"{p.returncode} {p.stdout!r}")
    R.check("probe of a missing table: the reason on standard error", reason in p.stderr,
            repr(p.stderr))
    e = Engine(ENGINE)
    e.send(f"egtpath syzygy {TABLES}\n")
    for i in range(3):
        tablebase_score(e, fen, f"a missing table, search {i + 1}")
    R.check("the engine searching into a missing table plays on", e.p.poll() is None, str(e.p.poll()))
    R.check("... and says why once, on standard error",
            sum(reason in l for l in e.stderr) == 1, repr(e.stderr[:4]))
    # Tables of fewer pieces still answer: KRvK with the root in the tables scores as a DTZ win.
    score = tablebase_score(e, "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "KRvK after the missing table")
    R.check("positions of the tables present are still probed", score is not None and
            8000 < score < 9800, str(score))
    R.check("quit", e.quit() == 0)
    # In UCI the GUI is told too, once, with an information line naming the file.
    e = Engine(ENGINE)
    e.send(f"uci\nsetoption name SyzygyPath value {TABLES}\nposition fen {fen}\ngo depth 8\n")
    got = e.wait_for(r"^bestmove ", 60.0)
    e.send(f"position fen {fen}\ngo depth 9\n")
    got += e.wait_for(r"^bestmove ", 60.0)
    R.check("UCI: a missing table is named once as an information line",
            sum(l == f"info string {reason}" for l in got if l) == 1, repr([l for l in got if l and "string" in l]))
    R.check("quit", e.quit() == 0)
    # Only the WDL file of a material: its DTZ distances are missing, the WDL values are used.
    with tempfile.TemporaryDirectory() as partial:
        for f in os.listdir(TABLES):
            if f != "KQvKR.rtbz":
                os.symlink(os.path.join(TABLES, f), os.path.join(partial, f))
        e = Engine(ENGINE)
        e.send(f"egtpath syzygy {partial}\n")
        for i in range(2):
            tablebase_score(e, "3K4/3r4/4k3/8/8/2Q5/8/8 w - - 0 1", f"KQvKR without its DTZ file {i + 1}")
        R.check("without a DTZ file the engine plays on", e.p.poll() is None)
        R.check("... and names the file once", sum("KQvKR.rtbz" in l for l in e.stderr) == 1,
                repr(e.stderr[:4]))
        R.check("quit", e.quit() == 0)


def tables_cut_short():
    # Another program cuts a table file short after the engine has mapped it (truncate -s 0 of a
    # file it has probed): reading the mapping then faulted and ended the engine. It drops the
    # table, says so once, and plays on with the others. Copies of KRvK's files, the rest linked.
    for ext in (".rtbw", ".rtbz"):
        with tempfile.TemporaryDirectory() as copy:
            for f in os.listdir(TABLES):
                if f.startswith("KRvK."):
                    shutil.copy(os.path.join(TABLES, f), os.path.join(copy, f))
                else:
                    os.symlink(os.path.join(TABLES, f), os.path.join(copy, f))
            e = Engine(ENGINE)
            e.send(f"uci\nsetoption name SyzygyPath value {copy}\n"
                   "position fen 8/8/8/4k3/8/8/8/R3K3 w - - 5 1\ngo depth 10\n")
            first = e.wait_for(r"^bestmove ", 60.0)[-1]
            os.truncate(os.path.join(copy, "KRvK" + ext), 0)
            e.send("position fen 8/8/8/3k4/8/8/8/R3K3 b - - 6 1\ngo depth 10\n")
            after = e.wait_for(r"^bestmove ", 60.0)
            e.send("position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo depth 10\n")
            other = e.wait_for(r"^bestmove ", 60.0)[-1]
            R.check(f"KRvK{ext} cut short while mapped: the engine answers and plays on",
                    first is not None and after[-1] is not None and other is not None,
                    f"{first!r} {after[-2:]!r} {other!r} exit {e.p.poll()}")
            said = f"Table file KRvK{ext} changed while in use"
            R.check(f"KRvK{ext} cut short: said once on standard error and to the GUI",
                    sum(said in l for l in e.stderr) == 1 and
                    any(l and l.startswith("info string " + said) for l in after), repr(e.stderr[:3]))
            R.check(f"KRvK{ext} cut short: quit", e.quit() == 0)


def probe_wdl(fen):
    out = subprocess.run([TOOL, "probe", fen, TABLES], capture_output=True, text=True).stdout.split()
    return int(out[1]) if len(out) >= 2 and out[1] != "none" else None


def self_play(name, fen, plies=200):
    """The engine plays both sides; every move must keep the tablebase value, and a won
    position must end in mate before fifty moves pass without a capture or pawn move."""
    sf = Stockfish()
    e = Engine(ENGINE)
    e.send(f"egtpath syzygy {TABLES}\nnew\nforce\nsetboard {fen}\nsd 12\nst 1\n")
    start = probe_wdl(fen)
    value, moves, halfmove, ok, result = start, [], 0, True, None
    for _ in range(plies):
        e.send("go\n")
        got = e.wait_for(r"^move |^tellusererror", 30.0)
        m = MOVE.match(got[-1] or "")
        if not m:
            result = "no move"
            break
        move = m.group(1)
        before_pieces = sf.fen(fen, moves).split()[0]
        moves.append(move)
        after = sf.fen(fen, moves)
        pieces_after = after.split()[0]
        zeroing = (sum(c.isalpha() for c in pieces_after) < sum(c.isalpha() for c in before_pieces) or
                   move[0:2] in pawn_squares(before_pieces))
        halfmove = 0 if zeroing else halfmove + 1
        if not sf.legal_moves(after.rsplit(" ", 2)[0] + " 0 1"):
            result = "mate or stalemate"
            break
        after_value = probe_wdl(after)
        if after_value is not None and value is not None and after_value != -value:
            ok = False
            print(f"  {name}: {move} changed the value {value} -> {-after_value} after {' '.join(moves)}")
        value = after_value
        if halfmove >= 100:
            result = "fifty moves"
            break
        e.send("force\n")
    e.send("force\n")
    e.quit()
    sf.close()
    print(f"  {name}: {result or 'still playing'} after {len(moves)} plies: {' '.join(moves)}")
    R.check(f"{name}: every move keeps the tablebase result", ok)
    if start == 2 or start == -2:
        R.check(f"{name}: won within the fifty-move rule", result == "mate or stalemate" and
                (len(moves) % 2 == 1) == (start == 2), f"{result} after {len(moves)} plies")
    else:
        R.check(f"{name}: the draw is kept", ok and result != "mate or stalemate" or result is None)


def pawn_squares(board_text):
    """Squares (as text) of the pawns in a FEN board field."""
    out = set()
    for r, row in enumerate(board_text.split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                if ch in "Pp":
                    out.add("abcdefgh"[f] + str(8 - r))
                f += 1
    return out


start_up_counts()
missing_table()
tables_cut_short()
# Won positions far from their zeroing move (55, 19 and 7 plies), and a drawn one.
self_play("KQvKR", "3K4/3r4/4k3/8/8/2Q5/8/8 w - - 0 1")
self_play("KRvKP", "8/8/8/8/1p6/1k6/8/3R2K1 w - - 0 1")
self_play("KPvKP", "8/2p2K2/8/8/8/8/P7/3k4 w - - 0 1")
self_play("KRvKP drawn", "8/8/8/8/8/2k5/1p6/4K2R w - - 0 1", 40)
R.finish()
