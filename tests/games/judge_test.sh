#!/bin/bash
# The games' judge (play_games.sh) judges the engine under test alone: an opponent that dies
# costs a replay, not a failure; an opponent that keeps dying fails the run (no games, no
# verdict); an illegal move or a crash of the engine under test fails it.
#   judge_test.sh <engine binary>
set -u
engine=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v xboard >/dev/null 2>&1 || [ -x /usr/games/xboard ] || { echo "judge_test: no xboard; skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fault-injecting wrapper as one command word (xboard starts engines from a command line).
wrapper() {
    local file="$work/$1"
    shift
    printf '#!/bin/sh\nexec python3 %s %s %s\n' "$here/faulty_engine.py" "$*" "$engine" >"$file"
    chmod +x "$file"
    echo "$file"
}
failures=0
# check NAME EXPECTED-EXIT SUMMARY-PATTERN TIME-CONTROL ENGINE OPPONENT
check() {
    local name=$1 want=$2 pattern=$3 tc=$4 first=$5 second=$6
    local out status
    out=$(bash "$here/play_games.sh" "$first" 1 "$tc" 0 "$second")
    status=$?
    if [ $status -eq "$want" ] && echo "$out" | grep -Eq "$pattern"; then
        echo "ok   $name: $out"
    else
        echo "FAIL $name (exit $status, wanted $want): $out"
        failures=$((failures + 1))
    fi
}
# The opponent dies between xboard's game set-up and the first move of the engine under test,
# which thinks for a tenth of a second or more at 10 s a game: xboard's next write meets the
# dead opponent.
FAULTY_ONCE=$work/died check "opponent dies once at the start: replayed, judged" 0 \
    "^games 1 .* replayed 1 " 0:10 "$engine" "$(wrapper die-once die 0)"
check "opponent dies at every start: no verdict" 1 "^games 0 .* replayed [1-9]" 0:10 \
    "$engine" "$(wrapper die-always die 0)"
check "engine under test plays an illegal move" 1 "illegal [1-9]" 0:02 \
    "$(wrapper illegal illegal 2)" "$engine"
check "engine under test dies in the game" 1 "(crashes|forfeits) [1-9]" 0:02 \
    "$(wrapper dies die 2)" "$engine"
[ $failures -eq 0 ]
