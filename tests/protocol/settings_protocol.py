#!/usr/bin/env python3
"""Settings changed in every state of both protocols: one rule (search/service.h). A change with
no search running takes effect at once; one sent while a search runs never stops or alters that
search and takes effect when it ends, before the next search and before the answer to an isready
or ping that follows the end; ponder and infinite searches answer isready/ping at once and go on;
xboard's analysis restarts after the chunk, with the new setting.

Each row of the table (protocol x state x setting) checks when the setting took effect (the
process's thread count, its size, the tablebase count line, a later search's lines or depth),
that the running search ended as the rule says, and that isready/ping was answered as it should.

usage: settings_protocol.py <engine binary> [tablebase directory]
"""
import os
import re
import sys
import tempfile
import time

from enginelib import THINK, Engine, Results, binary_arg

BINARY = binary_arg()
TABLES = sys.argv[2] if len(sys.argv) > 2 and os.path.isdir(sys.argv[2]) else tempfile.mkdtemp()
R = Results()
INFO = re.compile(r"^info depth (\d+) .*\bmultipv (\d+) .*\btime (\d+)\b.* pv (\S+)")
COUNT = re.compile(r"^(info string )?Found (\d+) syzygy tablebases\.$")
HASH_BEFORE_MB, HASH_AFTER_MB = 128, 16


def threads(e):
    return len(os.listdir(f"/proc/{e.p.pid}/task"))


def size_mb(e):
    with open(f"/proc/{e.p.pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmSize")) // 1024


# Each setting: the UCI and the xboard command, what to measure before the change and how to
# tell from the measure, the output seen since, and a later search whether it has taken effect.
class Setting:
    def __init__(self, name, uci, xboard, measure=None, applied=None):
        self.name, self.uci, self.xboard = name, uci, xboard
        self.measure = measure or (lambda e: None)
        self.applied = applied

    def command(self, proto):
        return self.uci if proto == "uci" else self.xboard


def later_search(e, proto):
    """Lines of a short search of the engine's own move, at most 1 s."""
    if proto == "uci":
        e.send("position startpos\ngo movetime 1000\n")
        return e.wait_for(r"^bestmove ", 30.0)
    e.send("new\nforce\npost\nst 1\ngo\n")
    return e.wait_for(r"^move ", 30.0)


def depths(lines, proto):
    if proto == "uci":
        return [int(m.group(1)) for m in map(INFO.match, lines) if m]
    return [int(m.group(1)) for m in map(THINK.match, lines) if m]


def many_lines(lines, proto):
    """Whether the search showed three lines: UCI's multipv 3, or in xboard three different
    first moves at every depth it completed beyond the first."""
    if proto == "uci":
        return any(m and m.group(2) == "3" for m in map(INFO.match, lines))
    firsts = {}
    for m in map(THINK.match, lines):
        if m:
            firsts.setdefault(int(m.group(1)), set()).add(m.group(5).split()[0])
    done = sorted(firsts)[1:-1]
    return bool(done) and all(len(firsts[d]) >= 3 for d in done)


SETTINGS = [
    Setting("Threads", "setoption name Threads value 2", "cores 2", threads,
            lambda e, before, seen, proto: threads(e) > before),
    Setting("Hash", f"setoption name Hash value {HASH_AFTER_MB}", f"memory {HASH_AFTER_MB}", size_mb,
            lambda e, before, seen, proto: before - size_mb(e) >= (HASH_BEFORE_MB - HASH_AFTER_MB) // 2),
    Setting("SyzygyPath", f"setoption name SyzygyPath value {TABLES}", f"egtpath syzygy {TABLES}",
            None, lambda e, before, seen, proto: any(COUNT.match(l or "") for l in seen)),
    Setting("MultiPV", "setoption name MultiPV value 3", "option MultiPV=3", None,
            lambda e, before, seen, proto: many_lines(later_search(e, proto), proto)),
    Setting("Skill Level", "setoption name Skill Level value 0", "option Skill Level=0", None,
            lambda e, before, seen, proto: max(depths(later_search(e, proto), proto), default=0) == 1),
]


def start(proto):
    e = Engine(BINARY, counts=True)
    if proto == "uci":
        e.send(f"uci\nsetoption name Hash value {HASH_BEFORE_MB}\nisready\n")
        e.wait_for(r"^readyok$", 30.0)
    else:
        e.send(f"xboard\nprotover 2\nmemory {HASH_BEFORE_MB}\n")
        e.wait_for(r"^feature done=1$", 10.0)
        e.sync(0)
    return e


def ask(e, proto, n):
    """isready or ping: (seconds to the answer, lines before it; None when none came)."""
    t0 = time.monotonic()
    if proto == "uci":
        e.send("isready\n")
        got = e.wait_for(r"^readyok$", 30.0)
    else:
        e.send(f"ping {n}\n")
        got = e.wait_for(rf"^pong {n}$", 30.0)
    return time.monotonic() - t0, (got[:-1] if got[-1] is not None else None)


def times(lines, proto):
    if proto == "uci":
        return [int(m.group(3)) for m in map(INFO.match, lines) if m]
    return [int(m.group(3)) * 10 for m in map(THINK.match, lines) if m]


# The states: how to enter one, and how it ends.
def enter(e, proto, state):
    if proto == "uci":
        go = {"thinking": "go movetime 1500", "pondering": "go ponder wtime 60000 btime 60000",
              "infinite": "go infinite"}.get(state)
        if go:
            e.send(f"position startpos moves e2e4\n{go}\n")
    elif state == "idle":
        e.send("new\nforce\n")
    elif state == "thinking":
        e.send("new\npost\nst 2\ngo\n")
    elif state == "pondering":
        e.send("new\nhard\npost\nst 1\ngo\n")
        e.wait_for(r"^move ", 30.0)
    elif state == "analysing":
        e.send("new\nforce\npost\nanalyze\n")
    time.sleep(0.5)  # the search is under way


def row(proto, state, s):
    e = start(proto)
    name = f"{proto} {state} x {s.name}"
    idle = s.measure(e)
    enter(e, proto, state)
    before, searching = s.measure(e), threads(e)
    t_change = time.monotonic()
    e.send(s.command(proto) + "\n")
    if proto == "xboard" and state == "analysing":
        time.sleep(0.3)  # a chunk of its own: the analysis restarts after it
    waited, seen = ask(e, proto, 1)
    ok = seen is not None
    # The answer: at once, except for xboard's own move, whose ping waits for the move.
    if proto == "xboard" and state == "thinking":
        ok &= R.check(f"{name}: ping answered after the move",
                      seen is not None and any(l.startswith("move ") for l in seen), repr((seen or [])[-2:]))
        ok &= R.check(f"{name}: the move was not abandoned (about st 2)",
                      time.monotonic() - t_change > 1.0, f"{time.monotonic() - t_change:.2f}s")
    else:
        ok &= R.check(f"{name}: answered at once", waited < 2.0, f"{waited:.2f}s")
    if state != "idle" and not (proto == "xboard" and state in ("thinking", "analysing")):
        # Still running: nothing of the change yet, and the search goes on undisturbed (its
        # thread is still there).
        ok &= R.check(f"{name}: the search thread goes on", threads(e) == searching,
                      f"{searching} -> {threads(e)}")
        if s.measure(e) is not None:
            ok &= R.check(f"{name}: waits while the search runs", s.measure(e) == before,
                          f"{before} -> {s.measure(e)}")
        if s.name == "SyzygyPath":
            ok &= R.check(f"{name}: no tables read while the search runs",
                          not any(COUNT.match(l) for l in seen), repr(seen[-3:]))
        if s.name == "MultiPV" and proto == "uci":
            more = seen + e.drain(0.3)
            ok &= R.check(f"{name}: the running search keeps one line",
                          not any(m and m.group(2) != "1" for m in map(INFO.match, more)))
            seen = seen + more
        ok &= R.check(f"{name}: the search was not ended by the change",
                      not any(l.startswith("bestmove") or l.startswith("move ") for l in seen),
                      repr(seen[-2:]))
    if proto == "xboard" and state == "analysing":
        # Restarted after the chunk: a line counted from the restart follows.
        later = seen + e.drain(0.5)
        t = times(later, proto)
        ok &= R.check(f"{name}: the analysis restarted", any(b < a for a, b in zip(t, t[1:])),
                      repr(t[:8]))
        if before is not None:
            ok &= R.check(f"{name}: the restarted analysis has the setting",
                          s.applied(e, before, [], proto), f"{before} -> {s.measure(e)}")
        seen = later
        e.send("exit\n")
    if proto == "xboard" and state == "pondering":
        more = e.drain(0.3)
        t = times(seen + more, proto)
        ok &= R.check(f"{name}: the ponder search goes on (no restart)",
                      all(b >= a for a, b in zip(t, t[1:])), repr(t[-6:]))
        seen = seen + more
    # The search ends as it would have without the change; then the setting is in force.
    if proto == "uci" and state == "thinking":
        got = e.wait_for(r"^bestmove ", 30.0)
        spent = time.monotonic() - t_change
        ok &= R.check(f"{name}: the search ran its time (movetime 1500)",
                      got[-1] is not None and spent > 0.7, f"{spent:.2f}s")
        seen += got
    elif proto == "uci" and state in ("pondering", "infinite"):
        e.send("stop\n")
        got = e.wait_for(r"^bestmove ", 30.0)
        ok &= R.check(f"{name}: stop ends the search", got[-1] is not None, repr(got[-1:]))
        seen += got
    elif proto == "xboard" and state == "pondering":
        e.send("easy\n")
    waited, after = ask(e, proto, 2)
    seen += after or []
    ok &= R.check(f"{name}: answered after the end", after is not None and waited < 10.0, f"{waited:.2f}s")
    ok &= R.check(f"{name}: in force by the answer", s.applied(e, idle, seen, proto),
                  f"{idle} -> {s.measure(e)}")
    R.check(f"{name}: quit", e.quit() == 0)
    print(f"  {name}: {'ok' if ok else 'FAILED'}", flush=True)


for proto, states in (("uci", ("idle", "thinking", "pondering", "infinite")),
                      ("xboard", ("idle", "thinking", "pondering", "analysing"))):
    for state in states:
        for s in SETTINGS:
            row(proto, state, s)
R.finish()
