#!/usr/bin/env python3
"""pychess's level slider against Quelt's strength options: games in pychess (the Debian
package) under Xvfb between Quelt at several levels of its slider and one fixed opponent
(stockfish at one level of its slider). pychess turns a level into engine options by itself
(UCI_LimitStrength and UCI_Elo spread over the option's range for levels up to 18, Skill Level,
a smaller clock, "go depth" at levels 1-3); nothing here sets an option of Quelt. Each game is
set up in pychess's New Game dialog (its settings seeded in pychess's config file), started
with the dialog's Start button, and saved by pychess when it is closed; the PGNs and the
commands pychess sent are kept in the output directory.

usage: pychess_levels.py <quelt launcher> <out dir> [--levels 1,5,10,20] [--games 4]
                         [--opponent-level 8] [--minutes 2] [--gain 1]
Prints one line per level (score against the opponent) and the options pychess sent to Quelt.
Skips (exit 77) without pychess, Xvfb, xdotool or stockfish, or when pychess does not come up
under Xvfb. A measurement, not a test: it has no verdict, and its games take about an hour (the
defaults: 16 games of 2 minutes a side), so no CTest runs it; run it by hand, in the background.
"""
import argparse
import configparser
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STOCKFISH = "/usr/games/stockfish"
START_BUTTON = (800, 615)  # the New Game dialog's Start Game on the 1280x1024 screen
RESULT = {4: "1-0", 5: "0-1", 3: "1/2-1/2"}  # pychess's game states at the end


# The exit code of a run that cannot happen here (CTest's SKIP_RETURN_CODE): pychess or a tool
# to drive it is missing, or pychess does not come up under Xvfb.
SKIP = 77


def tool(name):
    return shutil.which(name) or (f"/usr/games/{name}" if os.path.exists(f"/usr/games/{name}") else None)


def start_xvfb(screen="1280x1024x24"):
    """(process, ":N"): an X server on a display it chose free itself, so that runs beside other
    tests' servers never meet them."""
    r, w = os.pipe()
    p = subprocess.Popen([tool("Xvfb"), "-displayfd", str(w), "-screen", "0", screen], pass_fds=(w,),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(r, 16)
        if not got:
            break
        number += got
    os.close(r)
    return p, ":" + number.decode().strip()


class Pychess:
    """One pychess process with its own home, screen and engines (Quelt and stockfish only)."""

    def __init__(self, home, quelt):
        self.home = home
        self.bin = os.path.join(home, "bin")
        os.makedirs(self.bin, exist_ok=True)
        for name, target in (("quelt", quelt), ("stockfish", STOCKFISH)):
            if not os.path.exists(os.path.join(self.bin, name)):
                os.symlink(target, os.path.join(self.bin, name))
        self.env = dict(os.environ, HOME=home, PATH=self.bin + ":/usr/bin:/bin")
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env.pop(k, None)
        self.procs = []

    def start(self):
        xvfb, self.env["DISPLAY"] = start_xvfb()
        self.procs.append(xvfb)
        # A group of its own: pychess stops engines it does not need (SIGSTOP), and those it
        # started end with it instead of staying stopped.
        self.procs.append(subprocess.Popen([tool("pychess"), "--log-debug"], cwd=self.home, env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           start_new_session=True))

    def stop(self):
        for p in reversed(self.procs):
            if p is not self.procs[0]:  # pychess and its engines; the X server is the first
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except OSError:
                    pass
            p.kill()
            p.wait()
        self.procs = []

    def xdo(self, *args):
        subprocess.run([tool("xdotool"), *map(str, args)], env=self.env, capture_output=True)

    def log(self):
        paths = sorted(glob.glob(os.path.join(self.home, ".local", "share", "pychess", "*.log")))
        if not paths:
            return ""
        with open(paths[-1], encoding="utf-8", errors="replace") as f:
            return f.read()

    def engines(self):
        try:
            with open(os.path.join(self.home, ".config", "pychess", "engines.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return []

    def config(self, values):
        path = os.path.join(self.home, ".config", "pychess", "config")
        c = configparser.ConfigParser(interpolation=None)
        c.read(path)
        if "General" not in c:
            c["General"] = {}
        c["General"].update(values)
        with open(path, "w") as f:
            c.write(f)


def wait_for(predicate, timeout, step=1.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def discover(py, quelt):
    """First start: pychess checks Quelt (entered in engines.json as a person's engine list
    would have it) and finds stockfish on the PATH."""
    os.makedirs(os.path.join(py.home, ".config", "pychess"), exist_ok=True)
    with open(os.path.join(py.home, ".config", "pychess", "engines.json"), "w") as f:
        json.dump([{"name": "Quelt", "protocol": "uci", "command": quelt, "args": [], "recheck": True,
                    "country": "unknown", "comment": "", "level": 20}], f)
    py.config({"show_tip_at_startup": "False", "dont_show_externals_at_startup": "True"})
    py.start()
    ok = wait_for(lambda: len([e for e in py.engines() if e.get("md5")]) >= 2 and
                  any(e.get("command") == quelt and e.get("options") for e in py.engines()), 90)
    time.sleep(3)
    py.stop()
    if not ok and not any(e.get("md5") for e in py.engines()):
        # pychess checked no engine at all: it did not run here (no display, a broken install).
        print("pychess did not start under Xvfb; skipped")
        sys.exit(SKIP)
    if not ok:
        raise SystemExit(f"pychess did not list Quelt and stockfish: {[e.get('name') for e in py.engines()]}")


def play(py, quelt, level, opp_level, quelt_white, minutes, gain, games_dir):
    """One game from the New Game dialog; returns (result, quelt's log lines, pgn text)."""
    names = [e["name"] for e in sorted(py.engines(), key=lambda e: e["name"].lower())]
    q = 1 + next(i for i, e in enumerate(sorted(py.engines(), key=lambda e: e["name"].lower()))
                 if e.get("command") == quelt)
    s = 1 + next(i for i, n in enumerate(names) if n.lower().startswith("stockfish"))
    white, black = (q, s) if quelt_white else (s, q)
    wl, bl = (level, opp_level) if quelt_white else (opp_level, level)
    py.config({"whiteplayercombobox": str(white), "blackplayercombobox": str(black),
               "skillslider1": str(wl), "skillslider2": str(bl), "notimeradio": "False",
               "blitzradio": "True", "rapidradio": "False", "normalradio": "False",
               "classicalradio": "False", "playnormalradio": "True", "ngblitz min": str(minutes),
               "ngblitz gain": str(gain), "ngblitz moves": "0", "autosave": "True",
               "saveowngames": "False", "autosavepath": games_dir, "autosaveformat": "games",
               "hint_mode": "False", "spy_mode": "False"})
    py.start()
    time.sleep(15)  # pychess checks its engines at start-up
    py.xdo("key", "ctrl+n")
    time.sleep(3)
    py.xdo("mousemove", *START_BUTTON, "click", 1)
    ended = wait_for(lambda: re.search(r"GameModel\.end: .*Ending a game with status (\d+)", py.log()),
                     minutes * 60 * 4 + 600, 2.0)
    time.sleep(2)
    pgn_path = os.path.join(games_dir, "games.pgn")
    before = os.path.getsize(pgn_path) if os.path.exists(pgn_path) else 0
    py.xdo("key", "ctrl+w")  # closing the game saves it
    wait_for(lambda: os.path.exists(pgn_path) and os.path.getsize(pgn_path) > before, 20)
    log = py.log()
    py.stop()
    pgn = open(pgn_path).read()[before:] if os.path.exists(pgn_path) else ""
    result = RESULT.get(int(ended.group(1)), "*") if ended else "unfinished"
    sent = [l.split("DEBUG: ", 1)[1] for l in log.splitlines()
            if l[13:20] == "('Quelt" and re.search(r"DEBUG: (setoption|go )", l)]
    return result, sent, pgn


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quelt")
    ap.add_argument("out")
    ap.add_argument("--levels", default="1,5,10,20")
    ap.add_argument("--games", type=int, default=4)
    ap.add_argument("--opponent-level", type=int, default=8)
    ap.add_argument("--minutes", type=int, default=2)
    ap.add_argument("--gain", type=int, default=1)
    a = ap.parse_args()
    if not all(tool(t) for t in ("pychess", "Xvfb", "xdotool")) or not os.path.exists(STOCKFISH):
        print("pychess_levels: pychess, Xvfb, xdotool or stockfish is not installed; skipped")
        return SKIP
    quelt = os.path.abspath(a.quelt)
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    games_dir = os.path.join(out, "pgn")
    os.makedirs(games_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as home:
        py = Pychess(home, quelt)
        discover(py, quelt)
        summary = []
        for level in [int(x) for x in a.levels.split(",")]:
            score, results, options = 0.0, [], set()
            for g in range(a.games):
                quelt_white = g % 2 == 0
                r, sent, _ = play(py, quelt, level, a.opponent_level, quelt_white, a.minutes, a.gain,
                                  games_dir)
                points = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(r)
                if points is not None:
                    score += points if quelt_white else 1 - points
                results.append(f"{'W' if quelt_white else 'B'}:{r}")
                options |= {l for l in sent if l.startswith("setoption")}
                gos = sorted({re.sub(r"\d+", "N", l) for l in sent if l.startswith("go ")})
                with open(os.path.join(out, f"level{level}-game{g + 1}.sent"), "w") as f:
                    f.write("\n".join(sent) + "\n")
                print(f"level {level} game {g + 1}: Quelt {'White' if quelt_white else 'Black'} {r}", flush=True)
            line = (f"level {level}: {score:g}/{a.games} against stockfish at pychess level "
                    f"{a.opponent_level} ({' '.join(results)}); pychess sent: "
                    f"{'; '.join(sorted(options))}; searches: {', '.join(gos)}")
            summary.append(line)
            print(line, flush=True)
        with open(os.path.join(out, "summary.txt"), "w") as f:
            f.write("\n".join(summary) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
