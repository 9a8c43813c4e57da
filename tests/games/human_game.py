#!/usr/bin/env python3
"""A person playing the engine in real xboard (headless, under Xvfb): the user's moves are typed
into the board window and the takeback is xboard's own Retract Move (Ctrl+X), as a person
does it. The engine must answer the first move, and after the takeback both sides must agree
(the moves that follow are accepted and answered).

usage: human_game.py <engine binary>
Skips (exit 77, CTest's skip code) when xboard, Xvfb or xdotool is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import START_FEN, Results, Stockfish, skip_all  # noqa: E402

ENGINE = os.path.abspath(sys.argv[1])
R = Results()


def tool(name):
    return shutil.which(name) or (f"/usr/games/{name}" if os.path.exists(f"/usr/games/{name}") else None)


XBOARD, XVFB, XDOTOOL = tool("xboard"), tool("Xvfb"), tool("xdotool")
if not (XBOARD and XVFB and XDOTOOL):
    skip_all("human_game", "xboard, Xvfb or xdotool is not installed")


def start_xvfb(geometry):
    """Xvfb on a display of its own choice (-displayfd: free when it starts, so that two test
    runs never meet on one number): the process and the display's name."""
    r, w = os.pipe()
    xvfb = subprocess.Popen([XVFB, "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0",
                             geometry], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:  # the number comes when the server takes connections
        number = f.readline().strip()
    return xvfb, f":{number}" if number else None


class Xboard:
    def __init__(self, work):
        self.xvfb, self.display = start_xvfb("1024x768x24")
        self.env = dict(os.environ, DISPLAY=self.display or ":none")
        self.debug = os.path.join(work, "xboard.debug")
        self.xboard = subprocess.Popen(
            [XBOARD, "-fcp", ENGINE, "-fd", work, "-initialMode", "MachineBlack", "-mps", "40",
             "-tc", "5", "-inc", "0", "-ponder", "-debug", "-nameOfDebugFile", self.debug,
             "-saveSettingsOnExit", "false", "-popupExitMessage", "false"],
            cwd=work, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log(self):
        try:
            with open(self.debug, encoding="latin-1") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_log(self, pattern, start, timeout):
        """The first debug line after line `start` that matches, and its index."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            lines = self.log()
            for i in range(start, len(lines)):
                m = re.search(pattern, lines[i])
                if m:
                    return m, i
            time.sleep(0.1)
        return None, len(self.log())

    def xdo(self, *args):
        return subprocess.run([XDOTOOL, *args], env=self.env, capture_output=True, text=True).stdout

    def board(self):
        for w in self.xdo("search", "--onlyvisible", "--class", "xboard").split():
            if "Quelt" in self.xdo("getwindowname", w):
                return w
        return None

    def type_move(self, move):
        w = self.board()
        self.xdo("windowfocus", "--sync", w)
        self.xdo("type", "--delay", "60", move)
        time.sleep(0.3)
        self.xdo("key", "Return")

    def retract(self):
        self.xdo("windowfocus", "--sync", self.board())
        self.xdo("key", "ctrl+x")

    def close(self):
        for p in (self.xboard, self.xvfb):
            p.kill()
            p.wait()


SF = Stockfish()
with tempfile.TemporaryDirectory() as work:
    x = Xboard(work)
    try:
        R.check("Xvfb started", x.display is not None)
        _, at = x.wait_log(r">first : ping", 0, 30.0)
        x.wait_log(r"<first : pong", at, 30.0)
        time.sleep(0.5)
        x.type_move("e2e4")
        sent, at = x.wait_log(r">first : e2e4", 0, 20.0)
        R.check("xboard sent the typed move", sent is not None)
        reply, at = x.wait_log(r"<first : move (\S+)", at, 120.0)
        R.check("the engine answers the first move", reply is not None)
        if reply:
            R.check("the answer is legal",
                    not SF.available or reply.group(1) in SF.legal_moves(START_FEN, ["e2e4"]))
            time.sleep(1.0)
            x.retract()
            took, at = x.wait_log(r">first : (remove|undo)", at, 20.0)
            R.check("Retract Move reaches the engine", took is not None)
            x.type_move("d2d4")
            _, at = x.wait_log(r">first : d2d4", at, 20.0)
            second, at = x.wait_log(r"<first : move (\S+)", at, 120.0)
            R.check("after the takeback d2d4 is answered", second is not None)
            if second and SF.available:
                moves = ["d2d4", second.group(1)]
                R.check("the answer fits the position after the takeback",
                        second.group(1) in SF.legal_moves(START_FEN, ["d2d4"]))
                nxt = sorted(SF.legal_moves(START_FEN, moves))
                move = "b1c3" if "b1c3" in nxt else nxt[0]
                x.type_move(move)
                _, at = x.wait_log(rf">first : {move}", at, 20.0)
                third, at = x.wait_log(r"<first : move (\S+)|Illegal", at, 120.0)
                R.check("both sides agree: the next move is accepted and answered",
                        third is not None and third.group(0).startswith("<first : move"),
                        repr(third.group(0) if third else None))
        R.check("no illegal move anywhere", not any("Illegal move" in l for l in x.log()))
    finally:
        x.close()
SF.close()
R.finish()
