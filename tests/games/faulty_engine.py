#!/usr/bin/env python3
"""An xboard engine with a fault: it passes everything between xboard and a real engine and,
after the real engine's Nth move, either dies (as an opponent crashes) or sends an illegal move
instead (the fault a judge must never miss). N = 0 dies as the first game is set up (at
"computer", the last of the settings xboard sends before the first engine's move), before any
move: xboard's next write to it fails, as with a program that crashes at the start of a game. With FAULTY_ONCE=FILE the fault happens only
while FILE does not exist (it is created then): an opponent that dies once and then plays.
tests/games/judge_test.sh uses it to show that an opponent's crash costs a replay and that a
fault of the engine under test fails the run.

usage: faulty_engine.py die|illegal N ENGINE [ARGS...]
"""
import os
import subprocess
import sys
import threading


def fault_due():
    once = os.environ.get("FAULTY_ONCE")
    if not once:
        return True
    if os.path.exists(once):
        return False
    open(once, "w").close()
    return True


def main():
    mode, after, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    faulty = fault_due()
    engine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              bufsize=1)

    def die():
        # As a crashed program: no goodbye, nothing flushed.
        engine.kill()
        os._exit(3)

    def forward_input():
        for line in sys.stdin:
            if faulty and mode == "die" and after == 0 and line.startswith("computer"):
                die()
            try:
                engine.stdin.write(line)
                engine.stdin.flush()
            except (BrokenPipeError, ValueError):
                return
        engine.stdin.close()

    threading.Thread(target=forward_input, daemon=True).start()
    moves = 0
    for line in engine.stdout:
        if line.startswith("move "):
            moves += 1
            if faulty and moves == after:
                if mode == "die":
                    die()
                line = "move a1a1\n"
        sys.stdout.write(line)
        sys.stdout.flush()
    engine.wait()


if __name__ == "__main__":
    main()
