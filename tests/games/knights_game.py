#!/usr/bin/env python3
"""A whole game in KDE's knights (headless, under Xvfb), the engine playing both sides over the
xboard protocol: knights sends no "protover" and no "post", and reads every line an engine
writes as a move or a command (thinking lines once crashed it). One side plays at full
strength, the other at the lowest level, so that the game ends in mate rather than in a long
draw knights does not adjudicate.

What is checked: knights and both engines run to the end; every move of the game is legal
(stockfish replays it when installed); the game ends in mate or stalemate within the limit; the
engines never write a thinking line, and never answer a move with "Illegal move". The final
position is saved as a screenshot (ImageMagick's import) when it can be.

usage: knights_game.py <engine binary> [screenshot.png] [minutes=15]
Skips (exit 0) when knights, Xvfb or xdotool is missing. Too slow and too dependent on a GUI's
layout for CI: run it by hand (apt-get install knights xvfb xdotool imagemagick).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from enginelib import START_FEN, THINK, Results, Stockfish  # noqa: E402

ENGINE = os.path.abspath(sys.argv[1])
SHOT = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
MINUTES = float(sys.argv[3]) if len(sys.argv) > 3 else 15.0
R = Results()


def tool(name):
    return shutil.which(name) or (f"/usr/games/{name}" if os.path.exists(f"/usr/games/{name}") else None)


KNIGHTS, XVFB, XDOTOOL, IMPORT = tool("knights"), tool("Xvfb"), tool("xdotool"), tool("import")
if not (KNIGHTS and XVFB and XDOTOOL):
    print("knights_game: knights, Xvfb or xdotool is not installed; skipped")
    sys.exit(0)

# Two engine configurations; each wrapper logs what knights sends and what the engine answers,
# one pair of files per engine process.
WRAPPER = """#!/bin/sh
tee "{work}/in.{name}.$$" | {prefix}"{engine}" | tee "{work}/out.{name}.$$"
"""
# The weak side's settings go first: "option" is no "uci", so the engine serves xboard.
WEAK_PREFIX = "{ printf 'option UCI_LimitStrength=1\\noption UCI_Elo=700\\n'; cat; } | "


def knightsrc(work):
    return f"""[Protocols]
player1Protocol=XBoard
player2Protocol=XBoard
player1Program=Quelt
player2Program=Weak
programs=quelt-full,quelt-weak
engineConfigurations=Quelt:quelt-full:xboard,Weak:quelt-weak:xboard
color=White

[Time Control]
timeEnabled=true
timeLimit=5
timeIncrement=1
numberOfMoves=40

[Preferences]
playSounds=false
showConsole=false

[Accessibility]
speakOpponentsMoves=false
"""


# Where knights 22.12 shows its toolbar's "New" button, from the window's corner.
NEW_BUTTON = (25, 38)


def free_display():
    for n in range(150, 250):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return f":{n}"
    return ":249"


def windows(env):
    p = subprocess.run([XDOTOOL, "search", "--name", ".", "getwindowname", "%@"], env=env,
                       capture_output=True, text=True)
    return set(p.stdout.splitlines())


def logs(work, kind):
    """Per engine process (by file name): its lines."""
    out = {}
    for path in sorted(glob.glob(os.path.join(work, f"{kind}.*"))):
        with open(path, encoding="latin-1") as f:
            out[os.path.basename(path)] = f.read().splitlines()
    return out


def game_moves(work):
    """The game as the full-strength engine saw it: its own moves and the ones it was sent, in
    order, and whether it played White (told "go" before any move came)."""
    ins, outs = logs(work, "in.full"), logs(work, "out.full")
    if not ins or not outs:
        return [], None
    sent = [l.strip() for l in next(iter(ins.values()))]
    received = [l for l in sent if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?$", l)]
    played = [l.split()[1] for l in next(iter(outs.values())) if l.startswith("move ")]
    white = "go" in sent and (not received or sent.index("go") < sent.index(received[0]))
    first, second = (played, received) if white else (received, played)
    moves = []
    for i in range(max(len(first), len(second))):
        moves += first[i:i + 1] + second[i:i + 1]
    return moves, white


def main():
    work = tempfile.mkdtemp(prefix="knights-game-")
    home, bindir = os.path.join(work, "home"), os.path.join(work, "bin")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(bindir)
    for name, prefix in (("full", ""), ("weak", WEAK_PREFIX)):
        path = os.path.join(bindir, f"quelt-{name}")
        with open(path, "w") as f:
            f.write(WRAPPER.format(work=work, name=name, prefix=prefix, engine=ENGINE))
        os.chmod(path, 0o755)
    with open(os.path.join(home, ".config", "knightsrc"), "w") as f:
        f.write(knightsrc(work))
    display = free_display()
    env = dict(os.environ, DISPLAY=display, HOME=home, PATH=bindir + ":" + os.environ["PATH"],
               XDG_RUNTIME_DIR=os.path.join(work, "run"), QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    xvfb = subprocess.Popen([XVFB, display, "-screen", "0", "1280x1024x24"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    knights = None
    try:
        time.sleep(1.5)
        knights = subprocess.Popen([KNIGHTS], env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(work, "knights.stderr"), "w"))
        end = time.monotonic() + 30
        while "Knights" not in windows(env) and time.monotonic() < end:
            time.sleep(0.5)
        if "Knights" not in windows(env):
            print("knights_game: knights shows no window; skipped")
            return
        time.sleep(2.0)
        # The new-game dialog (Game > New), with the players and clock of knightsrc; OK.
        # No window manager gives the focus: the toolbar's first button ("New") is clicked.
        subprocess.run([XDOTOOL, "search", "--name", "^Knights$", "mousemove", "--window", "%1",
                        str(NEW_BUTTON[0]), str(NEW_BUTTON[1]), "click", "1"], env=env)
        end = time.monotonic() + 15
        while not any(w.startswith("New Game") for w in windows(env)) and time.monotonic() < end:
            time.sleep(0.5)
        if not any(w.startswith("New Game") for w in windows(env)):
            print("knights_game: knights' new-game dialog did not open; skipped")
            return
        subprocess.run([XDOTOOL, "key", "Return"], env=env)
        # The game: until the engine's log shows the end, knights ends, or the time is up.
        end, ended, crashed = time.monotonic() + MINUTES * 60, None, False
        sf = Stockfish()
        while time.monotonic() < end:
            time.sleep(3.0)
            if knights.poll() is not None:
                crashed = True
                break
            moves, white = game_moves(work)
            if sf.available and moves and not sf.legal_moves(START_FEN, moves):
                ended = "mate or stalemate"
                time.sleep(3.0)
                break
        R.check("knights runs through the game (no crash)", not crashed and knights.poll() is None,
                f"exit {knights.poll()}")
        if SHOT and IMPORT:
            subprocess.run([IMPORT, "-window", "root", SHOT], env=env)
            print(f"  final position: {SHOT}")
        moves, white = game_moves(work)
        print(f"  {len(moves)} plies, the full-strength engine played {'White' if white else 'Black'}: "
              f"{' '.join(moves)}")
        if sf.available:
            R.check("every move of the game is legal", sf.line_is_legal(START_FEN, moves), " ".join(moves))
            R.check("the game ends in mate or stalemate", ended is not None, f"{len(moves)} plies")
            sf.close()
        for name, lines in {**logs(work, "out.full"), **logs(work, "out.weak")}.items():
            thinking = [l for l in lines if THINK.match(l)]
            R.check(f"{name}: no thinking line (knights never sends post)", not thinking, repr(thinking[:2]))
            illegal = [l for l in lines if l.startswith("Illegal move")]
            R.check(f"{name}: no move refused", not illegal, repr(illegal[:2]))
        sent = sorted({l.split()[0] for lines in logs(work, "in.full").values() for l in lines if l.strip()
                       and not re.match(r"^[a-h][1-8]", l)})
        print(f"  knights sent the commands: {' '.join(sent)}")
        print(f"  logs in {work}")
    finally:
        if knights and knights.poll() is None:
            knights.terminate()
            try:
                knights.wait(timeout=10)
            except subprocess.TimeoutExpired:
                knights.kill()
        xvfb.terminate()
        xvfb.wait()


main()
R.finish()
