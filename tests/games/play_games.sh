#!/bin/bash
# Plays complete games through real xboard (headless, under Xvfb) between an engine and a
# Debian opponent, then counts the results and every illegal move, time forfeit and crash.
#
# usage: play_games.sh <engine binary> <games> <time control> [increment] [opponent] [cores]
#   e.g. play_games.sh build/release/quelt-std 10 0:10 0.1 uci:toga2
#        play_games.sh build/release/quelt-std 4 "40 0:30" 0 uci:glaurung   (40 moves in 30 s)
#        play_games.sh build/release/quelt-std 4 0:10 0 fairymax     (an xboard engine)
#        play_games.sh build/release/quelt-std 40 0:10 0.1 \
#            "sh tests/games/one_core.sh build/release/quelt-std" 2   (cores 2 against cores 1)
#   QUELT_UCI=1 play_games.sh ...   the engine speaks UCI to xboard through polyglot
#   PONDER=1 play_games.sh ...      both engines ponder
#   play_games.sh ... uci:toga2     an opponent that speaks UCI (xboard's own adapter)
#   EGT_PATH=dir play_games.sh ...  xboard gives the engines its Syzygy tables ("egtpath")
#   VARIANT=fischerandom play_games.sh ...  Chess960, xboard choosing each start position
#   OPP_OPTIONS="UCI_LimitStrength=1,UCI_Elo=2000" play_games.sh ...  the opponent's options
# The engine under test is xboard's first engine: White in odd games, Black in even ones.
# Prints one summary line: "games N quelt +W =D -L illegal I forfeits F crashes C replayed R"
# (R: games the opponent ended by dying, played again). Exits 0 when all games were completed
# without illegal moves, forfeits or crashes of ours.
set -u
engine=$(readlink -f "$1")
games=$2
tc=$3
inc=${4:-0}
opponent=${5:-uci:toga2}
cores=${6:-1}
opp_uci=""
case "$opponent" in uci:*) opponent=${opponent#uci:}; opp_uci="-sUCI" ;; esac
tools="xboard Xvfb ${opponent%% *}"
[ -n "${QUELT_UCI:-}" ] && tools="$tools polyglot"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/games/$tool" ]; then
        echo "play_games: $tool is not installed; skipped"
        exit 77  # CTest's skip code
    fi
done
work=$(mktemp -d)
source "$(dirname "$0")/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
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
xboard=$(command -v xboard || echo /usr/games/xboard)
: >"$work/all.pgn"
: >"$work/all.debug"
# One xboard match of $1 games; its PGN, debug file and output stay in $work/attempt.*.
play_match() {
    # Each game gets a generous wall-clock limit; xboard itself adjudicates time forfeits.
    local limit=$(($1 * 400 + 60))
    rm -f "$work/attempt.pgn" "$work/attempt.debug"
    start_xvfb || { echo "play_games: Xvfb did not start" >"$work/attempt.out"; return 1; }
    timeout "$limit" "$xboard" -fcp "$first" -fd "$work" -scp "$opp" -sd "$work" $opp_uci \
        -mg "$1" -mps "$mps" -tc "$base" -inc "$inc" -autoflag -xexit -matchPause 300 \
        -sgf "$work/attempt.pgn" -debug -nameOfDebugFile "$work/attempt.debug" \
        -saveSettingsOnExit false -noGUI $ponder -defaultHashSize 32 -smpCores "$cores" "${egt[@]}" \
        "${variant[@]}" \
        >"$work/attempt.out" 2>&1
    local code=$?
    stop_xvfb
    return $code
}
# Every game of a PGN file as "white|black|result|termination comment".
games_of() {
    awk '
        /^\[White "/ { w = $0 } /^\[Black "/ { b = $0 } /^\[Result "/ { r = $2; gsub(/[\]"]/, "", r) }
        /\{/ { t = $0 }
        /^(1-0|0-1|1\/2-1\/2|\*)$/ || / (1-0|0-1|1\/2-1\/2|\*)$/ { print w "|" b "|" r "|" t; w = b = r = t = "" }
    ' "$1"
}
# The games are judged for the engine under test alone. A game that ends because the opponent
# died or stopped answering (xboard: "Error writing to second chess program", "second chess
# program ... exited") says nothing about it: it is played again, up to a few times, and the
# run fails only when the opponent keeps dying. Everything the engine under test does wrong
# counts: a loss on time, an illegal or invalid move, a crash, a move xboard's legal move was
# refused with ("Illegal move" in its own output).
wins=0 draws=0 losses=0 illegal=0 forfeits=0 crashes=0 replayed=0 played=0
max_replays=$((3 + games / 4))
status=0
while [ $played -lt "$games" ]; do
    play_match $((games - played))
    status=$?
    [ -f "$work/attempt.pgn" ] || touch "$work/attempt.pgn"
    [ -f "$work/attempt.debug" ] || touch "$work/attempt.debug"
    cat "$work/attempt.pgn" >>"$work/all.pgn"
    cat "$work/attempt.debug" >>"$work/all.debug"
    # Results from our side: the engine is "first" (White in the odd games of a match, Black in
    # the even ones).
    game=0 voided=0
    while IFS='|' read -r white black result term; do
        [ -z "$result" ] && continue
        game=$((game + 1))
        case "$term" in
        *"second chess program"*|*"second engine"*) voided=$((voided + 1)); continue ;;
        esac
        played=$((played + 1))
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
        case "$term" in *"first chess program"*|*"first engine"*) crashes=$((crashes + 1)); continue ;; esac
        if [ $lost = 1 ]; then
            case "$term" in
            *"on time"*) forfeits=$((forfeits + 1)) ;;
            *[Ii]llegal*|*[Ii]nvalid*) illegal=$((illegal + 1)) ;;
            *"exit"*|*"crash"*|*"died"*|*"terminated"*) crashes=$((crashes + 1)) ;;
            esac
        fi
    done < <(games_of "$work/attempt.pgn")
    # Moves of the opponent that xboard accepted and the engine under test refused.
    said=$(grep -ci '^[0-9]* <first : *illegal move' "$work/attempt.debug")
    illegal=$((illegal + ${said:-0}))
    # xboard names the engine whose pipe broke; an opponent's breakage outside any game record
    # (before the first move of a match) voids the rest of the match too.
    if [ $voided -eq 0 ] && grep -q 'second chess program' "$work/attempt.out" "$work/attempt.debug"; then
        voided=1
    fi
    if grep -q 'first chess program' "$work/attempt.out" && [ $crashes -eq 0 ]; then
        crashes=1
    fi
    [ $voided -eq 0 ] && break
    replayed=$((replayed + voided))
    [ $replayed -gt $max_replays ] && break
    [ $crashes -gt 0 ] && break
done
cp "$work/all.pgn" "${GAMES_PGN:-/dev/null}" 2>/dev/null
cp "$work/all.debug" "${GAMES_DEBUG:-/dev/null}" 2>/dev/null
cp "$work/polyglot.log" "${POLYGLOT_LOG:-/dev/null}" 2>/dev/null
echo "games $played quelt +$wins =$draws -$losses illegal $illegal forfeits $forfeits crashes $crashes" \
     "replayed $replayed (xboard status $status)"
[ "$played" -eq "$games" ] && [ $illegal -eq 0 ] && [ $forfeits -eq 0 ] && [ $crashes -eq 0 ]
