#!/usr/bin/env python3
"""The clock in both protocols: a ponder hit spends no more than a move searched from scratch
(the time spent pondering counts toward it) and goes on with the same search; a short clock with
an increment is spent, not answered at depth 1; a fixed time per move is used to its end.

Every bound is generous: an engine that keeps its rules meets it by a wide margin, one that breaks
them misses it by seconds, and a loaded machine gives the same verdict.

usage: clock_protocol.py <engine binary>
"""
import re
import time

from enginelib import MOVE, PONDER, THINK, Engine, Results, binary_arg

BINARY = binary_arg()
R = Results()
BEST = re.compile(r"^bestmove (\S+)")
INFO_DEPTH = re.compile(r"^info depth (\d+) .*\btime (\d+)\b.* pv ")
# A move that must come at once: the engine has nothing left to think about.
AT_ONCE = 1.0
OPENING = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6"


def uci():
    e = Engine(BINARY)
    e.send("uci\nisready\n")
    e.wait_for(r"^readyok$", 30.0)
    return e


def xboard(*commands):
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\n" + "".join(c + "\n" for c in commands))
    e.wait_for(r"^feature done=1$", 10.0)
    return e


def timed(e, command, pattern, limit):
    """Sends command; (seconds until the line matching pattern, lines before it, that line)."""
    t0 = time.monotonic()
    e.send(command + "\n")
    got = e.wait_for(pattern, limit)
    return time.monotonic() - t0, got[:-1], got[-1]


def uci_ponder_hits():
    # 20 s for 20 moves: t_max is about 3.5 s. Pondered for 5 s, the move's budget is spent:
    # the hit plays at once (a search that counted its budget from the hit ran on for seconds).
    e = uci()
    e.send(OPENING + "\ngo ponder wtime 20000 btime 20000 movestogo 20\n")
    e.drain(5.0)
    spent, lines, best = timed(e, "ponderhit", r"^bestmove ", 30.0)
    R.check("UCI: a hit after pondering beyond the budget plays at once", best is not None and
            spent < AT_ONCE, f"{spent:.2f}s")
    times = [int(m.group(2)) for m in map(INFO_DEPTH.match, lines) if m]
    R.check("UCI: lines after the hit go on counting from the ponder start",
            all(t >= 4000 for t in times), repr(times[:3]))
    print(f"  UCI hit after 5 s of pondering: bestmove {spent * 1000:.0f} ms after ponderhit")
    # A hit soon after the ponder search began: the move gets about its budget, no more than its
    # t_max, and not nothing.
    e.send("ucinewgame\n" + OPENING + "\ngo ponder wtime 20000 btime 20000 movestogo 20\n")
    e.drain(0.2)
    spent, lines, best = timed(e, "ponderhit", r"^bestmove ", 30.0)
    R.check("UCI: a hit after 0.2 s of pondering thinks within its budget",
            best is not None and 0.05 < spent < 3.5 + 2.0, f"{spent:.2f}s")
    print(f"  UCI hit after 0.2 s of pondering: bestmove {spent * 1000:.0f} ms after ponderhit")
    R.check("UCI ponder hits: quit", e.quit() == 0)


def xboard_ponder_hit():
    # 40 moves in a minute: the move's t_max is about 5.3 s. The engine ponders on the reply
    # it expects; when that reply comes after 5 s, its search goes on as the engine's move
    # (no line starts again at 0 centiseconds and 1 node) and plays at once.
    e = xboard("new", "hard", "post", "level 40 1 0", "time 6000", "otim 6000")
    e.send("e2e4\n")
    e.wait_for(r"^move ", 30.0)
    e.send("hint\n")
    hint = e.wait_for(r"^Hint: ", 10.0)[-1]
    R.check("xboard: the engine names the reply it ponders on", hint is not None)
    if hint is None:
        e.quit()
        return
    reply = hint.split()[1]
    time.sleep(5.0)
    before = e.drain(0.0)
    R.check("xboard: pondering lines show the expected reply first",
            any(PONDER.match(l) and PONDER.match(l).group(5) == reply for l in before),
            repr(before[-2:]))
    spent, lines, move = timed(e, f"time 5950\notim 5500\n{reply}", r"^move ", 30.0)
    R.check("xboard: a hit after pondering beyond the budget plays at once",
            move is not None and spent < AT_ONCE, f"{spent:.2f}s")
    restarted = [l for l in lines if THINK.match(l) and THINK.match(l).group(3) == "0" and
                 THINK.match(l).group(4) == "1"]
    R.check("xboard: the search goes on through the hit (no line from 0 cs and 1 node)",
            not restarted, repr(restarted))
    print(f"  xboard hit after 5 s of pondering: move {spent * 1000:.0f} ms after the reply")
    # A reply that was not expected: a new search of its own.
    e.send("force\nnew\nhard\npost\nlevel 40 1 0\ntime 6000\notim 6000\ne2e4\n")
    e.wait_for(r"^move ", 30.0)
    e.send("hint\n")
    hint = (e.wait_for(r"^Hint: ", 10.0)[-1] or "Hint: none").split()[1]
    other = next(m for m in ("d2d4", "g1f3", "b1c3", "c2c4") if m != hint)
    time.sleep(0.5)
    spent, lines, move = timed(e, f"time 5950\notim 5900\n{other}", r"^move ", 30.0)
    R.check("xboard: an unexpected reply is searched anew within the clock",
            move is not None and spent < 5.3 + 2.0, f"{spent:.2f}s")
    R.check("xboard ponder hit: quit", e.quit() == 0)


def short_clocks_with_increments():
    # A short clock with a large increment is spent (a reserve bigger than the clock left a
    # depth-1 reply in a millisecond), and never beyond the clock.
    e = uci()
    for go, clock_ms in (("go wtime 1000 btime 1000 winc 1000 binc 1000", 1000),
                         ("go wtime 150 btime 150 winc 1000 binc 1000", 150),
                         ("go wtime 500 btime 500 winc 500 binc 500", 500)):
        e.send("ucinewgame\n" + OPENING + "\nisready\n")
        e.wait_for(r"^readyok$", 30.0)
        spent, lines, best = timed(e, go, r"^bestmove ", 10.0)
        found = [m for m in map(INFO_DEPTH.match, lines) if m]
        depth = max((int(m.group(1)) for m in found), default=0)
        used = max((int(m.group(2)) for m in found), default=0)
        R.check(f"UCI '{go}': a real search, not a depth-1 reply", best is not None and depth >= 4,
                f"depth {depth}")
        R.check(f"UCI '{go}': within the clock", used < clock_ms - 30 and spent < clock_ms / 1000 + 1.0,
                f"{used} ms searched, answered after {spent * 1000:.0f} ms")
        print(f"  UCI {go}: depth {depth}, {used} ms")
    R.check("UCI increments: quit", e.quit() == 0)
    # xboard: one second on the clock and ten a move.
    e = xboard("new", "post", "level 0 0:01 10", "time 100", "otim 100")
    spent, lines, move = timed(e, "e2e4", r"^move ", 10.0)
    depths = [int(THINK.match(l).group(1)) for l in lines if THINK.match(l)]
    R.check("xboard: 1 s and 10 s a move: a real search within the clock",
            move is not None and max(depths, default=0) >= 4 and spent < 2.0,
            f"depths {depths[-3:]}, {spent:.2f}s")
    R.check("xboard increments: quit", e.quit() == 0)
    # A fractional increment counts: 0.3 s on the clock and half a second a move.
    e = xboard("new", "post", "level 0 0:01 0.5", "time 30", "otim 100")
    spent, lines, move = timed(e, "e2e4", r"^move ", 10.0)
    depths = [int(THINK.match(l).group(1)) for l in lines if THINK.match(l)]
    R.check("xboard: 0.3 s and 0.5 s a move: a real search within the clock",
            move is not None and max(depths, default=0) >= 4 and spent < 1.5,
            f"depths {depths[-3:]}, {spent:.2f}s")
    R.check("xboard fractional increment: quit", e.quit() == 0)


def clock_edges():
    # A very short clock with an increment searches (depth 1 in 0.1 ms before); a fixed time at
    # or below the move overhead searches half of it; the last moves of a control leave time for
    # the others, the more so with a larger move overhead.
    fen = "position fen r2qk2r/1b1n1ppp/p1n1p3/2ppP3/1p1P1N1b/2PB1N2/PP3PP1/R1BQR1K1 w kq - 0 13"
    # Each search is checked by the time it took, not by the depth it reached: a busy machine
    # lowers the depth of a 10 ms search, but it can only lengthen the wait, and the faults these
    # rows pin answered at once (0-4 ms).
    for go, options, min_ms, max_ms in (
            ("go wtime 200 btime 200 winc 100 binc 100", (), 15, 170),
            ("go wtime 100 btime 100 winc 100 binc 100", (), 8, 70),
            ("go movetime 20", (), 8, 20),
            ("go wtime 2000 btime 2000 movestogo 2", (), 300, 1200),
            ("go wtime 2000 btime 2000 movestogo 2", ("Move Overhead value 200",), 200, 850)):
        e = uci()
        e.send("".join(f"setoption name {o}\n" for o in options) + fen + "\nisready\n")
        e.wait_for(r"^readyok$", 30.0)
        spent, lines, best = timed(e, go, r"^bestmove ", 30.0)
        found = [m for m in map(INFO_DEPTH.match, lines) if m]
        depth = max((int(m.group(1)) for m in found), default=0)
        used = max((int(m.group(2)) for m in found), default=0)
        what = f"UCI '{go}'" + (f" ({', '.join(options)})" if options else "")
        R.check(f"{what}: a searched move after {min_ms} ms or more", best is not None and
                depth >= 1 and spent * 1000 >= min_ms, f"depth {depth}, {spent * 1000:.0f} ms")
        R.check(f"{what}: searched at most {max_ms} ms", used <= max_ms, f"{used} ms")
        print(f"  {what}: depth {depth}, {used} ms searched, bestmove after {spent * 1000:.0f} ms")
        e.quit()


def fixed_times():
    # A fixed time per move is used to its end (less the overhead kept for the GUI).
    e = uci()
    e.send(OPENING + "\n")
    spent, _, best = timed(e, "go movetime 1000", r"^bestmove ", 10.0)
    R.check("UCI 'go movetime 1000': searches about 1 s", best is not None and 0.9 <= spent < 3.0,
            f"{spent:.2f}s")
    print(f"  UCI movetime 1000: bestmove after {spent * 1000:.0f} ms")
    R.check("UCI movetime: quit", e.quit() == 0)
    e = xboard("new", "post", "st 1")
    spent, _, move = timed(e, "e2e4", r"^move ", 10.0)
    R.check("xboard 'st 1': searches about 1 s", move is not None and 0.9 <= spent < 3.0,
            f"{spent:.2f}s")
    # st 0 (or less) clears the fixed time: the clock rules again (1 s left). (A level would
    # clear it too: it comes first.)
    e.send("new\nlevel 0 0:01 0\nst 30\nst 0\ntime 100\notim 100\n")
    spent, _, move = timed(e, "e2e4", r"^move ", 40.0)
    R.check("xboard 'st 0' after 'st 30': the clock's rules, not 30 s", move is not None and
            spent < 2.0, f"{spent:.2f}s")
    e.send("new\nlevel 0 0:01 0\nst 30\nst -1\ntime 100\notim 100\n")
    spent, _, move = timed(e, "e2e4", r"^move ", 40.0)
    R.check("xboard 'st -1' after 'st 30': the clock's rules, not 30 s", move is not None and
            spent < 2.0, f"{spent:.2f}s")
    R.check("xboard fixed times: quit", e.quit() == 0)


uci_ponder_hits()
xboard_ponder_hit()
short_clocks_with_increments()
clock_edges()
fixed_times()
R.finish()
