#!/usr/bin/env python3
"""The hash size as a GUI sets it, measured by the process's own size (VmSize), not only by
what the engine answers: "memory" resizes the tables of the builds that have the command and
changes nothing in quelt-nomem, whose fixed-size table is a feature of that build.

usage: memory_protocol.py <quelt-std> <quelt-nomem>
"""
import os
import sys

from enginelib import Engine, Results

R = Results()
MIB = 1024


def vm_kib(e):
    with open(f"/proc/{e.p.pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    return 0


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
R.finish()
