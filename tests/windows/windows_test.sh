#!/bin/bash
# The Windows programs under Wine, as the same engine as on Linux: the four tool builds' bench
# signatures, perft (standard and Chess960), tablebase answers against fathom (the folder given
# as Z:\...), both protocols' tests, the edges, the clock and the threads (cores 4 / Threads 4),
# the diagnostic build's log and coefficient file at their C: paths, what Windows programs do
# as such (windows_protocol.py), and games through real xboard with the launcher as the engine,
# in both protocols. Skips without Wine.
#   windows_test.sh <Windows build dir> [syzygy dir]
set -u
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
# The tables and recordings from outside the repository: QUELT_SHARED_DIR, else beside it.
export QUELT_SHARED_DIR=${QUELT_SHARED_DIR:-$src/../shared}
tables=${2:-$QUELT_SHARED_DIR/syzygy}
command -v wine >/dev/null 2>&1 || { echo "windows_test: no wine; skipped"; exit 0; }
export WINEDEBUG=-all
export PATH="/usr/games:$PATH"
run=$(mktemp -d)
# A Wine prefix of the stage's own: its server is ended with the stage, and no other Wine
# program on the machine (a person's, another test run) shares it or is ended with it.
export WINEPREFIX="$run/wine"
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$run"' EXIT
# One command per program, as the test scripts take an engine: the .exe under Wine.
for p in quelt quelt-std quelt-popcnt quelt-nomem quelt-diag quelt-tool quelt-tool-popcnt \
         quelt-tool-nomem quelt-tool-diag; do
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$build/$p.exe" >"$run/$p"
    chmod +x "$run/$p"
done
# One server for the whole stage, started before the prefix is made: "wineserver -p" refuses
# when a server runs already (wineboot's, which ends 3 s after its last program), and without
# it the server ends each time no program is left and starts again with the next one.
mkdir -p "$WINEPREFIX"
wineserver -p || { echo "windows_test: wineserver -p failed"; exit 1; }
wineboot -i >/dev/null 2>&1
drive_c=$(winepath -u 'C:\' 2>/dev/null)
failures=0 skipped=0
step() {
    local name=$1
    shift
    local t0=$(date +%s) code=0
    "$@" >"$run/step.log" 2>&1 || code=$?
    if [ $code -eq 0 ]; then
        echo "ok   $name ($(($(date +%s) - t0)) s): $(tail -n 1 "$run/step.log")"
    elif [ $code -eq 77 ]; then  # the tests' skip code: something from outside the repository is missing
        echo "skip $name ($(($(date +%s) - t0)) s): $(grep -m 3 -i 'skipped' "$run/step.log" | tr '\n' ' ')"
        skipped=$((skipped + 1))
    else
        echo "FAIL $name ($(($(date +%s) - t0)) s)"
        # Every failed check and missing answer (with what became of the engine), then the end.
        grep -E '^(FAIL|no pong)' "$run/step.log" | head -n 30 | cut -c1-1500
        echo "  ... the log's last lines:"
        tail -n 15 "$run/step.log"
        failures=$((failures + 1))
    fi
}
for t in quelt-tool quelt-tool-popcnt quelt-tool-nomem quelt-tool-diag; do
    step "bench signature of $t.exe" bash "$src/tests/bench_signature.sh" "$run/$t" "$src/tests/bench.sig"
done
step "perft" bash "$src/tests/perft.sh" "$run/quelt-tool" "$src/tests/perft.epd"
step "perft, Chess960" bash "$src/tests/perft.sh" "$run/quelt-tool" "$src/tests/perft960.epd"
step "tablebases against fathom" python3 "$src/tests/tablebase/compare_fathom.py" "$run/quelt-tool" \
    "$tables" 20 1 --tool-dir "$(winepath -w "$tables" 2>/dev/null)"
step "xboard: recorded session, edges of the command loop" python3 "$src/tests/protocol/run_protocol.py" \
    "$run/quelt-std" std "$QUELT_SHARED_DIR/xboard-session.txt"
step "xboard: the launcher" python3 "$src/tests/protocol/run_protocol.py" \
    "$run/quelt" std "$QUELT_SHARED_DIR/xboard-session.txt"
step "xboard: a person's game" python3 "$src/tests/protocol/player_protocol.py" "$run/quelt-std" \
    "$QUELT_SHARED_DIR/xboard-player-session.txt"
step "UCI" python3 "$src/tests/protocol/uci_protocol.py" "$run/quelt-std" 100
step "edges" python3 "$src/tests/protocol/edges_protocol.py" "$run/quelt-std" 256
step "clock" python3 "$src/tests/protocol/clock_protocol.py" "$run/quelt-std"
step "threads (cores 4, Threads 4)" python3 "$src/tests/protocol/threads_protocol.py" "$run/quelt-std" 100
step "diagnostic log and coefficient file at C:" python3 "$src/tests/protocol/log_protocol.py" \
    "$run/quelt-diag" --drive-c "$drive_c"
step "Windows paths and folder names, line ends, launcher, large pages, README" python3 "$src/tests/windows/windows_protocol.py" \
    "$run" "$tables" "$drive_c" "$build"
step "games through xboard: wine quelt.exe against toga2" bash "$src/tests/games/play_games.sh" \
    "$run/quelt" 2 0:05 0.05 uci:toga2
step "games through xboard over UCI (polyglot): wine quelt.exe against glaurung" \
    env QUELT_UCI=1 bash "$src/tests/games/play_games.sh" "$run/quelt" 2 0:05 0.05 uci:glaurung
echo "windows: $failures failed, $skipped skipped"
[ $failures -eq 0 ]
