#!/usr/bin/env python3
"""The hash size and threads as a GUI sets them, measured by the process itself (its size,
VmSize, and its threads), not only by what the engine answers: "memory" and UCI's Hash resize
the tables of the builds that have the command and change nothing in quelt-nomem, whose
fixed-size table is a feature of that build; "cores" and UCI's Threads start the threads.

usage: memory_protocol.py <quelt-std> <quelt-nomem>
"""
import os
import sys

from enginelib import Engine, Results

R = Results()
MIB = 1024


def status(e, field):
    with open(f"/proc/{e.p.pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def vm_kib(e):
    return status(e, "VmSize")


def uci_ready(e, command, n=[0]):
    if command:
        e.send(command + "\n")
    e.send("isready\n")
    got = e.wait_for(r"^readyok$", 60.0)
    R.check(f"readyok after {command!r}", got[-1] is not None)
    return [l for l in got[:-1] if l]


def uci_settings(binary, has_hash):
    e = Engine(binary)
    e.send("uci\n")
    e.wait_for(r"^uciok$", 10.0)
    uci_ready(e, "")
    start = vm_kib(e)
    if has_hash:
        uci_ready(e, "setoption name Hash value 64")
        small = vm_kib(e)
        uci_ready(e, "setoption name Hash value 1024")
        big = vm_kib(e)
        R.check("UCI Hash 64 shrinks the process", start - small > 50 * MIB, f"{start} -> {small} KiB")
        R.check("UCI Hash 1024 grows it by a gigabyte", big - small > 900 * MIB, f"{small} -> {big}")
        uci_ready(e, "setoption name Hash value 1024")
        R.check("the same Hash again changes nothing", abs(vm_kib(e) - big) < 4 * MIB)
        out = uci_ready(e, "setoption name Hash value 0")
        R.check("Hash 0 is refused with a reason", any(l.startswith("info string Hash") for l in out)
                and abs(vm_kib(e) - big) < 4 * MIB, repr(out))
    else:
        out = uci_ready(e, "setoption name Hash value 64")
        R.check("nomem: Hash is no option, the table stays", abs(vm_kib(e) - start) < 4 * MIB and
                any("unknown option" in l for l in out), repr(out))
    threads = status(e, "Threads")
    uci_ready(e, "setoption name Threads value 4")
    R.check("Threads 4 starts four helper threads", status(e, "Threads") == threads + 4,
            f"{threads} -> {status(e, 'Threads')}")
    # The helpers work while a search runs: each thread's own processor time grows (a count
    # of busy threads, not a rate, so a loaded machine gives the same verdict).
    def thread_ticks():
        ticks = {}
        for tid in os.listdir(f"/proc/{e.p.pid}/task"):
            try:
                with open(f"/proc/{e.p.pid}/task/{tid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                ticks[tid] = int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return ticks

    e.send("position startpos\ngo infinite\n")
    before = thread_ticks()
    import time
    time.sleep(3.0)
    after = thread_ticks()
    e.send("stop\n")
    e.wait_for(r"^bestmove", 10.0)
    busy = sum(1 for tid, t in after.items() if t - before.get(tid, 0) >= 2)
    R.check("Threads 4: the search thread and its helpers all work", busy >= 4, f"{busy} busy threads")
    uci_ready(e, "setoption name Threads value 1")
    R.check("Threads 1: the pool is one helper, asleep between searches", status(e, "Threads") == threads + 1,
            f"{status(e, 'Threads')} threads")
    R.check("uci: exit 0", e.quit() == 0)


def size_after(e, command, n):
    if command:
        e.send(command + "\n")
    R.check(f"answered after {command!r}", e.sync(n) is not None)
    return vm_kib(e)


def with_memory_command(binary):
    e = Engine(binary)
    e.send("xboard\nprotover 2\n")
    start = size_after(e, "", 1)
    small = size_after(e, "memory 64", 2)
    big = size_after(e, "memory 1024", 3)
    same = size_after(e, "memory 1024", 4)
    # 64 MiB of table (and the fixed 10 MiB of the other tables) instead of 128.
    R.check("memory 64 shrinks the process", start - small > 50 * MIB, f"{start} -> {small} KiB")
    R.check("memory 1024 grows it by a gigabyte", big - small > 900 * MIB, f"{small} -> {big} KiB")
    R.check("the same size again changes nothing", abs(same - big) < 4 * MIB, f"{big} -> {same}")
    for bad in ("memory 0", "memory", "memory x", "memory -5"):
        R.check(f"{bad!r} keeps the table", abs(size_after(e, bad, 5) - big) < 4 * MIB)
    R.check("std: exit 0", e.quit() == 0)


def without_memory_command(binary):
    e = Engine(binary)
    e.send("xboard\nprotover 2\n")
    out = e.sync(1)
    R.check("nomem announces no memory feature", out is not None and
            not any("memory" in line for line in out), repr(out))
    start = vm_kib(e)
    R.check("nomem's fixed table of 256 MiB", start > 256 * MIB, f"{start} KiB")
    for command in ("memory 64", "memory 1024", "memory 1"):
        size = size_after(e, command, 2)
        R.check(f"nomem ignores {command!r}", abs(size - start) < 4 * MIB, f"{start} -> {size} KiB")
    e.send("new\nlevel 40 0:10 0\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("nomem still plays", got[-1] is not None, repr(got[-2:]))
    R.check("nomem: exit 0", e.quit() == 0)


with_memory_command(os.path.abspath(sys.argv[1]))
without_memory_command(os.path.abspath(sys.argv[2]))
uci_settings(os.path.abspath(sys.argv[1]), True)
uci_settings(os.path.abspath(sys.argv[2]), False)
R.finish()
