#!/usr/bin/env python3
"""Protocol tests of stopping and of odd input: a stop that reaches a ponder search while it
starts is never lost (run many times), huge clocks do not turn into instant moves, NUL bytes do
not hide commands, and a stop right behind go still gets a searched move.

usage: stop_protocol.py <engine binary> [rounds=100]
"""
import re
import statistics
import sys
import time

from enginelib import MOVE, Engine, Results, binary_arg

BINARY = binary_arg()
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 100
R = Results()
LOST_STOP_MS = 250


def lost_stop_rounds():
    # The engine moves and starts pondering while the opponent's reply is already on its way:
    # the reply must stop the ponder search at once (it was answered 500 ms late when the stop
    # landed before the ponder thread had re-armed its deadline).
    e = Engine(BINARY)
    times = []
    for r in range(ROUNDS):
        e.send("new\nlevel 0 0:10 0\nhard\nforce\nsetboard k7/8/8/8/8/P1P1P1P1/1q6/KR6 w - - 0 1\n"
               "time 1000\notim 1000\ngo\n")
        got = e.wait_for(r"^move ", 20.0)
        if got[-1] is None:
            R.check(f"round {r}: the first move", False, repr(got[-2:]))
            break
        time.sleep(0.05)
        t0 = time.monotonic()
        e.send("time 20\notim 1000\na8a7\n")
        t, line = e.wait_timed(r"^move ", 20.0)
        if line is None:
            R.check(f"round {r}: the answer", False)
            break
        times.append((t - t0) * 1000)
    if times:
        print(f"  answer times over {len(times)} rounds: median {statistics.median(times):.1f} ms, "
              f"max {max(times):.1f} ms")
    R.check(f"lost stop: {ROUNDS} rounds answered", len(times) == ROUNDS)
    # A lost stop leaves the ponder search running until the loop repeats its stop, 500 ms
    # later; a quiet machine answers within 10 ms, a loaded one (or a sanitizer build) within a
    # few tens.
    R.check(f"lost stop: every answer within {LOST_STOP_MS} ms", times and max(times) < LOST_STOP_MS,
            f"max {max(times) if times else 0:.1f} ms")
    R.check("lost stop: quit", e.quit() == 0)


def huge_clock():
    # A clock of 2^31 centiseconds or more saturates at a value the time rules can hold: the
    # engine thinks instead of moving at once, and "?" still gets its move.
    for clock in ("99999999999", "2147483648", "4294967295"):
        e = Engine(BINARY)
        e.send(f"new\nlevel 0 0:10 0\ntime {clock}\notim {clock}\n")
        e.sync()
        e.send("go\n")
        early = e.wait_for(r"^move ", 1.0)
        R.check(f"time {clock}: no instant move", early[-1] is None, repr(early[-2:]))
        e.send("?\n")
        got = e.wait_for(r"^move ", 10.0)
        R.check(f"time {clock}: '?' answers", got[-1] is not None and MOVE.match(got[-1]))
        R.check(f"time {clock}: quit", e.quit() == 0)
    e = Engine(BINARY)
    e.send("new\nlevel 99999999999 99999999999:99 99999999999\ntime 500\notim 500\ngo\n")
    got = e.wait_for(r"^move ", 20.0)
    R.check("huge level numbers: a move", got[-1] is not None)
    e.quit()


def nul_bytes():
    e = Engine(BINARY)
    e.send("new\n\0\0\0\nlevel 40 0:05 0\ntime 500\ngo\n")
    got = e.wait_for(r"^move ", 20.0)
    R.check("NUL bytes hide no command", got[-1] is not None, repr(got[-2:]))
    e.send("force\nnew\nforce\x00e2e4\x00ping 3\n")
    out = e.sync(4)
    R.check("a NUL ends a command like a line end", out is not None and "pong 3" in out, repr(out))
    e.quit()


def stop_at_once_is_searched():
    # A stop right behind go (pychess's analysers send exactly that on every move) is taken once
    # the first iteration has ended: the move is a searched one, never a guess, and its line
    # says so (depth 1 or more, nodes searched, the move played first).
    info = re.compile(r"^info depth (\d+) .*\bnodes (\d+) .* pv (\S+)")
    e = Engine(BINARY)
    e.send("uci\nisready\n")
    e.wait_for(r"^readyok$", 30.0)
    gos = ["go infinite", "go ponder wtime 60000 btime 60000", "go depth 30", "go movetime 60000",
           "go wtime 600000 btime 600000", "go nodes 100000000", "go"]
    for go in gos:
        faults = []
        for i in range(10):
            moves = ("e2e4", "e2e4 c7c5", "d2d4", "g1f3 d7d5 c2c4")[i % 4]
            e.send(f"position startpos moves {moves}\n{go}\nstop\n")
            got = e.wait_for(r"^bestmove ", 20.0)
            lines = [info.match(l) for l in got[:-1] if info.match(l or "")]
            best = (got[-1] or "").split()[1:2]
            if not (lines and best and int(lines[-1].group(1)) >= 1 and int(lines[-1].group(2)) > 0
                    and lines[-1].group(3) == best[0]):
                faults.append((moves, got[-2:]))
        R.check(f"UCI '{go}' then stop at once: a searched move, 10 times", not faults, repr(faults[:2]))
    e.quit()
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\npost\n")
    faults = []
    for i in range(10):
        # "?" in the chunk of "go" would come before the search: it follows on its own.
        e.send("new\nforce\ne2e4\nst 5\ngo\n")
        time.sleep(0.002)
        e.send("?\n")
        got = e.wait_for(r"^move ", 20.0)
        thinking = [l for l in got[:-1] if re.match(r"^\d+ -?\d+ \d+ [1-9]\d* ", l or "")]
        if not (got[-1] and thinking and thinking[-1].split()[4] == got[-1].split()[1]):
            faults.append(got[-2:])
    R.check("xboard 'go' then '?' at once: a searched move, 10 times", not faults, repr(faults[:2]))
    e.quit()


lost_stop_rounds()
stop_at_once_is_searched()
huge_clock()
nul_bytes()
R.finish()
