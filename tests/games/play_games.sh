#!/bin/bash
# Plays complete games through real xboard (headless, under Xvfb) between an engine and a
# Debian opponent, then counts the results and every illegal move, time forfeit and crash.
#
# usage: play_games.sh <engine binary> <games> <time control> [increment] [opponent] [cores]
#   e.g. play_games.sh build/release/quelt-std 10 0:10 0.1 fairymax
#        play_games.sh build/release/quelt-std 4 "40 0:30" 0 fairymax   (40 moves in 30 s)
#        play_games.sh build/release/quelt-std 40 0:10 0.1 \
#            "sh tests/games/one_core.sh build/release/quelt-std" 2   (cores 2 against cores 1)
#   QUELT_UCI=1 play_games.sh ...   the engine speaks UCI to xboard through polyglot
#   PONDER=1 play_games.sh ...      both engines ponder
#   play_games.sh ... uci:toga2     an opponent that speaks UCI (xboard's own adapter)
#   EGT_PATH=dir play_games.sh ...  xboard gives the engines its Syzygy tables ("egtpath")
#   VARIANT=fischerandom play_games.sh ...  Chess960, xboard choosing each start position
#   OPP_OPTIONS="UCI_LimitStrength=1,UCI_Elo=2000" play_games.sh ...  the opponent's options
# The engine under test is xboard's first engine: White in odd games, Black in even ones.
# Prints one summary line: "games N quelt +W =D -L illegal I forfeits F crashes C".
# Exits 0 when all games were completed without illegal moves, forfeits or crashes of ours.
set -u
engine=$(readlink -f "$1")
games=$2
tc=$3
inc=${4:-0}
opponent=${5:-fairymax}
cores=${6:-1}
opp_uci=""
case "$opponent" in uci:*) opponent=${opponent#uci:}; opp_uci="-sUCI" ;; esac
tools="xboard xvfb-run ${opponent%% *}"
[ -n "${QUELT_UCI:-}" ] && tools="$tools polyglot"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/games/$tool" ]; then
        echo "play_games: $tool is not installed; skipped"
        exit 0
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mps=0
base=$tc
case "$tc" in
*" "*) mps=${tc%% *}; base=${tc#* } ;;
esac
opp=$opponent
[ -x "/usr/games/$opponent" ] && opp="/usr/games/$opponent"
case "$opp" in sh\ *) opp="sh $(readlink -f "$(echo "$opp" | cut -d' ' -f2)") $(readlink -f "$(echo "$opp" | cut -d' ' -f3)")" ;; esac
first="$engine"
if [ -n "${QUELT_UCI:-}" ]; then
    adapter=polyglot
    [ -x /usr/games/polyglot ] && adapter=/usr/games/polyglot
    first="$adapter -noini -ec $engine -ed $work -log true -lf $work/polyglot.log"
fi
ponder=-xponder
[ -n "${PONDER:-}" ] && ponder=-ponder
egt=()
[ -n "${EGT_PATH:-}" ] && egt=(-egtFormats "syzygy:$EGT_PATH")
variant=()
[ -n "${VARIANT:-}" ] && variant=(-variant "$VARIANT")
[ -n "${OPP_OPTIONS:-}" ] && variant+=(-secondOptions "$OPP_OPTIONS")
# Each game gets a generous wall-clock limit; xboard itself adjudicates time forfeits.
limit=$((games * 400 + 60))
xboard=$(command -v xboard || echo /usr/games/xboard)
timeout "$limit" xvfb-run -a "$xboard" -fcp "$first" -fd "$work" -scp "$opp" -sd "$work" $opp_uci \
    -mg "$games" -mps "$mps" -tc "$base" -inc "$inc" -autoflag -xexit -matchPause 300 \
    -sgf "$work/games.pgn" -debug -nameOfDebugFile "$work/xboard.debug" \
    -saveSettingsOnExit false -noGUI $ponder -defaultHashSize 32 -smpCores "$cores" "${egt[@]}" \
    "${variant[@]}" \
    >"$work/xboard.out" 2>&1
status=$?
pgn="$work/games.pgn"
[ -f "$pgn" ] || touch "$pgn"
cp "$pgn" "${GAMES_PGN:-/dev/null}" 2>/dev/null
cp "$work/xboard.debug" "${GAMES_DEBUG:-/dev/null}" 2>/dev/null
cp "$work/polyglot.log" "${POLYGLOT_LOG:-/dev/null}" 2>/dev/null
played=$(grep -c '^\[Result ' "$pgn")
# Results from our side: the engine is "first" (White in odd games, Black in even ones).
wins=0 draws=0 losses=0 illegal=0 forfeits=0 crashes=0
game=0
while IFS='|' read -r white black result term; do
    [ -z "$result" ] && continue
    game=$((game + 1))
    ours=W
    [ $((game % 2)) -eq 0 ] && ours=B
    case "$result" in
    "1-0") [ $ours = W ] && wins=$((wins + 1)) || losses=$((losses + 1)) ;;
    "0-1") [ $ours = B ] && wins=$((wins + 1)) || losses=$((losses + 1)) ;;
    "1/2-1/2") draws=$((draws + 1)) ;;
    esac
    lost=0
    { [ $ours = W ] && [ "$result" = "0-1" ]; } && lost=1
    { [ $ours = B ] && [ "$result" = "1-0" ]; } && lost=1
    if [ $lost = 1 ]; then
        case "$term" in
        *"on time"*) forfeits=$((forfeits + 1)) ;;
        *[Ii]llegal*) illegal=$((illegal + 1)) ;;
        *"exit"*|*"crash"*|*"died"*|*"terminated"*) crashes=$((crashes + 1)) ;;
        esac
    fi
done < <(awk '
    /^\[White "/ { w = $0 } /^\[Black "/ { b = $0 } /^\[Result "/ { r = $2; gsub(/[\]"]/, "", r) }
    /\{/ { t = $0 }
    /^(1-0|0-1|1\/2-1\/2|\*)$/ || / (1-0|0-1|1\/2-1\/2|\*)$/ { print w "|" b "|" r "|" t; w = b = r = t = "" }
' "$pgn")
said=$(grep -ci "illegal move" "$work/xboard.debug" 2>/dev/null)
illegal=$((illegal + ${said:-0}))
echo "games $played quelt +$wins =$draws -$losses illegal $illegal forfeits $forfeits crashes $crashes (xboard status $status)"
[ "$played" -eq "$games" ] && [ $illegal -eq 0 ] && [ $forfeits -eq 0 ] && [ $crashes -eq 0 ]
