#!/usr/bin/env python3
"""Random protocol input: commands, moves, FEN pieces, numbers and raw bytes (NULs included) in
random lines. The engine must survive every script and end with exit code 0 on "quit".

usage: fuzz_protocol.py <engine binary> <seed> <scripts>
"""
import random
import subprocess
import sys

binary, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(seed)
WORDS = ["new", "xboard", "protover", "cores", "memory", "setboard", "egtpath", "white", "black",
         "name", "time", "otim", "hard", "easy", "force", "result", "level", "go", "analyze", "exit",
         ".", "accepted", "ping", "e2e4", "e7e5", "e7e8q", "a7a8n", "g1f3", "e1g1", "h2h1r", "zz",
         "0:30", "40", "-1", "999999999999", "{", "}", "8/8/8/8/8/8/8/8",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "b", "KQkq", "-", "e3", "0", "1",
         "4k3/P7/8/8/8/8/8/4K3", "k7/8/8/8/8/8/8/K7", "1-0", "*", "undo", "remove", "?",
         "st", "sd", "post", "nopost", "dump", "\0"]
failures = 0
for trial in range(count):
    lines = []
    for _ in range(random.randint(1, 40)):
        toks = [random.choice(WORDS) for _ in range(random.randint(0, 8))]
        if random.random() < 0.1:
            toks.append("".join(chr(random.randint(1, 255)) for _ in range(random.randint(1, 300))))
        lines.append(" ".join(toks))
        # The engine answers moves while the script goes on; a depth limit after every line
        # keeps its own searches short (commands sent while it thinks wait for its move).
        lines.append("sd 2")
    data = ("\n" if random.random() < 0.9 else "\r\n").join(lines).encode("latin-1", "replace")
    # Searches are ended by "force" before "quit"; a "quit" inside the script is kept out.
    data = data.replace(b"quit", b"qxit") + b"\nforce\nquit\n"
    p = subprocess.run([binary], input=data, capture_output=True, timeout=120)
    if p.returncode != 0:
        failures += 1
        print(f"FAIL: script {trial} exit {p.returncode}\n{p.stderr[-2000:].decode(errors='replace')}")
print(f"{count - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
