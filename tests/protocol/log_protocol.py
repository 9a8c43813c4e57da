#!/usr/bin/env python3
"""The diagnostic build's log and coefficient file at their fixed paths ("c://logs//quelt14.csv"
and "c://prj//chess//out//new_coeffs.csv"). On Linux "c:" is a directory of the working
directory: a scratch one is made with the files' directories. On Windows it is drive C:: with
--drive-c DIR (where drive C: is, Wine's drive_c) the files' directories are made there, for the
time of the test, and the engine runs from a scratch directory.

usage: log_protocol.py <quelt-diag binary> [--drive-c DIR]
"""
import os
import shutil
import sys
import tempfile

from enginelib import MOVE, Engine, Results, binary_arg

BINARY = binary_arg()
R = Results()
DRIVE_C = sys.argv[sys.argv.index("--drive-c") + 1] if "--drive-c" in sys.argv else None


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read().splitlines()


def in_order(lines, wanted):
    """Index of each wanted prefix, found in order (None once one is missing)."""
    at, pos = [], 0
    for w in wanted:
        while pos < len(lines) and not lines[pos].startswith(w):
            pos += 1
        if pos == len(lines):
            return None
        at.append(pos)
        pos += 1
    return at


def game_log(cwd):
    e = Engine(BINARY, cwd=cwd)
    e.send("xboard\nprotover 2\nnew\nlevel 40 0:10 0\ntime 1000\notim 1000\ne2e4\n")
    got = e.wait_for(r"^move ", 30.0)
    first = MOVE.match(got[-1] or "")
    # A new table size: the allocation's lines follow the command in the one stream.
    e.send("force\nmemory 16\n")
    R.check("log: quit", e.quit() == 0)
    return first.group(1) if first else None


with tempfile.TemporaryDirectory() as cwd:
    drive = DRIVE_C or os.path.join(cwd, "c:")
    LOG = os.path.join(drive, "logs", "quelt14.csv")
    COEFFS = os.path.join(drive, "prj", "chess", "out", "new_coeffs.csv")
    made = [d for d in (os.path.join(drive, "logs"), os.path.join(drive, "prj"))
            if not os.path.exists(d)]
    os.makedirs(os.path.dirname(LOG), exist_ok=True)
    os.makedirs(os.path.dirname(COEFFS), exist_ok=True)
    move = game_log(cwd)
    R.check("log: the engine answered e2e4", move is not None)
    lines = read(LOG)
    wanted = ["   Init standard time per move to 7420 msec.",
              "[IN]xboard", "    [DO]xboard", "[OUT]Quelt 1.4 started sucessfully",
              "    [DO]protover 2", "[OUT]feature setboard=1", "[OUT]feature smp=1",
              "[OUT]feature memory=1", '[OUT]feature egt="syzygy"', "    [DO]new",
              "    [DO]set level to 40 10 0", "    [DO]my clock set to 1000",
              "    [DO]opp clock set to 1000",
              "    [DO]white moved to e2e4. I am ready to move - start thinking momentarily.",
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
              "moves remaining:40.", " Calling main search finction.",
              " Returned from main search finction.", "Score,", "Moves made:2.",
              f"[OUT]move {move}", "    [DO]enter force mode.", "    [DO]use 16 Mb of memory",
              "Large Pages", "    [DO]quit"]
    at = in_order(lines, wanted)
    R.check("log: the lines in order", at is not None,
            repr([w for w in wanted if not any(l.startswith(w) for l in lines)]))
    R.check("log: no [OUT] line for feature done", not any("feature done" in l for l in lines))
    R.check("log: quit is the last line", lines and lines[-1] == "    [DO]quit", repr(lines[-2:]))

    coeffs = read(COEFFS)
    R.check("coefficients: 1047 lines", len(coeffs) == 1047, str(len(coeffs)))
    if len(coeffs) == 1047:
        R.check("coefficients: first, 745, 823, 648 and last lines",
                (coeffs[0], coeffs[745], coeffs[823], coeffs[648], coeffs[-1]) ==
                ("0,4", "13,14", "685,699", "1,0", "0,-176"),
                repr((coeffs[0], coeffs[745], coeffs[823], coeffs[648], coeffs[-1])))

    # A second start replaces both files.
    e = Engine(BINARY, cwd=cwd)
    e.send("protover 2\n")
    e.sync()
    R.check("second start: quit", e.quit() == 0)
    lines = read(LOG)
    R.check("second start: the log holds only the second run",
            not any(l.startswith("[IN]xboard") for l in lines) and
            any(l == "    [DO]protover 2" for l in lines), repr(lines[:5]))
    R.check("second start: the coefficient file is written anew", len(read(COEFFS)) == 1047)

    # "nolog": neither file is created.
    os.remove(LOG)
    os.remove(COEFFS)
    e = Engine(BINARY, args=("nolog",), cwd=cwd)
    e.send("xboard\nnew\nlevel 40 0:05 0\ntime 500\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("nolog: plays", got[-1] is not None)
    R.check("nolog: quit", e.quit() == 0)
    R.check("nolog: no log and no coefficient file",
            not os.path.exists(LOG) and not os.path.exists(COEFFS))
    # Without the directories the engine runs as well.
    for d in made:
        shutil.rmtree(d)

e = Engine(BINARY)
e.send("xboard\nnew\nlevel 40 0:05 0\ntime 500\ngo\n")
got = e.wait_for(r"^move ", 30.0)
R.check("no log directory: plays", got[-1] is not None)
R.check("no log directory: quit", e.quit() == 0)
R.finish()
