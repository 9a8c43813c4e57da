#!/usr/bin/env python3
"""Protocol tests of the parallel search: "cores" with several threads, every stop path, odd
"cores" arguments, resizes and thread changes during searches, many rapid start/stop cycles,
and go/stop cycles at 8 and 16 threads with every bestmove checked legal. Run on a sanitizer build, any sanitizer report on standard error fails the test.

usage: threads_protocol.py <engine binary> [cycles]
"""
import sys
import time

from enginelib import MOVE, PONDER, START_FEN, THINK, Engine, Results, Stockfish, binary_arg

BINARY = binary_arg()
CYCLES = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
R = Results()
SF = Stockfish()


def finish(e, name):
    code = e.quit()
    R.check(f"{name}: exit 0", code == 0, f"exit {code}")
    reports = e.sanitizer_reports()
    R.check(f"{name}: no sanitizer report", not reports, "".join(e.stderr[-40:]))


def legal(fen, moves, move):
    return not SF.available or move in SF.legal_moves(fen, moves)


def play_with_cores(cores):
    name = f"cores {cores}"
    e = Engine(BINARY)
    e.send(f"xboard\nprotover 2\ncores {cores}\npost\nnew\nhard\nlevel 40 0:20 0\ntime 2000\notim 2000\n"
           "go\n")
    got = e.wait_for(r"^move ", 30.0)
    m = MOVE.match(got[-1] or "")
    R.check(f"{name}: own move (stopped by its clock)", m is not None and legal(START_FEN, [], m.group(1)),
            repr(got[-2:]))
    if not m:
        finish(e, name)
        return
    moves = [m.group(1)]
    # Pondering, then the opponent's move stops it and is answered.
    got = e.wait_for(PONDER.pattern, 10.0)
    R.check(f"{name}: ponders", got[-1] is not None, repr(got[-2:]))
    reply = sorted(SF.legal_moves(START_FEN, moves))[0] if SF.available else "e7e5"
    t0 = time.monotonic()
    e.send(f"time 1900\notim 1900\n{reply}\n")
    got = e.wait_for(r"^move ", 30.0)
    m = MOVE.match(got[-1] or "")
    R.check(f"{name}: ponder stopped, the move answered", m is not None and
            legal(START_FEN, moves + [reply], m.group(1)), repr(got[-2:]))
    # Analysis restarts on every move.
    e.send("force\nnew\nanalyze\n")
    got = e.wait_for(THINK.pattern, 10.0)
    R.check(f"{name}: analysis", got[-1] is not None)
    # The move stops the old analysis before the ping is answered: later lines are new.
    e.send("e2e4\nping 2\n")
    e.wait_for(r"^pong 2$", 10.0)
    got = e.wait_for(THINK.pattern, 10.0)
    line = THINK.match(got[-1] or "")
    R.check(f"{name}: analysis restarted after a move",
            line is not None and legal(START_FEN, ["e2e4"], line.group(5).split()[0]), repr(got[-2:]))
    # "new" and "force" end searches at once: no move, and the next command is answered.
    for cmd in ("new", "force"):
        e.send("exit\nnew\nlevel 40 60 0\ntime 360000\ngo\n")
        e.wait_for(r"^1[0-9] ", 60.0)
        t0 = time.monotonic()
        e.send(f"{cmd}\n")
        out = e.sync(3)
        R.check(f"{name}: {cmd} stops the search promptly", out is not None and
                time.monotonic() - t0 < 2.0 and not any(l.startswith("move") for l in out),
                f"{time.monotonic() - t0:.2f}s")
    # "quit" during a search with slaves at work.
    e.send("new\nlevel 40 60 0\ntime 360000\ngo\n")
    e.wait_for(r"^1[0-9] ", 60.0)
    t0 = time.monotonic()
    finish(e, name)
    R.check(f"{name}: quit during a search is immediate", time.monotonic() - t0 < 2.0)


ROOT_LINE_POSITIONS = [
    START_FEN,
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
]


def root_lines_with_cores(cores, depth):
    """Helpers search root moves too. A line is printed only when the root's best improves, so
    within one depth a line never repeats the score of the line before it with another move,
    and the last line shows the move that is played."""
    name = f"root lines, cores {cores}"
    e = Engine(BINARY)
    e.send(f"xboard\nprotover 2\ncores {cores}\npost\n")
    for fen in ROOT_LINE_POSITIONS:
        e.send(f"new\nforce\nsetboard {fen}\nlevel 0 60 0\ntime 360000\nsd {depth}\ngo\n")
        got = e.wait_for(r"^move ", 120.0)
        m = MOVE.match(got[-1] or "")
        lines = [THINK.match(l) for l in got[:-1] if THINK.match(l)]
        if not R.check(f"{name}: a move and lines", m is not None and lines, repr(got[-3:])):
            continue
        last = lines[-1]
        R.check(f"{name}: the last line shows the move played",
                last.group(5).split()[0] == m.group(1), f"{last.group(0)!r} then {m.group(0)!r}")
        repeats = [(a.group(0), b.group(0)) for a, b in zip(lines, lines[1:])
                   if a.group(1) == b.group(1) and a.group(2) == b.group(2) and
                   a.group(5).split()[0] != b.group(5).split()[0]]
        R.check(f"{name}: no line repeats the best score with another move", not repeats,
                repr(repeats[:2]))
    finish(e, name)


def odd_cores_arguments():
    e = Engine(BINARY)
    e.send("cores 0\ncores x\ncores\ncores 99\ncores 64\ncores 63\ncores 3\ncores 1\ncores 2\n"
           "new\nlevel 40 0:10 0\ntime 1000\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("cores 0, x, 99, 64, 63: the engine keeps working", got[-1] is not None and
            MOVE.match(got[-1]), repr(got[-2:]))
    finish(e, "odd cores")


def changes_during_searches():
    # "cores" and "memory" while analysis or pondering runs: the search stops first (the slave
    # pool and the hash block, which holds the slider tables, are replaced only while no
    # search uses them).
    e = Engine(BINARY)
    e.send("cores 2\npost\nnew\nforce\nanalyze\n")
    e.wait_for(THINK.pattern, 10.0)
    for cmd in ("cores 4", "memory 16", "cores 1", "memory 64", "cores 2", "memory 32"):
        e.send(f"{cmd}\n")
        got = e.wait_for(THINK.pattern, 10.0)
        R.check(f"analysis goes on after {cmd}", got[-1] is not None, repr(got[-2:]))
    e.send("exit\nnew\nhard\nlevel 40 0:20 0\ntime 2000\ngo\n")
    e.wait_for(r"^move ", 30.0)
    e.wait_for(PONDER.pattern, 10.0)
    e.send("memory 16\ncores 3\n")
    out = e.sync()
    R.check("memory and cores while pondering", out is not None)
    finish(e, "changes during searches")


def rapid_cycles():
    # Each move and takeback in analysis stops the running search and starts a new one.
    e = Engine(BINARY)
    e.send("cores 2\nnew\nforce\nanalyze\n")
    t0 = time.monotonic()
    for i in range(CYCLES):
        e.send("e2e4\n" if i % 2 == 0 else "undo\n")
        if i % 100 == 99:
            R.check(f"cycles: responsive after {i + 1}", e.sync(i) is not None)
    e.send("exit\n")
    R.check(f"{CYCLES} start/stop cycles", e.sync(99999) is not None,
            f"{time.monotonic() - t0:.1f}s")
    finish(e, "rapid cycles")


def go_stop_cycles(threads, cycles):
    # Searches of many threads started and stopped at every moment of their first iterations,
    # where the split points of more than four threads come and go: every bestmove legal.
    e = Engine(BINARY)
    e.send(f"uci\nsetoption name Threads value {threads}\nisready\n")
    e.wait_for(r"^readyok$", 30.0)
    positions = [(START_FEN, []), (START_FEN, ["e2e4", "c7c5", "g1f3", "d7d6"]),
                 ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", []),
                 ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", [])]
    bad = []
    for i in range(cycles):
        fen, moves = positions[i % len(positions)]
        e.send(f"position fen {fen}" + (f" moves {' '.join(moves)}" if moves else "") + "\n")
        e.send("go infinite\n")
        if i % 3 == 1:
            time.sleep(0.02 * (i % 5))
        e.send("stop\n")
        got = e.wait_for(r"^bestmove ", 30.0)
        best = (got[-1] or "").split()
        if len(best) < 2 or not legal(fen, moves, best[1]):
            bad.append((fen, moves, got[-1]))
    R.check(f"{cycles} go/stop cycles with {threads} threads: every bestmove legal", not bad,
            repr(bad[:2]))
    finish(e, f"go/stop cycles, {threads} threads")


for cores in (2, 4, 8):
    play_with_cores(cores)
root_lines_with_cores(2, 12)
odd_cores_arguments()
changes_during_searches()
rapid_cycles()
for threads in (8, 16):
    go_stop_cycles(threads, min(300, CYCLES))
SF.close()
R.finish()
