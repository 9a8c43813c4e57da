"""Shared helpers of the protocol tests: an engine driven over pipes exactly as a GUI drives
it, a legal-move oracle, and the pass/fail bookkeeping of a test script."""
import collections
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

MOVE_TEXT = r"[a-h][1-8][a-h][1-8][qrbn]?"
# Depth, score, centiseconds, nodes and the principal variation.
THINK = re.compile(r"^(\d+) (-?\d+) (\d+) (\d+)((?: " + MOVE_TEXT + ")+)$")
# While pondering the line starts with the opponent's expected move in parentheses.
PONDER = re.compile(r"^(\d+) (-?\d+) (\d+) (\d+) \((" + MOVE_TEXT + r")\)((?: " + MOVE_TEXT + ")*)$")
MOVE = re.compile(r"^move (" + MOVE_TEXT + ")$")
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
COUNT_LINE = re.compile(r"^Found \d+ syzygy tablebases\.$")
# The exit code of a test that could not run (or not wholly) for want of something outside the
# repository (../shared, a program): CTest reports it as skipped (SKIP_RETURN_CODE in
# tests/CMakeLists.txt), windows_test.sh as "skip".
SKIP_CODE = 77
# Sanitizer reports of every engine of the script (a sanitizer build reports on stderr).
SANITIZER_REPORTS = []


class Engine:
    """The engine under test, started in a scratch directory; its output lines are collected
    with their arrival times by a reader thread."""

    def __init__(self, binary, args=(), cwd=None, env=None, counts=False):
        """counts: keep the tablebase count lines ("Found N syzygy tablebases.") in the output;
        by default they are dropped. Without env the engine runs with no tablebase variables."""
        self.dir = None if cwd else tempfile.TemporaryDirectory()
        if env is None:
            env = {k: v for k, v in os.environ.items() if k not in ("RTBWDIR", "RTBZDIR")}
        self.counts = counts
        self.p = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=cwd or self.dir.name, text=True,
                                  bufsize=1, env=env)
        self.lines = queue.Queue()
        self.stderr = []
        self.binary = binary
        self.sent = collections.deque(maxlen=8)  # the last commands, for a report of a failure
        self.recent = collections.deque(maxlen=8)  # the last lines printed, likewise
        self.output_ended = None  # when the engine's output ended
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            if not self.counts and COUNT_LINE.match(line):
                continue
            self.recent.append(line.rstrip("\n"))
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.output_ended = time.monotonic()
        self.lines.put((time.monotonic(), None))

    def _read_err(self):
        for line in self.p.stderr:
            self.stderr.append(line)

    def send(self, text):
        self.sent.extend(text.splitlines())
        try:
            self.p.stdin.write(text)
            self.p.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def wait_for(self, pattern, timeout):
        """Lines read until one matches (returned last) or the timeout passes (None last)."""
        got, end = [], time.monotonic() + timeout
        while True:
            try:
                _, line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return got + [None]
            if line is None:
                return got + [None]
            got.append(line)
            if re.match(pattern, line):
                return got

    def wait_timed(self, pattern, timeout):
        """(arrival time, line) of the first line matching, or (None, None); other lines are
        dropped."""
        end = time.monotonic() + timeout
        while True:
            try:
                t, line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None, None
            if line is None:
                return None, None
            if re.match(pattern, line):
                return t, line

    def sync(self, n=1, timeout=60.0):
        """Lines read before the engine answers "ping n" (every command sent before it has run);
        None, with the reason printed, when the answer does not come."""
        self.send(f"ping {n}\n")
        t0 = time.monotonic()
        got = self.wait_for(rf"^pong {n}$", timeout)
        if got[-1] is None:
            print(f"no pong {n} after {time.monotonic() - t0:.1f} s: {self.failure()}", flush=True)
        return got[:-1] if got[-1] is not None else None

    def failure(self):
        """What became of an engine that did not answer: it ended (its exit code and what it
        wrote on standard error), Wine failed (its messages), or it runs on without answering
        (its threads' states, where the system shows them). With the last commands and lines."""
        try:
            code = self.p.wait(timeout=2.0 if self.output_ended else 0.1)
        except subprocess.TimeoutExpired:
            code = None
        time.sleep(0.05)  # the stderr reader catches up
        err = "".join(self.stderr[-20:]).strip()
        wine = [l.strip() for l in self.stderr if re.match(r"^(wine|err:|.*wine client error)", l)]
        crash = [l for l in wine if "Unhandled" in l]  # Wine's report of the program's fault
        if crash:
            what = f"the engine crashed (exit {code}): {' | '.join(crash[-3:])}"
        elif wine:
            what = f"Wine failed (exit {code}): {' | '.join(wine[-5:])}"
        elif code is not None:
            signal = f" (signal {-code})" if code < 0 else ""
            what = f"the engine ended, exit code {code}{signal}; its standard error: {err[-800:]!r}"
        elif self.output_ended:
            what = "the engine closed its output but runs on"
        else:
            what = f"the engine runs on without answering; {self.thread_states()}"
        return (f"{what}; last commands {list(self.sent)}; last lines {list(self.recent)}")

    def thread_states(self):
        """The engine process's threads as Linux shows them (state and where each sleeps)."""
        states = []
        try:
            for t in sorted(os.listdir(f"/proc/{self.p.pid}/task")):
                with open(f"/proc/{self.p.pid}/task/{t}/stat") as f:
                    stat = f.read()
                with open(f"/proc/{self.p.pid}/task/{t}/wchan") as f:
                    wchan = f.read().strip()
                states.append(f"{stat.rsplit(')', 1)[1].split()[0]}:{wchan or '-'}")
        except OSError:
            return "its threads cannot be seen"
        return f"its {len(states)} threads (state:sleeping in): {' '.join(states)}"

    def drain(self, seconds):
        time.sleep(seconds)
        out = []
        while not self.lines.empty():
            out.append(self.lines.get()[1])
        return [line for line in out if line is not None]

    def quit(self, timeout=20):
        self.send("quit\n")
        try:
            code = self.p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            code = None
        time.sleep(0.05)  # the stderr reader catches up
        SANITIZER_REPORTS.extend(self.sanitizer_reports())
        return code

    def sanitizer_reports(self):
        return [line for line in self.stderr if "Sanitizer" in line or "runtime error" in line]


class Stockfish:
    """Legal-move and position oracle: stockfish's "go perft 1" and "d"."""

    PATHS = ("stockfish", "/usr/games/stockfish")

    def __init__(self, chess960=False):
        """chess960: positions are Chess960 ones, castling written as the king taking its own
        rook."""
        path = next((p for p in (shutil.which(x) for x in self.PATHS) if p), None)
        self.p = None
        if path:
            self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True, bufsize=1)
            if chess960:
                self.p.stdin.write("setoption name UCI_Chess960 value true\n")

    @property
    def available(self):
        return self.p is not None

    def _ask(self, commands, last):
        """Output lines up to and including the first that starts with `last`."""
        self.p.stdin.write(commands)
        self.p.stdin.flush()
        out = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                return out
            out.append(line.rstrip("\n"))
            if line.startswith(last):
                return out

    def legal_moves(self, fen, moves=()):
        """The legal moves after `moves` from `fen`, as coordinate text (promotions with their
        letter, one entry per piece)."""
        out = self._ask(f"position fen {fen} moves {' '.join(moves)}\ngo perft 1\n", "Nodes searched")
        return {line.split(":")[0] for line in out if re.match(r"^" + MOVE_TEXT + ":", line)}

    def fen(self, fen, moves=()):
        out = self._ask(f"position fen {fen} moves {' '.join(moves)}\nd\n", "Fen: ")
        return next(line[5:] for line in out if line.startswith("Fen: "))

    def line_is_legal(self, fen, moves):
        """True when every move of the line is legal in sequence from fen."""
        for i, m in enumerate(moves):
            if m not in self.legal_moves(fen, moves[:i]):
                return False
        return True

    def close(self):
        if self.p:
            self.p.stdin.write("quit\n")
            self.p.stdin.flush()
            self.p.wait()


class Results:
    """Named checks of one test script; prints failures and the summary line. A part of the
    script that cannot run is named with skip(): the script then ends as skipped (SKIP_CODE)
    unless a check failed."""

    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = []

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL: {name} {detail}", flush=True)
        return ok

    def skip(self, what, reason):
        """A part not run: what, and why (printed at once and again at the end)."""
        self.skipped.append(f"{what} ({reason})")
        print(f"skipped: {what} ({reason})", flush=True)

    def finish(self):
        self.check("no sanitizer reports", not SANITIZER_REPORTS, "".join(SANITIZER_REPORTS[:5]))
        for s in self.skipped:
            print(f"skipped: {s}")
        tail = f", {len(self.skipped)} skipped" if self.skipped else ""
        print(f"{self.passed} passed, {self.failed} failed{tail}")
        sys.exit(1 if self.failed else SKIP_CODE if self.skipped else 0)


def skip_all(script, reason):
    """The whole script cannot run: says why and ends as skipped."""
    print(f"{script}: {reason}; skipped", flush=True)
    sys.exit(SKIP_CODE)


def binary_arg():
    return os.path.abspath(sys.argv[1])
