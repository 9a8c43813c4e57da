#!/usr/bin/env python3
"""A person's session in pychess (the Debian package) under Xvfb, driven with xdotool: Quelt is
added in the Engines dialog (New, its file chosen), its tablebase path set in the dialog's
Options, a game against it with hint analysis on (Ctrl+H) and a takeback (Ctrl+Z), several
minutes long. Counted: dialogs that pop up (the error dialogs pychess shows for an engine's
"tellusererror"), whether pychess offers Quelt as analyser, and whether the path set in the
dialog reached Quelt ("Found 145 syzygy tablebases." in pychess's engine log).

usage: pychess_session.py <quelt launcher> <syzygy dir> [minutes=3] [screenshot dir] [xboard|uci]
pychess finds that Quelt speaks UCI when it adds it; with "xboard" (the default) the protocol
is switched to xboard in the dialog, as a person who prefers it would.
Runs at 1280x1024, where pychess places its windows the same way every time. Exits 1 when a
check fails; skips (exit 77) without pychess, Xvfb, xdotool or xclip, or when pychess does not
come up under Xvfb. The CTest pychess-session runs it for two minutes in xboard. Over UCI
("uci") pychess's option list of Quelt has more rows than it shows and scrolls, and the clicks
on the SyzygyPath row do not reliably set it (the two tablebase checks fail): run that mode by
hand, with a screenshot directory, and watch the dialog.
"""
import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import START_FEN, Results, Stockfish  # noqa: E402
from pychess_levels import SKIP, start_xvfb  # noqa: E402

ENGINE, TABLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MINUTES = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
SHOTS = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] != "-" else None
PROTOCOL = sys.argv[5] if len(sys.argv) > 5 else "xboard"
R = Results()


def tool(name):
    return shutil.which(name) or (f"/usr/games/{name}" if os.path.exists(f"/usr/games/{name}") else None)


PYCHESS, XVFB, XDOTOOL, XCLIP = tool("pychess"), tool("Xvfb"), tool("xdotool"), tool("xclip")
IMPORT = tool("import")
if not (PYCHESS and XVFB and XDOTOOL and XCLIP):
    print("pychess_session: pychess, Xvfb, xdotool or xclip is not installed; skipped")
    sys.exit(SKIP)
SCALE = 1.0  # pixel positions below are of the 1280x1024 screen

# Where things are on the 1280x1024 screen.
EDIT_MENU, ENGINES_ITEM = (395, 19), (430, 95)
NEW_BUTTON, SAVE_BUTTON, OPTIONS_TAB = (457, 566), (890, 566), (719, 203)
ENGINE_ROW, PROTOCOL_COMBO = (483, 224), (821, 434)
OPPONENT_COMBO, START_GAME = (553, 287), (529, 347)
BOARD_A1, SQUARE = (404, 459), 39.05


class Session:
    def __init__(self, home):
        self.home = home
        self.xvfb, display = start_xvfb()
        # pychess checks every engine it finds on the PATH when it first starts (in /usr/games:
        # stockfish, toga2, glaurung, ...), which on a busy machine outlasts the waits below:
        # it gets only the system's directories.
        self.env = dict(os.environ, HOME=home, DISPLAY=display,
                        PATH=os.path.dirname(ENGINE) + ":/usr/bin:/bin")
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env.pop(k, None)
        config = os.path.join(home, ".config", "pychess")
        os.makedirs(config)
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[General]\nshow_tip_at_startup = False\ndont_show_externals_at_startup = True\n")
        # A group of its own: pychess stops engines it does not need (SIGSTOP), and those it
        # started end with it instead of staying stopped.
        self.pychess = subprocess.Popen([PYCHESS, "--log-debug"], cwd=home, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.shot = 0

    def xdo(self, *args):
        return subprocess.run([XDOTOOL, *map(str, args)], env=self.env, capture_output=True,
                              text=True).stdout

    def click(self, at, pause=1.0):
        self.xdo("mousemove", round(at[0] * SCALE), round(at[1] * SCALE), "click", 1)
        time.sleep(pause)

    def paste(self, text, location=True):
        """Pastes text (into the file chooser's location entry when location is set)."""
        subprocess.run([XCLIP, "-selection", "clipboard"], input=text, text=True, env=self.env)
        if location:
            self.xdo("key", "ctrl+l")
            time.sleep(0.5)
            self.xdo("key", "ctrl+a")
        self.xdo("key", "ctrl+v")
        time.sleep(0.5)

    def windows(self):
        """Names of the visible top-level windows."""
        ids = self.xdo("search", "--onlyvisible", "--name", "").split()
        return [self.xdo("getwindowname", w).strip() for w in ids]

    def screenshot(self, name):
        if SHOTS and IMPORT:
            self.shot += 1
            subprocess.run([IMPORT, "-window", "root", os.path.join(SHOTS, f"{self.shot:02d}-{name}.png")],
                           env=self.env, capture_output=True)

    def log(self):
        text = ""
        for path in sorted(glob.glob(os.path.join(self.home, ".local", "share", "pychess", "*.log"))):
            with open(path, encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text

    def engines(self):
        try:
            with open(os.path.join(self.home, ".config", "pychess", "engines.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return []

    def close(self):
        try:
            os.killpg(self.pychess.pid, signal.SIGKILL)
        except OSError:
            pass
        for p in (self.pychess, self.xvfb):
            p.kill()
            p.wait()


def square(name):
    f, r = "abcdefgh".index(name[0]), int(name[1])
    return (BOARD_A1[0] + SQUARE * f, BOARD_A1[1] - SQUARE * (r - 1))


def wait_for(predicate, timeout, step=0.5):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def engine_moves(log):
    """The moves of Quelt that pychess played on its board, in order."""
    return re.findall(r"got move=([a-h][1-8][a-h][1-8][qrbn]?) from [Qq]uelt", log)


def main(s):
    sf = Stockfish()
    if not wait_for(lambda: any("PyChess" in w for w in s.windows()), 90):
        print("pychess_session: pychess did not start under Xvfb; skipped")
        return False
    time.sleep(5)
    s.screenshot("start")
    # Edit > Engines > New: the file chooser takes the engine's path.
    s.click(EDIT_MENU)
    s.click(ENGINES_ITEM, 2)
    s.click(NEW_BUTTON, 2)
    # The location entry completes names while they are typed, so the path is pasted, as a
    # person copying it would.
    s.paste(ENGINE)
    s.screenshot("file-chosen")
    s.xdo("key", "Return")
    quelt = wait_for(lambda: next((e for e in s.engines() if e.get("command") == ENGINE and e.get("md5")), None), 30)
    s.screenshot("engine-added")
    R.check("Quelt added through the Engines dialog", quelt is not None, repr([e.get("name") for e in s.engines()]))
    if PROTOCOL == "xboard" and quelt and quelt.get("protocol") != "xboard":
        # Environment tab: Protocol uci -> xboard; saved, pychess asks the engine again.
        s.click(PROTOCOL_COMBO)
        s.xdo("key", "Down")
        s.xdo("key", "Return")
        time.sleep(1)
        s.screenshot("protocol")
        s.click(SAVE_BUTTON, 2)
        quelt = wait_for(lambda: next((e for e in s.engines() if e.get("command") == ENGINE and
                                       e.get("protocol") == "xboard" and e.get("options")), None), 30)
        R.check("switched to xboard, pychess reads its features again", quelt is not None,
                repr([(e.get("name"), e.get("protocol")) for e in s.engines()]))
        s.click(EDIT_MENU)
        s.click(ENGINES_ITEM, 2)
        s.click(ENGINE_ROW)
    R.check("pychess reads Quelt's settings: MultiPV and SyzygyPath",
            quelt is not None and {"MultiPV", "SyzygyPath"} <= {o["name"] for o in quelt.get("options", [])})
    # Options tab: the tablebase path in the SyzygyPath row, then Save. (Over UCI the list has
    # more rows than it shows and scrolls: the row is not reliably reached so.)
    s.click(OPTIONS_TAB)
    options = [o["name"] for o in (quelt or {}).get("options", [])]
    row = (810, 313 + 24 * sorted(options, key=str.lower).index("SyzygyPath")) if "SyzygyPath" in options else (810, 409)
    s.click(row)
    s.click(row)
    s.xdo("key", "ctrl+a")
    s.paste(TABLES, location=False)
    s.xdo("key", "Return")
    time.sleep(0.5)
    s.screenshot("tablebase-path")
    s.click(SAVE_BUTTON, 2)
    saved = next((e for e in s.engines() if e.get("command") == ENGINE), {})
    R.check("the dialog saved the tablebase path",
            any(o.get("name") == "SyzygyPath" and o.get("value") == TABLES for o in saved.get("options", [])))
    # A game against Quelt (the last engine of the opponent list).
    s.click(OPPONENT_COMBO)
    s.xdo("key", "End")
    s.xdo("key", "Return")
    time.sleep(1)
    s.click(START_GAME, 5)
    s.xdo("key", "ctrl+h")  # hint mode: the analyser runs on every position
    time.sleep(5)
    s.screenshot("game")
    # The session lasts its minutes, and at least 8 plies however slow the machine is.
    moves, takebacks, end = [], 0, time.monotonic() + MINUTES * 60
    while (time.monotonic() < end or len(moves) < 8) and len(moves) < 60:
        legal = sorted(sf.legal_moves(START_FEN, moves)) if sf.available else []
        if not legal:
            break
        ours = random.Random(len(moves)).choice([m for m in legal if len(m) == 4] or legal)
        before = len(engine_moves(s.log()))
        s.click(square(ours[:2]), 0.5)
        s.click(square(ours[2:4]), 0.5)
        reply = wait_for(lambda: len(engine_moves(s.log())) > before and engine_moves(s.log())[-1], 60)
        if not reply:
            R.check(f"Quelt answers {ours}", False)
            break
        moves += [ours, reply]
        time.sleep(8)  # the hint analysis runs meanwhile
        if len(moves) == 6 and takebacks == 0:
            s.xdo("key", "ctrl+z")  # takes back the engine's move and ours
            time.sleep(3)
            moves = moves[:-2]
            takebacks += 1
            s.screenshot("takeback")
    # The game may be over before the time is: the analysis goes on meanwhile.
    while time.monotonic() < end:
        time.sleep(5)
    s.screenshot("end")
    log = s.log()
    if SHOTS:
        with open(os.path.join(SHOTS, "pychess.log"), "w") as f:
            f.write(log)
    dialogs = [w for w in s.windows() if w and "PyChess" not in w and "Quelt" not in w and w != "root - Quelt"]
    errors = [l for l in log.splitlines() if "tellusererror" in l and "8/8/8/8/8/8/8/8" not in l]
    parked = sum(1 for l in log.splitlines() if "tellusererror" in l and "8/8/8/8/8/8/8/8" in l)
    lines = len(re.findall(r"\('Quelt[^']*', [^)]*\) DEBUG: (?:info depth|\d+ -?\d+ \d+ \d+ )", log))
    print(f"  {MINUTES:g} minutes: {len(moves)} plies played, {takebacks} takeback, {lines} thinking "
          f"lines, {parked} parking setboards answered, windows at the end: {s.windows()}")
    R.check("Quelt answered every move", len(moves) >= 8, str(len(moves)))
    R.check("0 error dialogs (no tellusererror pychess would show)", not errors and not dialogs,
            repr(errors[:3] + dialogs[:3]))
    R.check("hint analysis ran with Quelt", re.search(
        r"\('Quelt[^']*', [^)]*\) DEBUG: (analyze|go infinite|go movetime)", log) is not None)
    quelt = next((e for e in s.engines() if e.get("command") == ENGINE), quelt)
    if PROTOCOL == "xboard":
        R.check("pychess knows Quelt can analyse (feature analyze=1)", bool(quelt and quelt.get("analyze")))
    conf = open(os.path.join(s.home, ".config", "pychess", "config")).read()
    R.check("pychess offers Quelt as analyser (its hint engine)",
            quelt is not None and f"ana_combobox = {quelt.get('md5')}" in conf)
    if os.path.exists(os.path.join(TABLES, "KQPvKQ.rtbw")):
        R.check("the tablebase path set in the dialog reached Quelt",
                "Found 145 syzygy tablebases." in log)
    else:
        print(f"  {TABLES} holds no tables: whether the path reached Quelt is not checked")
    sf.close()
    return True


with tempfile.TemporaryDirectory() as home:
    session = Session(home)
    try:
        ran = main(session)
    finally:
        session.close()
if not ran:
    sys.exit(SKIP)
R.finish()
