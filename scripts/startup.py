#!/usr/bin/env python3
"""Start-up cost of each deliverable: wall time from exec to the "feature done=1" that answers
"protover 2", and the resident memory (VmRSS, VmHWM) right after it. Runs each program in a
scratch directory (quelt-diag writes its log relative to it), several times, medians.

usage: startup.py <build dir> [runs=9]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
PROGRAMS = ["quelt-diag", "quelt-std", "quelt-nomem", "quelt-popcnt"]


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def one_run(exe):
    with tempfile.TemporaryDirectory() as scratch:
        env = {k: v for k, v in os.environ.items() if k not in ("RTBWDIR", "RTBZDIR")}
        start = time.monotonic()
        p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                             cwd=scratch, env=env, bufsize=1)
        p.stdin.write("xboard\nprotover 2\n")
        p.stdin.flush()
        for line in p.stdout:
            if line.strip() == "feature done=1":
                break
        else:
            raise SystemExit(f"{exe}: no feature done=1")
        elapsed = time.monotonic() - start
        rss, hwm = status_kib(p.pid, "VmRSS"), status_kib(p.pid, "VmHWM")
        p.stdin.write("quit\n")
        p.stdin.close()
        p.wait(timeout=10)
        return elapsed, rss, hwm


def main():
    print(f"{'program':14} {'start-up ms (median, min-max)':32} {'VmRSS KiB':>10} {'VmHWM KiB':>10}")
    for name in PROGRAMS:
        exe = os.path.join(BUILD, name)
        if not os.path.exists(exe):
            continue
        runs = [one_run(exe) for _ in range(RUNS)]
        ms = [r[0] * 1000 for r in runs]
        span = f"{statistics.median(ms):.1f} ({min(ms):.1f}-{max(ms):.1f})"
        print(f"{name:14} {span:32} {statistics.median(r[1] for r in runs):>10.0f} "
              f"{statistics.median(r[2] for r in runs):>10.0f}")


if __name__ == "__main__":
    main()
