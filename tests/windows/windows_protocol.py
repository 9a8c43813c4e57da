#!/usr/bin/env python3
"""What the Windows programs do as Windows programs, under Wine: tablebase folders written as
Windows users write them (drive letters, backslashes, several separated by ';', in egtpath,
SyzygyPath and RTBWDIR/RTBZDIR); CRLF line ends; the launcher passing exit codes through and
taking its engine with it when it is ended the hard way; large pages tried and, where the
privilege is refused, the system's reason in the diagnostic log while play goes on.

Folder names in letters outside the ANSI code page (Cyrillic, Chinese, and "Jürgen", whose "ü"
a UTF-8 GUI sends as two bytes): tablebase folders so named (in the GUI's commands and in
RTBWDIR/RTBZDIR), also in lists with blanks after ';', a coefficient file in such a folder,
and the launcher started from one. The launcher's choice when quelt-popcnt.exe is missing, and
what it says, on standard output where a GUI reads, when it has no engine to start. What
README.txt tells a WinBoard user.

usage: windows_protocol.py <run dir> <syzygy dir (Linux path)> <drive_c dir> <build dir>
<run dir> holds a command per program (quelt, quelt-std, quelt-diag, ...) that runs its .exe
under Wine; <build dir> holds the .exe files.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import MOVE, Engine, Results  # noqa: E402

RUN, TABLES, DRIVE_C, BUILD = (os.path.abspath(a) for a in sys.argv[1:5])
WINE_ENV = dict(os.environ, WINEDEBUG="-all")
# Folder names no single-byte ANSI code page holds all of.
FOREIGN_NAMES = ("Шахматы", "象棋")
R = Results()
FOUND = re.compile(r"^(info string )?Found (\d+) syzygy tablebases\.$")


def wine_run(args, **kw):
    """subprocess.run of a Windows program under Wine, started again (twice at most, with a note)
    when it exits with an error having printed nothing at all: each of these programs says
    something on every path, its refusals included, so such an exit is Wine's failing to start
    it (seen once in many hundreds of starts on a busy machine); a fault of the program itself
    repeats and still fails the check."""
    for attempt in range(3):
        p = subprocess.run(args, **kw)
        if p.returncode == 0 or p.stdout or p.stderr:
            return p
        print(f"note: {' '.join(os.path.basename(a) for a in args)} exited {p.returncode} under "
              f"Wine with no output{'; started again' if attempt < 2 else ''}", flush=True)
    return p


def program(name):
    return os.path.join(RUN, name)


def windows_path(path):
    env = dict(os.environ, WINEDEBUG="-all")
    out = subprocess.run(["winepath", "-w", path], capture_output=True, text=True, env=env)
    return out.stdout.strip()


def counts(e, n):
    """The tablebase counts the engine reports before answering ping n."""
    return [int(FOUND.match(l).group(2)) for l in e.sync(n) or [] if FOUND.match(l)]


def tablebase_paths():
    if not os.path.exists(os.path.join(TABLES, "KQPvKQ.rtbw")):
        R.skip("the tablebase path checks", f"no tables in {TABLES}")
        return
    win = windows_path(TABLES)
    R.check("the tables' folder as Windows writes it", re.match(r"^[A-Z]:\\", win) is not None, win)
    e = Engine(program("quelt-std"), counts=True)
    e.send("xboard\nprotover 2\n")
    e.sync(1)
    e.send(f"egtpath syzygy {win}\n")
    R.check("egtpath with a drive letter and backslashes finds the 145 tables",
            counts(e, 2)[:1] == [145])
    e.send(f"egtpath syzygy C:\\nonexistent;{win}\n")
    R.check("egtpath: folders separated by ';' are searched in turn", counts(e, 3)[:1] == [145])
    e.send(f"option SyzygyPath={win.replace(chr(92), '/')}\n")
    R.check("SyzygyPath with forward slashes", counts(e, 4)[:1] == [145])
    e.send("setboard 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\nforce\npost\nsd 6\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    scores = [int(l.split()[1]) for l in got if re.match(r"^\d+ -?\d+ \d+ \d+ ", l or "")]
    R.check("a tablebase win is seen as one", scores and scores[-1] > 5000, repr(got[-2:]))
    R.check("quit", e.quit() == 0)
    env = {k: v for k, v in os.environ.items() if k not in ("RTBWDIR", "RTBZDIR")}
    env.update(RTBWDIR=f"C:\\nonexistent;{win}", RTBZDIR=win, WINEDEBUG="-all")
    e = Engine(program("quelt-std"), counts=True, env=env)
    e.send("uci\nisready\n")
    got = e.wait_for(r"^readyok$", 30.0)
    found = [int(FOUND.match(l).group(2)) for l in got if FOUND.match(l or "")]
    R.check("RTBWDIR and RTBZDIR as Windows paths", 145 in found, repr(found))
    R.check("quit", e.quit() == 0)


def sees_win(e, uci):
    """The engine, told of the tables, probes them: a KQvK search scores a tablebase win."""
    fen = "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"
    if uci:
        e.send(f"position fen {fen}\ngo depth 6\n")
        got = e.wait_for(r"^bestmove ", 30.0)
        last = [l for l in got if l and l.startswith("info depth")][-1:]
        m = re.search(r"score cp (-?\d+) .* tbhits (\d+)", last[0]) if last else None
        return m is not None and int(m.group(1)) > 5000 and int(m.group(2)) > 0, repr(last)
    e.send(f"setboard {fen}\nforce\npost\nsd 6\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    scores = [int(l.split()[1]) for l in got if re.match(r"^\d+ -?\d+ \d+ \d+ ", l or "")]
    return bool(scores) and scores[-1] > 5000, repr(got[-2:])


def foreign_tablebase_paths():
    """Tablebase folders whose names a GUI sends as UTF-8, and lists with blanks after ';'."""
    if not os.path.exists(os.path.join(TABLES, "KQPvKQ.rtbw")):
        print("windows_protocol: no tables; the foreign folder names skipped")
        return
    # C:\users\Jürgen\Syzygy and C:\<scratch>\<name> hold links to the tables.
    user = os.path.join(DRIVE_C, "users", "Jürgen")
    scratch = tempfile.mkdtemp(prefix="quelt-", dir=DRIVE_C)
    try:
        os.makedirs(user, exist_ok=True)
        os.symlink(TABLES, os.path.join(user, "Syzygy"))
        for name in FOREIGN_NAMES:
            os.symlink(TABLES, os.path.join(scratch, name))
        here = "C:\\" + os.path.basename(scratch) + "\\"
        jurgen = "C:\\users\\Jürgen\\Syzygy"
        ascii_tables = windows_path(TABLES)
        cases = [  # (protocol, how the GUI gives the folders)
            ("uci", f"setoption name SyzygyPath value {jurgen}"),
            ("xboard", f"egtpath syzygy {here}{FOREIGN_NAMES[1]}"),
            ("xboard", f"option SyzygyPath={here}{FOREIGN_NAMES[0]}"),
            ("uci", f"setoption name SyzygyPath value C:\\nonexistent; {jurgen}"),
            ("xboard", f"egtpath syzygy C:\\nonexistent ;\t {ascii_tables} \t"),
            ("xboard", f"egtpath syzygy C:\\nonexistent; {here}{FOREIGN_NAMES[1]}"),
        ]
        for protocol, command in cases:
            e = Engine(program("quelt-std"), counts=True)
            if protocol == "uci":
                e.send(f"uci\n{command}\nisready\n")
                got = e.wait_for(r"^readyok$", 30.0)
            else:
                e.send(f"xboard\nprotover 2\n{command}\n")
                got = e.sync(1) or []
            found = [int(FOUND.match(l).group(2)) for l in got if FOUND.match(l or "")]
            R.check(f"{command!r} finds the 145 tables", found[-1:] == [145], repr(found))
            ok, detail = sees_win(e, protocol == "uci")
            R.check(f"{command!r}: a probe of the tables", ok, detail)
            R.check("quit", e.quit() == 0)
        # The environment's folders, which Windows keeps in UTF-16 as well.
        env = dict(WINE_ENV, RTBWDIR=f"C:\\nonexistent; {here}{FOREIGN_NAMES[0]}",
                   RTBZDIR=f"{here}{FOREIGN_NAMES[1]}")
        e = Engine(program("quelt-std"), counts=True, env=env)
        e.send("uci\nisready\n")
        got = e.wait_for(r"^readyok$", 30.0)
        found = [int(FOUND.match(l).group(2)) for l in got if FOUND.match(l or "")]
        R.check(f"RTBWDIR={env['RTBWDIR']!r} RTBZDIR={env['RTBZDIR']!r} find the 145 tables",
                145 in found, repr(found))
        ok, detail = sees_win(e, True)
        R.check("RTBWDIR and RTBZDIR in foreign letters: a probe of the tables", ok, detail)
        R.check("quit", e.quit() == 0)
    finally:
        shutil.rmtree(user, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


def foreign_coefficient_file():
    """A coefficient file in a folder with a foreign name, given as UTF-8, is read."""
    scratch = tempfile.mkdtemp(prefix="quelt-", dir=DRIVE_C)
    try:
        for name in FOREIGN_NAMES:
            os.makedirs(os.path.join(scratch, name))
            with open(os.path.join(scratch, name, "coefficients.csv"), "w") as f:
                subprocess.run([program("quelt-tool"), "coefficients"], stdout=f, env=WINE_ENV,
                               timeout=60)
            path = f"C:\\{os.path.basename(scratch)}\\{name}\\coefficients.csv"
            e = Engine(program("quelt-std"))
            e.send(f"uci\nsetoption name CoefficientFile value {path}\nisready\n")
            got = e.wait_for(r"^readyok$", 30.0)
            R.check(f"CoefficientFile in {name!r} is read",
                    f"info string CoefficientFile: coefficients loaded from {path}" in got,
                    repr([l for l in got if l and l.startswith("info string")]))
            R.check("quit", e.quit() == 0)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def launcher_folders():
    """The launcher copied with its engines into folders with foreign names, with quelt-popcnt.exe
    missing, and with no engine at all."""
    fast = wine_run([program("quelt"), "--which"], capture_output=True, text=True,
                    env=WINE_ENV, timeout=60).stdout.strip().split("\\")[-1]
    R.check("launcher: --which names an engine", fast in ("quelt-popcnt.exe", "quelt-std.exe"), fast)
    everything = ("quelt", "quelt-popcnt", "quelt-std")
    cases = [  # (folder, programs in it, the engine the launcher runs or None)
        (FOREIGN_NAMES[0], everything, fast),
        (FOREIGN_NAMES[1], everything, fast),
        (FOREIGN_NAMES[0] + " без popcnt", ("quelt", "quelt-std"), "quelt-std.exe"),
        ("ascii without popcnt", ("quelt", "quelt-std"), "quelt-std.exe"),
        (FOREIGN_NAMES[1] + " empty", ("quelt",), None),
    ]
    with tempfile.TemporaryDirectory() as top:
        for folder, programs, engine in cases:
            where = os.path.join(top, folder)
            os.makedirs(where)
            for p in programs:
                shutil.copy(os.path.join(BUILD, p + ".exe"), where)
            quelt = os.path.join(where, "quelt.exe")
            run = lambda *args, text="": wine_run(
                ["wine", quelt, *args], input=text, capture_output=True, encoding="utf-8",
                errors="replace", env=WINE_ENV, timeout=60)
            which = run("--which")
            p = run(text="uci\nquit\n")
            if engine:
                R.check(f"launcher in {folder!r}: --which names {engine}",
                        which.returncode == 0 and which.stdout.strip().endswith(f"{folder}\\{engine}"),
                        f"{which.returncode} {which.stdout!r} {which.stderr!r}")
                R.check(f"launcher in {folder!r}: its engine answers UCI",
                        p.returncode == 0 and "uciok" in p.stdout.split("\n"),
                        f"exit {p.returncode}, stdout {p.stdout[-80:]!r}, stderr {p.stderr[-200:]!r}")
                continue
            lines = p.stdout.splitlines()
            said = lambda prefix: any(l.startswith(prefix) and folder in l and "quelt-std.exe" in l
                                      for l in lines)
            R.check(f"launcher in {folder!r} without engines: exit 127 and the reason on stderr",
                    p.returncode == 127 and folder in p.stderr, f"{p.returncode} {p.stderr!r}")
            R.check(f"launcher in {folder!r} without engines: the reason on standard output, for "
                    "xboard and UCI GUIs", said("tellusererror ") and said("info string "), repr(lines))
            R.check(f"launcher in {folder!r} without engines: --which fails the same way",
                    which.returncode == 127, str(which.returncode))
    p = wine_run([program("quelt"), "--help"], capture_output=True, text=True, env=WINE_ENV,
                 timeout=60)
    R.check("launcher: --help points a Windows user to README.txt, not a manual page",
            "README.txt" in p.stdout and "quelt(6)" not in p.stdout, repr(p.stdout[-120:]))


def readme():
    """The zip's README.txt tells a WinBoard user what WinBoard shows: the engine settings named
    are exactly the options the engine offers in xboard mode, and the tablebase folder is written
    with the prefix WinBoard's EGTB path needs to pass it on to a Syzygy engine."""
    text = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "package",
                             "windows", "README.txt"), encoding="utf-8").read()
    e = Engine(program("quelt-std"))
    e.send("xboard\nprotover 2\n")
    offered = {m.group(1) for l in e.sync(1) or []
               for m in [re.match(r'^feature option="(.+?) -\w+', l or "")] if m}
    e.quit()
    m = re.search(r"In WinBoard \(xboard protocol\).*? are only\s+(.*?)\.", text, re.S)
    named = set(re.split(r",\s*|\s+and\s+", " ".join(m.group(1).split()))) if m else set()
    R.check("README.txt: WinBoard's engine settings are the engine's xboard options",
            offered and named == offered, f"README {sorted(named)}, engine {sorted(offered)}")
    R.check("README.txt: WinBoard's EGTB path with its syzygy: prefix",
            re.search(r"syzygy:C:\\", text) is not None and "egtFormats" in text)


def line_ends():
    e = Engine(program("quelt-std"))
    e.send("uci\r\nisready\r\nposition startpos moves e2e4\r\ngo depth 3\r\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    R.check("CRLF line ends are read as line ends (UCI)", got[-1] is not None and
            "uciok" in got and "readyok" in got, repr(got[-2:]))
    e.quit()
    e = Engine(program("quelt-std"))
    e.send("xboard\r\nprotover 2\r\nnew\r\nforce\r\ne2e4\r\nping 7\r\n")
    got = e.wait_for(r"^pong 7$", 30.0)
    R.check("CRLF line ends are read as line ends (xboard)", got[-1] == "pong 7" and
            not any("Error" in (l or "") or "Illegal" in (l or "") for l in got), repr(got[-3:]))
    e.quit()


def launcher():
    env = dict(os.environ, WINEDEBUG="-all")
    p = wine_run([program("quelt")], input="quit\n", capture_output=True, text=True, env=env,
                 timeout=60)
    R.check("launcher: quit ends with exit code 0", p.returncode == 0, str(p.returncode))
    p = wine_run([program("quelt"), "--bogus"], capture_output=True, text=True, env=env,
                 timeout=60)
    R.check("launcher: the engine's exit code passes through (2 for a bad argument)",
            p.returncode == 2 and "usage" in p.stderr, f"{p.returncode} {p.stderr[:80]!r}")
    p = wine_run([program("quelt"), "--version"], capture_output=True, text=True, env=env,
                 timeout=60)
    R.check("launcher: output passes through", p.stdout.splitlines()[:1] == ["Quelt 1.4"] and
            "GPL-3.0-or-later" in p.stdout, repr(p.stdout))
    # Ended the hard way (as a GUI's TerminateProcess does): the engine goes with it. Only the
    # engines started from this build's folder count, less those that ran before (another test's
    # on a shared machine may run from anywhere).
    mine = re.escape(windows_path(BUILD) + "\\") + r"quelt-(popcnt|std)\.exe"
    engines = lambda: subprocess.run(["pgrep", "-f", mine], capture_output=True,
                                     text=True).stdout.split()
    others = set(engines())
    e = Engine(program("quelt"), env=env)
    e.send("uci\n")
    e.wait_for(r"^uciok$", 30.0)
    before = [pid for pid in engines() if pid not in others]
    e.p.kill()
    e.p.wait()
    end = time.monotonic() + 10
    while time.monotonic() < end and set(engines()) & set(before):
        time.sleep(0.2)
    R.check("launcher: killed, it leaves no engine running", before and
            not set(engines()) & set(before), f"before {before}, after {engines()}")


def large_pages():
    # The diagnostic build logs its large-page attempt: granted, or refused with the system's
    # words; either way it plays.
    logs = os.path.join(DRIVE_C, "logs")
    made = not os.path.exists(logs)
    os.makedirs(logs, exist_ok=True)
    try:
        with tempfile.TemporaryDirectory() as cwd:
            e = Engine(program("quelt-diag"), cwd=cwd)
            e.send("xboard\nprotover 2\nmemory 64\nnew\nlevel 0 0:05 0\ntime 500\ngo\n")
            got = e.wait_for(r"^move ", 30.0)
            R.check("large pages: the diagnostic build plays", MOVE.match(got[-1] or "") is not None)
            e.quit()
        text = open(os.path.join(logs, "quelt14.csv"), encoding="latin-1").read()
        tried = "Large Pages supported" in text or "Large Pages not supported" in text
        granted = "Large pages were set successfully" in text
        refused = re.search(r"^Memory alloc failed with error \d+: \S.*$", text, re.M)
        R.check("large pages: the log says whether they were tried", tried, text[:300])
        R.check("large pages: granted, or refused with the system's reason", granted or refused, text[:600])
        lines = [l for l in text.splitlines() if "arge" in l or "lloc" in l]
        print("  large-page lines of the log:", " | ".join(lines[:6]))
    finally:
        if made:
            import shutil
            shutil.rmtree(logs, ignore_errors=True)


tablebase_paths()
foreign_tablebase_paths()
foreign_coefficient_file()
line_ends()
launcher()
launcher_folders()
readme()
large_pages()
R.finish()
