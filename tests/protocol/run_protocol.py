#!/usr/bin/env python3
"""Protocol tests: start an engine binary over pipes, write what a GUI writes, compare stdout.

usage: run_protocol.py <binary> <variant> [session-file]
variant: std, nomem, popcnt or diag (which feature lines to expect).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

BINARY, VARIANT = os.path.abspath(sys.argv[1]), sys.argv[2]
SESSION = sys.argv[3] if len(sys.argv) > 3 else None

FEATURES = ("feature setboard=1\nfeature smp=1\n" +
            ("" if VARIANT == "nomem" else "feature memory=1\n") +
            'feature egt="syzygy"\nfeature myname="Quelt 1.4"\nfeature ping=1\n'
            'feature sigint=0 sigterm=0\nfeature analyze=1\nfeature variants="normal,fischerandom"\n'
            'feature option="MultiPV -spin 1 1 32"\nfeature option="SyzygyPath -path "\n'
            'feature option="Skill Level -spin 20 0 20"\nfeature option="UCI_LimitStrength -check 0"\n'
            'feature option="UCI_Elo -spin 1500 700 2150"\n'
            'feature option="CoefficientFile -file "\n'
            "feature done=1\n")


def refused(fen=None):
    """The answer to a refused setboard: the position named (none when there was no text)."""
    return f"tellusererror Illegal position: {fen}\n" if fen else "tellusererror Illegal position\n"

STARTED = "Quelt 1.4 started sucessfully\n"
# Start-up looks for tablebases in the default directory, then in the environment (unset here).
COUNTS = "Found 0 syzygy tablebases.\n" * 2


def drain(stream, into):
    """Reads stream to its end into a bytearray, as it arrives."""
    for chunk in iter(lambda: stream.read1(4096), b""):
        into.extend(chunk)


def run(steps, timeout=20):
    """Runs the engine through steps; returns (stdout, exit code, stderr): stderr is what the
    engine (or the program that runs it, such as Wine) wrote there, for a failure's report.

    A step is a string (written as is), a float (seconds to wait) or "SIGINT"/"SIGTERM"."""
    with tempfile.TemporaryDirectory() as cwd:
        env = {k: v for k, v in os.environ.items() if k not in ("RTBWDIR", "RTBZDIR")}
        p = subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=cwd, env=env)
        out, err = bytearray(), bytearray()
        readers = [threading.Thread(target=drain, args=(f, b))
                   for f, b in ((p.stdout, out), (p.stderr, err))]
        for r in readers:
            r.start()
        deadline = time.monotonic() + timeout
        for s in steps:
            if isinstance(s, float):
                time.sleep(s)
            elif s in ("SIGINT", "SIGTERM"):
                # A GUI signals an engine that is up and running, never one still starting (a
                # program under Wine may take a second or more to start on a busy machine).
                while not out.startswith(COUNTS.encode()) and time.monotonic() < deadline:
                    time.sleep(0.01)
                p.send_signal(signal.SIGINT if s == "SIGINT" else signal.SIGTERM)
                time.sleep(0.05)
            else:
                try:
                    p.stdin.write(s.encode())
                    p.stdin.flush()
                except BrokenPipeError:
                    break
        try:
            p.stdin.close()
        except BrokenPipeError:
            pass
        try:
            p.wait(timeout=max(1.0, deadline - time.monotonic()))
            code = p.returncode
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            code = None
        for r in readers:
            r.join()
        err = err.decode(errors="replace")
        text = out.decode(errors="replace") + ("<timeout>" if code is None else "")
        if not text.startswith(COUNTS):
            return "<no start-up count lines> " + text, code, err
        return text[len(COUNTS):], code, err


CASES = []


def case(name, steps, expected, code=0):
    CASES.append((name, steps, expected, code))


case("xboard and protover answer the start text and the feature lines in order",
     ["xboard\n", "protover 2\n", "quit\n"], STARTED + FEATURES)
case("accepted lines and unknown words are ignored whole",
     ["xboard\nprotover 2\naccepted setboard\naccepted smp\naccepted memory\n",
      "accepted egt\naccepted done\nrandom\npost\ncomputer\nrating 2000 1800\nping 1\n",
      "new\nforce\naccepted setboard\ne2e4\ne2e4\nquit\n"],
     STARTED + FEATURES + "pong 1\nIllegal move: e2e4\n")
case("an illegal move is answered and changes nothing",
     ["new\nforce\ne2e5\ne2e4\ne7e5\ng1g3\ne1e2\nquit\n"],
     "Illegal move: e2e5\nIllegal move: g1g3\n")
case("malformed move text is illegal",
     ["new\nforce\ne2e4xyz\ne2e4\nquit\n"], "Illegal move: e2e4xyz\n")
case("a promotion letter on a non-promotion is ignored",
     ["new\nforce\ne2e4n\nd7d5\ne4d5\nquit\n"], "")
case("a promotion letter picks the piece",
     ["setboard 4k3/P7/8/8/8/8/8/4K3 w - - 0 1\na7a8n\ne8d7\na8b6\nquit\n"], "")
case("an under-promoted knight does not move like a queen",
     ["setboard 4k3/P7/8/8/8/8/8/4K3 w - - 0 1\na7a8n\ne8d7\na8a1\nquit\n"],
     "Illegal move: a8a1\n")
case("castling, en passant and promotion arrive as coordinate moves",
     ["setboard r3k2r/8/8/8/4p3/8/3P3P/R3K2R w KQkq - 0 1\n",
      "e1g1\ne8c8\nd2d4\ne4d3\nh2h4\nd3d2\nf1f2\nd2d1r\nquit\n"], "")
# A refused position is reported; no move is played or accepted until a valid one arrives.
case("setboard without kings is refused",
     ["new\nforce\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\ne2e4\ngo\n", 0.5,
      "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nforce\ne2e4\nquit\n"],
     refused("8/8/8/8/8/8/8/8 w - - 0 1") + "Illegal move: e2e4\n")
case("setboard with garbage is refused",
     ["new\nsetboard hello world\nsetboard\ne2e4\nnew\nforce\ne2e4\nquit\n"],
     refused("hello world") + refused() + "Illegal move: e2e4\n")
case("setboard with the side not to move in check is refused",
     ["new\nforce\nsetboard 4k3/8/8/8/8/8/8/4K2r b - - 0 1\ngo\n", 0.5, "quit\n"],
     refused("4k3/8/8/8/8/8/8/4K2r b - - 0 1"))
case("an upper-case side and a FEN without its clock fields are accepted",
     ["new\nforce\nsetboard 4k3/8/8/8/8/8/3Q4/4K3 W - -\nd2d7\nquit\n"], "")
case("white and black set the side to move",
     ["new\nforce\nblack\ne2e4\ne7e5\nwhite\ne2e4\nquit\n"], "Illegal move: e2e4\n")
case("a side change that would leave a king in check is refused",
     ["setboard 4k3/8/8/8/8/8/8/4K2r w - - 0 1\nblack\ne1d2\nquit\n"], "")
case("name takes the rest of its line",
     ["new\nforce\nname e2e4 d2d4\ne2e4\nquit\n"], "")
case("clock and level commands print nothing",
     ["new\nlevel 40 5 0\nlevel 0 0:30 1\nlevel 0 0:20 0.5\ntime 6000\notim 5900\n",
      "time 100\ntime 0\nhard\neasy\nforce\ne2e4\ne7e5\nquit\n"], "")
case("result sets up the start position",
     ["new\nforce\ne2e4\nresult 1-0 {White mates}\ne2e4\nresult *\nquit\n"], "")
case("force mode records moves for both sides",
     ["new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nquit\n"], "")
case("a command split across two writes runs once complete",
     ["new\ne2", 0.2, "e5\n", 0.2, "quit\n"], "Illegal move: e2e5\n")
case("an oversized line is dropped without harm, and said",
     ["new\n" + "x" * 40000 + "\ne2e5\n" + "setboard " + "8/" * 9000 + "\nquit\n"],
     "Error (line too long): " + "x" * 64 + "\nIllegal move: e2e5\n"
     "Error (line too long): setboard " + "8/" * 27 + "8\n")
case("SIGINT does not end the engine",
     ["xboard\n", "SIGINT", "protover 2\n", "SIGINT", "quit\n"], STARTED + FEATURES)
case("end of input ends the engine", ["new\n"], "")
case("numbers and arguments that are missing are harmless, and answered",
     ["time\notim\nlevel\ncores\nmemory\nmemory 0\nprotover\negtpath\nsetboard\nresult\n",
      "st\nsd\nping\nwhite\nblack\ne2e4\nquit\n"],
     "".join(f"Error (bad argument): {c}\n" for c in ("time", "otim", "level", "cores")) +
     ("" if VARIANT == "nomem" else "Error (bad argument): memory\nError (bad argument): memory 0\n") +
     FEATURES + "Error (bad argument): egtpath\n" + refused() +
     "".join(f"Error (bad argument): {c}\n" for c in ("st", "sd", "ping")) + "Illegal move: e2e4\n")
case("many moves overflow no history",
     ["new\nforce\n" + "g1f3\ng8f6\nf3g1\nf6g8\n" * 400 + "e2e4\nquit\n"], "")
if VARIANT == "nomem":
    case("memory is not a command without the memory option",
         ["memory 64\nprotover 2\nquit\n"], FEATURES)
else:
    case("memory sizes are accepted", ["memory 64\nmemory 1\nmemory 99999999\nprotover 2\nquit\n"],
         FEATURES)


def session_steps(path):
    """What xboard 4.9 sent in a recorded session (lines 'xboard> ...' and signals), with the
    recorded engine's own moves sent as moves too, so that the game stays whole in force mode."""
    steps = []
    for line in open(path, encoding="utf-8"):
        if not re.match(r"^\[\s*[\d.]+\] ", line):
            continue  # the file's description
        if "engine< move " in line:
            steps.append(line.split("engine< move ", 1)[1].rstrip("\n") + "\n")
        elif "xboard> " in line:
            steps.append(line.split("xboard> ", 1)[1].rstrip("\n") + "\n")
        elif "signal  SIGINT" in line:
            steps.append("SIGINT")
        if line.startswith("## Run B"):
            break
    return steps


failed = 0
for name, steps, expected, code in CASES:
    out, rc, err = run(steps)
    if out != expected or rc != code:
        failed += 1
        print(f"FAIL: {name}\n  expected {expected!r} (exit {code})\n  got      {out!r} (exit {rc})")
        if err:
            print(f"  stderr   {err[-600:]!r}")
if SESSION and os.path.exists(SESSION):
    # The recorded session in force mode: the engine only keeps the game.
    steps = [s for s in session_steps(SESSION) if s not in ("go\n",)]
    out, rc, err = run(steps + ["quit\n"], timeout=60)
    # Every command real xboard sends is known: none is answered as an error.
    if (not out.startswith(STARTED + FEATURES) or rc != 0 or "Illegal" in out
            or "Error" in out):
        failed += 1
        print(f"FAIL: recorded xboard session\n  got {out[:300]!r} (exit {rc})")
        if err:
            print(f"  stderr   {err[-600:]!r}")
    else:
        CASES.append(("session", None, None, 0))
skipped = SESSION is not None and not os.path.exists(SESSION)
if skipped:
    print(f"skipped: the recorded xboard session (no file {SESSION})")
print(f"{len(CASES) - failed} passed, {failed} failed" + (", 1 skipped" if skipped else ""))
# 77: CTest's skip code (see enginelib.SKIP_CODE)
sys.exit(1 if failed else 77 if skipped else 0)
