#!/bin/bash
# Where the time goes: a build with symbols (no link-time optimisation, so that functions keep
# their names) run under valgrind's callgrind on two workloads, the searches of the held-out
# positions (tools/positions/heldout.fen, which no training run uses) and perft(5) of the start
# position. Callgrind counts instructions, the same on a quiet machine and a busy one; each
# table lists the functions by their share of the instructions (their own, not their callees').
#   bash scripts/profile.sh [depth=10] [positions=8] [rows=25]
# Writes build/profile/search.txt and build/profile/perft.txt and prints both tables.
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-10}
positions=${2:-8}
rows=${3:-25}
scripts/install-deps.sh valgrind
cmake -S . -B build/profile -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_LTO=OFF -DQUELT_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" >/dev/null
ninja -C build/profile quelt-tool-popcnt >/dev/null
table() {  # table <callgrind file> <title>
    echo "## $2"
    echo "| function | share of instructions |"
    echo "|---|---:|"
    callgrind_annotate "$1" 2>/dev/null | python3 -c '
import re, sys
rows = int(sys.argv[1])
share = {}  # code inlined from headers is listed under its function once more: summed
for line in sys.stdin:
    m = re.match(r"^\s*[\d,]+ \(\s*([\d.]+)%\)\s+(\S.*)$", line)
    if not m or "PROGRAM TOTALS" in line:
        continue
    name = re.sub(r"\s*\[.*\]$", "", m.group(2))
    name = name.split(":", 1)[1] if ":" in name else name
    name = re.sub(r"\(anonymous namespace\)::", "", re.sub(r"\(.*$", "", re.sub(r"\x27\d+$", "", name)))
    share[name] = share.get(name, 0.0) + float(m.group(1))
for name, v in sorted(share.items(), key=lambda kv: -kv[1])[:rows]:
    print(f"| {name} | {v:.2f} % |")
' "$rows"
}
head -n "$positions" tools/positions/heldout.fen > build/profile/positions.fen
valgrind --tool=callgrind --callgrind-out-file=build/profile/search.cg \
    build/profile/quelt-tool-popcnt search - "$depth" < build/profile/positions.fen >/dev/null 2>&1
valgrind --tool=callgrind --callgrind-out-file=build/profile/perft.cg \
    build/profile/quelt-tool-popcnt perft startpos 5 >/dev/null 2>&1
table build/profile/search.cg "search: $positions held-out positions to depth $depth" | tee build/profile/search.txt
table build/profile/perft.cg "perft(5) of the start position" | tee build/profile/perft.txt
