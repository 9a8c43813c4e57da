#!/usr/bin/env python3
"""The front ends at their edges, in both protocols: the end of input in every state, "exit"
during analysis, clocks a GUI sends when they are used up or missing, a new hash table just
before a timed move, searches too shallow to report by themselves, positions without a move,
promotion letters, "hint" and "usermove"; and what real GUIs found: a GUI of the old protocol that
sends no "new", analysis at a limited level, the lines a level shows, a search stopped at once,
egtpath types and trailing blanks, overlong lines, options sent during a search, a Chess960
position in normal chess, unknown commands and variants.

Times are generous: a loaded machine gives the same verdict. Each check names what it measured.

usage: edges_protocol.py <engine binary> [hash MB for the new-table checks=2048]
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from enginelib import MOVE, PONDER, THINK, Engine, Results, Stockfish, binary_arg

BINARY = binary_arg()
HASH_MB = int(sys.argv[2]) if len(sys.argv) > 2 else 2048
R = Results()
SF = Stockfish()
# The limits of the checks: what a quiet machine meets many times over.
EXIT_LIMIT = 5.0      # the end of input: the process is gone (a quiet machine: well under 1 s)
ANSWER_LIMIT = 5.0    # a search that must move at once
BEST = re.compile(r"^bestmove (\S+)")
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
# The shared tables (the check that uses them is skipped without them): QUELT_SHARED_DIR, else
# the folder beside the repository.
SYZYGY = os.path.join(os.environ.get("QUELT_SHARED_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared"), "syzygy")
INFO_PV = re.compile(r"^info depth \d+ seldepth \d+ multipv \d+ score (cp -?\d+|mate -?\d+).* pv \S+")


def uci():
    e = Engine(BINARY)
    e.send("uci\n")
    e.wait_for(r"^uciok$", 10.0)
    return e


def xboard(*commands):
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\n" + "".join(c + "\n" for c in commands))
    e.wait_for(r"^feature done=1$", 10.0)
    return e


def exit_time(e):
    """Closes the engine's input; seconds until the process is gone (None: still running)."""
    t0 = time.monotonic()
    e.p.stdin.close()
    try:
        e.p.wait(timeout=EXIT_LIMIT * 4)
    except Exception:
        e.p.kill()
        e.p.wait()
        return None
    return time.monotonic() - t0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / 100.0  # utime + stime in clock ticks


def end_of_input():
    # In every state the end of input stops what runs and ends the process.
    states = {
        "the engine's own move (st 99999999)": ["new", "st 99999999", "go"],
        "pondering": ["new", "hard", "level 0 10 0", "time 60000", "otim 60000", "go"],
        "analysis": ["new", "analyze"],
        "idle": ["new", "force"],
    }
    for name, commands in states.items():
        e = xboard(*commands)
        if name == "pondering":
            e.wait_for(r"^move ", 30.0)
        time.sleep(0.5)
        t = exit_time(e)
        R.check(f"xboard, end of input during {name}: the process ends",
                t is not None and t < EXIT_LIMIT, f"{t:.2f}s" if t is not None else "still running")
        if t is not None:
            print(f"  end of input during {name}: gone after {t * 1000:.0f} ms")
    for name, go in (("go infinite", "go infinite"), ("go ponder", "go ponder wtime 60000 btime 60000")):
        e = uci()
        e.send(f"position startpos\n{go}\n")
        time.sleep(0.5)
        t = exit_time(e)
        R.check(f"UCI, end of input during {name}: the process ends",
                t is not None and t < EXIT_LIMIT, f"{t}")


def wait_idle(pid, limit=60.0):
    """Until the process uses no processor for a while: `new` prepares the hash table in the
    background, which takes seconds in a sanitizer build on a busy machine."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        cpu0 = cpu_seconds(pid)
        time.sleep(0.3)
        if cpu_seconds(pid) - cpu0 < 0.03:
            return


def exit_ends_analysis():
    e = xboard("new", "post")
    wait_idle(e.p.pid)
    e.send("analyze\n")
    e.wait_for(r"^\d+ ", 10.0)
    time.sleep(1.0)
    e.send("exit\n")
    R.check("exit: ping answered", e.sync(1) is not None)
    cpu0 = cpu_seconds(e.p.pid)
    after = e.drain(1.0)
    cpu = cpu_seconds(e.p.pid) - cpu0
    R.check("exit: no thinking line after it", not any(THINK.match(l) for l in after), repr(after[:3]))
    R.check("exit: the search has stopped (no processor time after it)", cpu < 0.3, f"{cpu:.2f}s")
    R.check("exit: quit", e.quit() == 0)


def unusable_clocks():
    # A GUI that reports an overstepped clock sends a negative number; a clock may be missing.
    cases = [
        ("startpos", "go wtime -100 btime -100"),
        ("startpos", "go wtime -5000 btime 1000 winc 100 binc 100"),
        ("startpos", "go movetime -1"),
        ("startpos", "go movetime 0"),
        ("startpos moves e2e4", "go wtime 1000 winc 0"),  # Black to move, no btime
        ("startpos", "go winc 100"),
        ("startpos", "go depth -1"),
    ]
    e = uci()
    for position, go in cases:
        e.send(f"position {position}\n")
        t0 = time.monotonic()
        e.send(go + "\n")
        got = e.wait_for(r"^bestmove ", ANSWER_LIMIT)
        spent = time.monotonic() - t0
        ok = got[-1] is not None and BEST.match(got[-1]) and got[-1] != "bestmove 0000"
        R.check(f"UCI '{go}' ({position}): a move at once", ok, f"{spent:.2f}s {got[-2:]!r}")
        if not ok:
            e.send("stop\n")
            e.wait_for(r"^bestmove ", 5.0)
        elif go == "go depth -1":
            depths = [int(l.split()[2]) for l in got if INFO_PV.match(l)]
            R.check("UCI 'go depth -1': searched as depth 1", depths == [1], repr(depths))
    R.check("UCI unusable clocks: quit", e.quit() == 0)


def go_limits_taken_as():
    # A limit that cannot be met as it stands is taken at its nearest meaning, and the GUI is
    # told: below 1 a one-ply search (the least search that gives a searched move), beyond the
    # deepest iteration that one. Every go is answered without a stop.
    cases = [("go depth 0", "depth 0 taken as depth 1", 1), ("go nodes 0", "nodes 0 taken as depth 1", 1),
             ("go mate 0", "mate 0 taken as depth 1", 1), ("go depth -1", "depth -1 taken as depth 1", 1),
             ("go nodes -5 depth 6", "nodes -5 taken as depth 1", 1),
             ("go depth 99", "depth 99 taken as depth 43", None), ("go mate 99", "mate 99 taken as mate 43", None),
             ("go depth 2", None, 2)]
    e = uci()
    for go, said, depth in cases:
        e.send(f"position startpos moves e2e4\n{go}\n")
        got = e.wait_for(r"^bestmove ", ANSWER_LIMIT)
        if depth is None:  # a deep search: stopped once its word is checked
            e.send("stop\n")
            got += e.wait_for(r"^bestmove ", 10.0)
        strings = [l for l in got if (l or "").startswith("info string")]
        depths = [int(l.split()[2]) for l in got if INFO_PV.match(l or "")]
        R.check(f"UCI '{go}': {said or 'nothing'} said, and a move", got[-1] is not None and
                BEST.match(got[-1]) and strings == ([f"info string go: {said}"] if said else []) and
                (depth is None or max(depths, default=0) == depth), repr(strings + got[-1:]))
    e.quit()


def new_table_then_timed_move():
    # A move's time counts from its command: a new table (even a large one) is prepared while
    # the engine plays, not before.
    e = uci()
    e.send(f"setoption name Hash value {HASH_MB}\nucinewgame\nposition startpos moves e2e4\n")
    t0 = time.monotonic()
    e.send("go wtime 1000 btime 1000\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    spent = time.monotonic() - t0
    R.check(f"UCI: Hash {HASH_MB} and a new game, then a 1 s clock: the move within it",
            got[-1] is not None and spent < 1.0, f"{spent:.3f}s")
    print(f"  after Hash {HASH_MB}: bestmove {spent * 1000:.0f} ms after go wtime 1000")
    e.send("setoption name Clear Hash\nposition startpos moves e2e4 e7e5\n")
    t0 = time.monotonic()
    e.send("go wtime 1000 btime 1000\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    spent = time.monotonic() - t0
    R.check("UCI: Clear Hash, then a 1 s clock: the move within it", got[-1] is not None and spent < 1.0,
            f"{spent:.3f}s")
    t0 = time.monotonic()
    e.send("isready\n")
    got = e.wait_for(r"^readyok$", 60.0)
    R.check("UCI: readyok once the table is ready", got[-1] == "readyok")
    R.check("UCI new table: quit", e.quit() == 0)
    # xboard: the first moves of a session, right after start-up and a resize.
    e = xboard(f"memory {HASH_MB}", "new", "level 0 0:01 0", "time 100", "otim 100")
    t0 = time.monotonic()
    e.send("e2e4\n")
    got = e.wait_for(r"^move ", 30.0)
    spent = time.monotonic() - t0
    R.check(f"xboard: memory {HASH_MB}, new, then a 1 s clock: the move within it",
            got[-1] is not None and spent < 1.0, f"{spent:.3f}s")
    R.check("xboard new table: quit", e.quit() == 0)


def every_search_reports():
    # GUIs that limit the depth show the score of the line the engine sends.
    e = uci()
    for go in ("go depth 1", "go depth 2", "go wtime 200 btime 200"):
        e.send(f"position startpos moves e2e4\n{go}\n")
        got = e.wait_for(r"^bestmove ", 10.0)
        R.check(f"UCI '{go}': a line with a score and a pv before bestmove",
                any(INFO_PV.match(l or "") for l in got[:-1]), repr(got[-3:]))
    for name, fen, line in (("mated", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"),
                            ("stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0")):
        e.send(f"position fen {fen}\ngo depth 5\n")
        got = e.wait_for(r"^bestmove ", 10.0)
        R.check(f"UCI: a {name} root sends '{line}', then bestmove 0000",
                got[-2:] == [line, "bestmove 0000"], repr(got[-2:]))
    # A single legal reply is played at once, with its line.
    e.send("position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1\ngo wtime 60000 btime 60000\n")
    got = e.wait_for(r"^bestmove ", 10.0)
    R.check("UCI: a single legal reply, with its line", (got[-1] or "").startswith("bestmove h1g2") and
            any(INFO_PV.match(l or "") for l in got[:-1]), repr(got[-2:]))
    R.check("UCI shallow searches: quit", e.quit() == 0)
    e = xboard("new", "force", "post", "sd 1", "e2e4")
    e.send("go\n")
    got = e.wait_for(r"^move ", 10.0)
    R.check("xboard 'sd 1': a thinking line before the move", any(THINK.match(l or "") for l in got[:-1]),
            repr(got))
    R.check("xboard shallow search: quit", e.quit() == 0)


def promotion_letters():
    e = xboard("new", "force", "setboard 8/P6k/8/8/8/8/8/K7 w - - 0 1")
    e.send("a7a8k\na7a8x\n")
    out = e.sync()
    R.check("xboard: a letter that names no piece is an illegal move",
            out == ["Illegal move: a7a8k", "Illegal move: a7a8x"], repr(out))
    e.send("a7a8n\nh7g7\na8b6\n")
    out = e.sync(2)
    R.check("xboard: a knight's letter promotes to a knight", out == [], repr(out))
    e.quit()
    e = uci()
    e.send("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8k\nisready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("UCI: a7a8k refused", any("a7a8k" in l and l.startswith("info string") for l in got[:-1]),
            repr(got))
    e.quit()


def promotion_from_the_table():
    # A deep search leaves the root's promotion in the table; the next search of the position
    # starts from that entry: its move still carries the promotion letter (it once did not, and
    # polyglot resigned for an illegal move).
    fen = "8/3P4/2K4p/p5p1/5kP1/7P/8/1q6 w - - 0 64"
    e = uci()
    e.send(f"position fen {fen}\ngo depth 14\n")
    e.wait_for(r"^bestmove ", 60.0)
    e.send(f"position fen {fen}\ngo wtime 2000 btime 3000\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    R.check("UCI: a promotion from the table's entry keeps its letter", (got[-1] or "").startswith(
        "bestmove d7d8q"), repr(got[-2:]))
    e.quit()
    e = xboard("new", "force", f"setboard {fen}", "sd 14", "post")
    e.send("go\n")
    e.wait_for(r"^move ", 60.0)
    e.send(f"force\nsetboard {fen}\nsd 99\nlevel 0 0:02 0\ntime 200\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("xboard: a promotion from the table's entry keeps its letter", got[-1] == "move d7d8q",
            repr(got[-2:]))
    e.quit()


def strength_options():
    # Declared in both protocols, accepted, and bad values answered.
    e = uci()
    good = ["setoption name Skill Level value 5", "setoption name UCI_LimitStrength value true",
            "setoption name UCI_Elo value 700", "setoption name UCI_Elo value 2150",
            "setoption name Skill Level value 20", "setoption name UCI_LimitStrength value false"]
    e.send("".join(g + "\n" for g in good) + "isready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("UCI: strength settings accepted silently", got[:-1] == [], repr(got))
    bad = {"setoption name Skill Level value 21": "info string Skill Level 21 is out of range; 0 to 20",
           "setoption name Skill Level value x": "info string Skill Level needs a number from 0 to 20",
           "setoption name UCI_Elo value 100": "info string UCI_Elo 100 is out of range; 700 to 2150",
           "setoption name UCI_LimitStrength value maybe": "info string UCI_LimitStrength needs true or false"}
    for command, answer in bad.items():
        e.send(command + "\nisready\n")
        got = e.wait_for(r"^readyok$", 10.0)
        R.check(f"UCI: '{command}' answered", got[:-1] == [answer], repr(got))
    # The lowest level answers at once, whatever its clock.
    e.send("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 700\n"
           "position startpos moves e2e4\n")
    t0 = time.monotonic()
    e.send("go wtime 600000 btime 600000\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    spent = time.monotonic() - t0
    R.check("UCI: the lowest level replies within a second on a 10-minute clock",
            got[-1] is not None and spent < 1.0 + ANSWER_LIMIT / 5, f"{spent:.2f}s")
    e.quit()
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\n")
    got = e.wait_for(r"^feature done=1$", 10.0)
    for feature in ('feature option="Skill Level -spin 20 0 20"', 'feature option="UCI_LimitStrength -check 0"',
                    'feature option="UCI_Elo -spin 1500 700 2150"'):
        R.check(f"xboard: {feature}", feature in got, repr(got[-6:]))
    e.send("option Skill Level=3\noption UCI_LimitStrength=1\noption UCI_Elo=1200\n"
           "option UCI_LimitStrength=0\n")
    R.check("xboard: strength options accepted silently", e.sync(1) == [])
    e.send("option Skill Level=99\noption UCI_Elo=abc\noption UCI_LimitStrength=2\noption Frobnicate=1\n")
    R.check("xboard: bad option values answered", e.sync(2) == [
        "Error (bad value): option Skill Level=99", "Error (bad value): option UCI_Elo=abc",
        "Error (bad value): option UCI_LimitStrength=2", "Error (unknown option): option Frobnicate"])
    e.quit()


def hint_and_usermove():
    e = xboard("new", "force", "usermove e2e4")
    e.send("go\n")
    got = e.wait_for(r"^move ", 30.0)
    m = MOVE.match(got[-1] or "")
    R.check("usermove: the move is played (the engine answers as Black)", m is not None and
            (not SF.available or m.group(1) in SF.legal_moves(
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ["e2e4"])), repr(got[-2:]))
    e.send("hint\n")
    out = e.sync()
    hint = [l for l in out or [] if l.startswith("Hint: ")]
    legal = hint and (not SF.available or hint[0][6:] in SF.legal_moves(
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ["e2e4", m.group(1)]))
    R.check("hint: the expected reply, legal", legal, repr(out))
    e.send("e7e5\nhint\n")  # an illegal move for White here: the position stays
    out = e.sync(2)
    R.check("hint: still answered for the same position", any(l.startswith("Hint: ") for l in out or []),
            repr(out))
    e.quit()


def old_protocol_start():
    # A GUI of the old protocol (knights) sends "xboard" and the user's move, nothing else: the
    # engine starts as after "new" and answers as Black.
    e = Engine(BINARY)
    e.send("xboard\ne2e4\n")
    got = e.wait_for(r"^move ", 30.0)
    m = MOVE.match(got[-1] or "")
    R.check("xboard then a move, without new: the engine answers as Black", m is not None and
            (not SF.available or m.group(1) in SF.legal_moves(START, ["e2e4"])), repr(got[-2:]))
    e.quit()


def analysis_at_full_strength():
    # A level weakens the moves the engine plays, not an analysis.
    e = uci()
    e.send("setoption name Skill Level value 0\nposition startpos moves e2e4\ngo infinite\n")
    lines = e.drain(2.0)
    e.send("stop\n")
    e.wait_for(r"^bestmove ", 10.0)
    depths = [int(l.split()[2]) for l in lines if INFO_PV.match(l)]
    R.check("UCI Skill Level 0, go infinite: the analysis deepens", max(depths, default=0) >= 5,
            repr(depths[-3:]))
    e.quit()
    e = xboard("option Skill Level=0", "new", "force", "post", "e2e4", "analyze")
    lines = e.drain(2.0)
    e.send("exit\n")
    depths = [int(THINK.match(l).group(1)) for l in lines if THINK.match(l)]
    R.check("xboard Skill Level 0, analyze: the analysis deepens", max(depths, default=0) >= 5,
            repr(depths[-3:]))
    e.quit()


def level_line_shown_once():
    # A limited level chooses among its lines; the GUI's lines at the end show each line once,
    # the chosen one first, and bestmove plays it.
    e = uci()
    e.send("setoption name Skill Level value 2\nsetoption name MultiPV value 3\n")
    faults = []
    for ply in range(8):
        moves = ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6"][:ply]
        e.send(f"position startpos moves {' '.join(moves)}\ngo depth 6\n")
        got = e.wait_for(r"^bestmove ", 30.0)
        shown = {}
        for l in got[:-1]:
            m = re.match(r"^info .*\bmultipv (\d+) .* pv (\S+)", l or "")
            if m:
                shown[int(m.group(1))] = m.group(2)
        firsts = list(shown.values())
        best = (got[-1] or "").split()[1:2]
        if len(set(firsts)) != len(firsts) or shown.get(1) != (best[0] if best else None):
            faults.append((moves, shown, got[-1]))
    R.check("UCI Skill Level 2, MultiPV 3: each line shown once, the played one first", not faults,
            repr(faults[:2]))
    e.quit()


def stopped_before_the_first_iteration():
    # A search stopped before it has searched reports its own depth and nodes, not the last
    # search's depth.
    e = uci()
    e.send("position startpos\ngo depth 11\n")
    e.wait_for(r"^bestmove ", 60.0)
    faults = []
    for _ in range(20):
        e.send("position fen 1R6/2p5/k2p4/p1rP4/1p2K3/8/8/8 w - - 6 76\ngo infinite\nstop\n")
        got = e.wait_for(r"^bestmove ", 10.0)
        for l in got[:-1]:
            m = re.match(r"^info depth (\d+) .*\bnodes (\d+)\b", l or "")
            if m and m.group(2) == "0" and m.group(1) != "0":
                faults.append(l)
    R.check("UCI: a search stopped at once reports its own depth, not the last search's",
            not faults, repr(faults[:2]))
    e.quit()


def paths_and_values():
    # egtpath names a kind of tables: only syzygy is ours. Values lose their trailing blanks.
    e = xboard()
    if os.path.isdir(SYZYGY):
        e.send(f"egtpath syzygy {SYZYGY}\n")
        e.sync(1)
    else:
        R.skip("egtpath gaviota with Syzygy tables loaded", f"no tables in {SYZYGY}")
    e.send("egtpath gaviota /tmp\n")
    out = e.sync(1)
    R.check("xboard: egtpath gaviota leaves the Syzygy tables alone (they stay loaded)",
            out == [], repr(out))
    e.send("option Skill Level=5 \noption MultiPV=2  \n")
    out = e.sync(2)
    R.check("xboard: an option value with trailing blanks is accepted", out == [], repr(out))
    e.quit()
    # A UCI value is the text after "value" as it came, less its trailing blanks: a folder
    # whose name holds two blanks in a row is the folder meant.
    if not os.path.isdir(SYZYGY):
        print("  (no shared tables: the UCI path check is skipped)")
        return
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "my  tables")
        os.mkdir(folder)
        for f in os.listdir(SYZYGY):
            os.symlink(os.path.join(SYZYGY, f), os.path.join(folder, f))
        e = uci()
        # An engine that cannot read this machine's folders (the browser's build) finds none.
        e.send(f"setoption name SyzygyPath value {SYZYGY}\nisready\n")
        got = e.wait_for(r"^readyok$", 30.0)
        if "info string Found 0 syzygy tablebases." in got:
            print("  (the engine reads no folder of this machine: the UCI path check is skipped)")
            e.quit()
            return
        for value, found in ((folder, True), (folder + "  ", True), (folder.replace("  ", " "), False)):
            e.send(f"setoption name SyzygyPath value {value}\nisready\n")
            got = e.wait_for(r"^readyok$", 30.0)
            counts = [l for l in got if re.match(r"^info string Found \d+ syzygy", l or "")]
            R.check(f"UCI SyzygyPath value {value!r}: the tables {'found' if found else 'not found'}",
                    bool(counts) and (counts[-1] != "info string Found 0 syzygy tablebases.") == found,
                    repr(counts))
        e.quit()


def long_lines():
    # A line beyond the input's limit is dropped, said, and answered where an answer is owed.
    e = uci()
    e.send("isready " + " " * 20000 + "\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("UCI: an overlong isready is said and answered", got[-1] == "readyok" and
            any(l.startswith("info string line too long") for l in got[:-1]), repr(got[-2:]))
    e.send("position startpos moves e2e4\n")
    e.send("position startpos moves " + "g1f3 g8f6 f3g1 f6g8 " * 60000 + "\n")
    e.send("isready\n")
    got = e.wait_for(r"^readyok$", 10.0)
    R.check("UCI: a 1 MB position line is said", any(l.startswith("info string line too long")
                                                     for l in got[:-1]), repr(got[-2:]))
    # The GUI believes in the refused position, the engine still has the one before (Black to
    # move): a search of it could answer for the wrong side. go is answered, as a GUI waits for
    # bestmove after every go, but with the null move and the reason; the next good position
    # is searched again.
    e.send("go depth 1\n")
    got = e.wait_for(r"^bestmove ", 10.0)
    R.check("UCI: ... and a go after it answers bestmove 0000 with the reason, no search",
            got[-2:] == ["info string go: no position to search (the last position command was "
                         "refused)", "bestmove 0000"], repr(got[-2:]))
    e.send("position startpos moves e2e4 e7e5\ngo depth 1\n")
    got = e.wait_for(r"^bestmove ", 10.0)
    best = BEST.match(got[-1] or "")
    R.check("UCI: ... until a good position comes", best is not None and best.group(1) != "0000" and
            (not SF.available or best.group(1) in SF.legal_moves(START, ["e2e4", "e7e5"])),
            repr(got[-1:]))
    # The limit is the longest line read: a line of exactly that many bytes is a command, one
    # byte more is refused.
    limit = 16383
    for extra, refused in ((0, False), (1, True)):
        e.send("isready" + " " * (limit - len("isready") + extra) + "\n")
        got = e.wait_for(r"^readyok$", 10.0)
        said = any(l.startswith("info string line too long") for l in got[:-1])
        R.check(f"UCI: a line of {limit + extra} bytes is {'refused' if refused else 'read'}",
                got[-1] == "readyok" and said == refused, repr(got[-2:]))
    e.quit()
    e = xboard()
    e.send("ping 7 " + "x" * 20000 + "\n")
    got = e.wait_for(r"^pong 7$", 10.0)
    R.check("xboard: an overlong ping is said and answered", got[-1] == "pong 7" and
            any(l.startswith("Error (line too long): ping 7") for l in got[:-1]), repr(got[-2:]))
    for extra, refused in ((0, False), (1, True)):
        e.send("ping 8" + " " * (limit - len("ping 8") + extra) + "\n")
        got = e.wait_for(r"^pong 8$", 10.0)
        said = any(l.startswith("Error (line too long)") for l in got[:-1])
        R.check(f"xboard: a line of {limit + extra} bytes is {'refused' if refused else 'read'}",
                got[-1] == "pong 8" and said == refused, repr(got[-2:]))
    # An overlong setboard leaves a position the GUI no longer shows: no move for it.
    e.send("new\nforce\ne2e4\nsetboard " + "8/" * 9000 + "\ngo\n")
    out = e.sync(9, timeout=10.0)
    R.check("xboard: after an overlong setboard, go plays no move",
            out is not None and not any(MOVE.match(l) for l in out), repr(out))
    e.quit()


def options_wait_for_the_search():
    # Threads, Hash and SyzygyPath during go infinite / go ponder: the search goes on until stop
    # or ponderhit, and the change follows.
    for go, end in (("go infinite", "stop"), ("go ponder wtime 60000 btime 60000", "ponderhit")):
        e = uci()
        e.send(f"position startpos\n{go}\n")
        time.sleep(0.3)
        e.send("setoption name Threads value 2\nsetoption name Hash value 32\n"
               "setoption name SyzygyPath value /nonexistent\nisready\n")
        got = e.wait_for(r"^readyok$", 10.0)
        early = [l for l in got if l and l.startswith("bestmove")]
        later = e.drain(1.0)
        early += [l for l in later if l.startswith("bestmove")]
        R.check(f"UCI: setoption during '{go}' leaves the search running", got[-1] == "readyok" and
                not early, repr(early))
        if end == "stop":
            # A GUI need not wait for bestmove: an isready right after stop finds the settings.
            e.send("stop\nisready\n")
            got = e.wait_for(r"^readyok$", 30.0)
            R.check("UCI: ... until 'stop'", any(BEST.match(l or "") for l in got), repr(got))
        else:
            e.send(end + "\n")
            got = e.wait_for(r"^bestmove ", 30.0)
            R.check(f"UCI: ... until '{end}'", BEST.match(got[-1] or "") is not None,
                    repr(got[-1:]))
            e.send("isready\n")
            got = e.wait_for(r"^readyok$", 10.0)
        R.check(f"UCI: ... and then the settings apply (the tablebase path is read)",
                any("syzygy" in (l or "") for l in got), repr(got))
        e.quit()


def is_castling_960(fen, move):
    """Whether a move in king-takes-own-rook text is castling: a king onto its own rook."""
    rows = fen.split()[0].split("/")
    board = {}
    for r, row in enumerate(rows):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[f"{'abcdefgh'[f]}{8 - r}"] = ch
                f += 1
    a, b = board.get(move[:2], ""), board.get(move[2:4], "")
    return a in "Kk" and a != "" and b == ("R" if a == "K" else "r")


def chess960_without_the_variant():
    # A Chess960 position set up in normal chess (xboard falls back to it when the opponent lacks
    # fischerandom): castling is written O-O / O-O-O, never as a king move xboard reads as
    # something else (g8g8 when the king stays).
    fen = "1qr3kr/pp2pppp/1bb5/8/4Nn2/2BP4/PPP2PPP/1QR2BKR b HChc - 2 12"
    e = xboard("new", "force", "post", f"setboard {fen}", "time 400", "otim 400")
    e.send("go\n")
    got = e.wait_for(r"^move ", 30.0)
    move = (got[-1] or "move none").split()[1]
    sf = Stockfish(chess960=True)
    legal = sf.legal_moves(fen) if sf.available else None
    ok = move in ("O-O", "O-O-O") or (legal is None and move != "g8g8") or (
        legal is not None and move in legal and not is_castling_960(fen, move))
    R.check("xboard normal chess, Chess960 position: the move is O-O/O-O-O or a plain legal move",
            ok, f"{move} {sorted(legal or [])[:8]}")
    lines = [l for l in got if THINK.match(l or "")]
    R.check("xboard normal chess, Chess960 position: no king move to its own square in the lines",
            not any(re.search(r"\b([a-h][1-8])\1\b", l) for l in lines), repr(lines[-1:]))
    sf.close()
    e.quit()


def thinking_only_after_post():
    # Thinking lines are off until "post" and off again after "nopost": a GUI that never sends
    # post (knights) reads every line it gets as a move or a command. Searches to depth 4, each
    # answered; then the lines counted.
    cases = [("no post", [], False), ("post", ["post"], True), ("post, then nopost", ["post", "nopost"], False),
             ("nopost, then post", ["nopost", "post"], True)]
    for name, switches, shown in cases:
        e = xboard("new", "force", *switches, "sd 4")
        e.send("go\n")
        got = e.wait_for(r"^move ", 30.0)
        lines = [l for l in got[:-1] if THINK.match(l or "")]
        R.check(f"xboard {name}: {'thinking lines' if shown else 'no thinking line'} before the move",
                got[-1] is not None and bool(lines) == shown and
                (shown or all(l is None or not re.match(r"^-?\d", l) for l in got)), repr(got[-3:]))
        e.send("force\nanalyze\n")
        time.sleep(1.0)
        e.send("exit\n")
        out = e.sync(5) or []
        R.check(f"xboard {name}: {'thinking lines' if shown else 'no thinking line'} in analysis",
                any(THINK.match(l) for l in out) == shown, repr(out[:2]))
        e.quit()


def xboard_bad_arguments():
    # A command whose argument is missing or is not what it takes changes nothing and is
    # answered as the protocol has it, "Error (TYPE): COMMAND", with the command as sent (never
    # with its argument taken for a command); ping echoes its number as given.
    cases = [(c, f"Error (bad argument): {c}") for c in (
        "cores -1", "cores abc", "memory 0", "memory -1", "memory abc", "level abc", "level -1 5 0",
        "level 40 5", "level 40 x 0", "level 40 5 0x", "usermove", "egtpath", "time abc",
        "otim abc", "st abc", "sd abc", "sd -1", "ping", "ping abc")]
    cases += [("ping -5", "pong -5"), ("ping 0", "pong 0"), ("ping 12345678", "pong 12345678")]
    # What a GUI sends in earnest is taken silently.
    cases += [(c, None) for c in ("cores 2", "memory 16", "level 40 5 0", "level 0 0:20 0.5",
                                  "time -5", "otim 100", "st 5", "sd 3")]
    e = xboard()
    for command, answer in cases:
        e.send(command + "\n")
        out = e.sync(99)
        R.check(f"xboard '{command}': answered {answer!r}",
                out == ([answer] if answer else []), repr(out))
    # A refused depth limit leaves the last good one.
    e.send("new\nforce\nsd 3\nsd -1\nsd abc\npost\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    depths = [int(THINK.match(l).group(1)) for l in got if THINK.match(l or "")]
    R.check("xboard: after a refused sd the last good depth limit stays (3)", got[-1] is not None
            and max(depths, default=0) == 3, repr(depths))
    e.quit()


def raw_bytes_echoed():
    # Refused input is named in the answer; bytes that are not UTF-8 text (and control
    # characters) are written as \xHH, so that the engine's output is always UTF-8 text a GUI
    # can read. Well-formed characters stay as they are.
    cases = [(b"\xff\xfe", "\\xff\\xfe"), (b"foo\x01\x1bbar", "foo\\x01\\x1bbar"),
             (b"\xe2\x82", "\\xe2\\x82"), (b"\xc0\xaf", "\\xc0\\xaf"),  # cut short; overlong
             (b"\xed\xa0\x80", "\\xed\\xa0\\x80"),  # a surrogate
             ("J\u00fcrgen\u8c61\U0001f600".encode(), "J\u00fcrgen\u8c61\U0001f600")]
    for protocol, head, answer in (("UCI", b"uci\n", "info string unknown command: {}"),
                                   ("xboard", b"xboard\n", "Error (unknown command): {}")):
        for raw, shown in cases:
            p = subprocess.run([BINARY], input=head + raw + b"\nquit\n", capture_output=True, timeout=30)
            try:
                lines = p.stdout.decode("utf-8").splitlines()
            except UnicodeDecodeError as error:
                lines = [f"not UTF-8: {error}"]
            R.check(f"{protocol}: {raw!r} named as {shown!r}", answer.format(shown) in lines,
                    repr(lines[-2:]))
    # A move and a FEN are named the same way.
    p = subprocess.run([BINARY], input=b"xboard\nusermove e2\xff4\nsetboard 8/8/\xfe w\nquit\n",
                       capture_output=True, timeout=30)
    lines = p.stdout.decode("utf-8", "replace").splitlines()
    R.check("xboard: a move and a FEN with raw bytes, named in \\xHH",
            "Illegal move: e2\\xff4" in lines and "tellusererror Illegal position: 8/8/\\xfe w" in lines,
            repr(lines[-3:]))


def unknown_commands_and_variants():
    e = xboard()
    e.send("frobnicate 3\naccepted done\nrandom\ncomputer\nrating 2000 1800\nics -\n")
    out = e.sync(1)
    R.check("xboard: an unknown command is answered, the protocol's quiet ones are not",
            out == ["Error (unknown command): frobnicate"], repr(out))
    e.send("variant fischerandom\nvariant crazyhouse\n")
    out = e.sync(2)
    R.check("xboard: a variant the engine does not play is refused",
            out == ["Error (unsupported variant): variant crazyhouse"], repr(out))
    # ... and the variant stays: castling in the Chess960 start position is written O-O.
    e.send("setboard bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB w KQkq - 0 1\nforce\nd2d4\n")
    out = e.sync(3)
    R.check("xboard: after the refused variant, fischerandom positions are still set up", out == [],
            repr(out))
    e.quit()


end_of_input()
exit_ends_analysis()
unusable_clocks()
go_limits_taken_as()
new_table_then_timed_move()
every_search_reports()
promotion_letters()
promotion_from_the_table()
strength_options()
hint_and_usermove()
old_protocol_start()
analysis_at_full_strength()
level_line_shown_once()
stopped_before_the_first_iteration()
paths_and_values()
long_lines()
options_wait_for_the_search()
chess960_without_the_variant()
thinking_only_after_post()
xboard_bad_arguments()
raw_bytes_echoed()
unknown_commands_and_variants()
R.finish()
