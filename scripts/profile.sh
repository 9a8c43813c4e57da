#!/bin/bash
# Where the time goes: builds with symbols (no link-time optimisation, so that functions keep
# their names) run under valgrind's callgrind on two workloads, the searches of the held-out
# positions (tools/positions/heldout.fen, which no training run uses), one process per position,
# and perft(5) of the start position, counted inside the search (think) and inside perft only, so
# that start-up (tables, the hash table's first touch) is left out. Callgrind counts
# instructions, the same on a quiet machine and a busy one; each table lists the functions by
# their instructions and share of all (their own, not their callees'), and with a reference
# commit the same workload on that commit's build beside it, with the total instructions of both.
#   bash scripts/profile.sh [depth=10] [positions=8] [rows=25] [reference commit]
# Writes build/profile/search.txt and build/profile/perft.txt and prints both tables.
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-10}
positions=${2:-8}
rows=${3:-25}
ref=${4:-}
scripts/install-deps.sh valgrind
flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_LTO=OFF -DQUELT_TESTS=OFF
       -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer")
cmake -S . -B build/profile "${flags[@]}" >/dev/null
ninja -C build/profile quelt-tool-popcnt >/dev/null
head -n "$positions" tools/positions/heldout.fen > build/profile/positions.fen

run() {  # run <tool> <out dir>: the two workloads, one callgrind file per process
    rm -rf "$2" && mkdir -p "$2"
    local i=0
    while IFS= read -r fen; do
        i=$((i + 1))
        valgrind --tool=callgrind --callgrind-out-file="$2/search.$i.cg" --toggle-collect='think(*' \
            "$1" search "$fen" "$depth" >/dev/null 2>&1
    done < build/profile/positions.fen
    valgrind --tool=callgrind --callgrind-out-file="$2/perft.cg" --toggle-collect='*cmd_perft*' \
        "$1" perft startpos 5 >/dev/null 2>&1
}

run build/profile/quelt-tool-popcnt build/profile/after
dirs=(build/profile/after)
if [ -n "$ref" ]; then
    # The reference commit's tree, built the same way (its own CMake options).
    rm -rf build/profile/ref-src
    mkdir -p build/profile/ref-src
    git archive "$ref" | tar -x -C build/profile/ref-src
    cmake -S build/profile/ref-src -B build/profile/ref "${flags[@]}" >/dev/null
    ninja -C build/profile/ref quelt-tool-popcnt >/dev/null
    run build/profile/ref/quelt-tool-popcnt build/profile/before
    dirs=(build/profile/before build/profile/after)
fi

table() {  # table <title> <pattern> <dir>...: a column per directory, its files summed
    local title=$1 pattern=$2
    shift 2
    for d in "$@"; do
        for f in "$d"/$pattern; do
            echo "== $d"
            callgrind_annotate --auto=no --inclusive=no --threshold=100 "$f" 2>/dev/null
        done
    done | python3 -c '
import re, sys
rows, title, names = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
counts = {}  # column -> function -> instructions
column = None
for line in sys.stdin:
    if line.startswith("== "):
        column = line[3:].strip()
        counts.setdefault(column, {})
        continue
    m = re.match(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(\S.*)$", line)
    if not m or "PROGRAM TOTALS" in line:
        continue
    name = re.sub(r"\s*\[.*\]$", "", m.group(2))
    name = name.split(":", 1)[1] if ":" in name else name
    name = re.sub(r"\(.*$", "", re.sub(r"\(anonymous namespace\)::", "", name))
    c = counts[column]
    c[name] = c.get(name, 0) + int(m.group(1).replace(",", ""))  # inlined header code summed
cols = [counts.get(n, {}) for n in names]
totals = [sum(c.values()) for c in cols]
last = cols[-1]
order = sorted(set().union(*cols), key=lambda k: -max(c.get(k, 0) / max(t, 1) for c, t in zip(cols, totals)))
heads = ["before", "after"] if len(cols) == 2 else ["share"]
print(f"## {title}")
print("| function | " + " | ".join(f"{h}: instructions (share)" for h in heads) + " |")
print("|---|" + "---:|" * len(cols))
for name in order[:rows]:
    print(f"| {name} | " + " | ".join(f"{c.get(name, 0) / 1e6:,.1f} M ({100 * c.get(name, 0) / max(t, 1):.2f} %)"
                                      for c, t in zip(cols, totals)) + " |")
print("| **all instructions** | " + " | ".join(f"{t / 1e6:,.0f} M" for t in totals) + " |")
print()
' "$rows" "$title" "$@"
}
table "search: $positions held-out positions to depth $depth, one process each" "search.*.cg" "${dirs[@]}" \
    | tee build/profile/search.txt
table "perft(5) of the start position" "perft.cg" "${dirs[@]}" | tee build/profile/perft.txt
