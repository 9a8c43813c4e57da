#!/bin/sh
# The tuning run: labelled positions from games of scripts/match.py (its --pgn and --moves files,
# and its standard output when kept), then quelt-tool tune on them; the fitted vector goes to
# OUTDIR/quelt-tuned.csv, the tuner's lines to OUTDIR/tune.log. Not part of the tests.
#
# The games of the run behind quelt-tuned.csv (self-play of the built-in vector):
#   scripts/match.py --engine "name=quelt-a cmd=quelt option.Hash=16" \
#       --engine "name=quelt-b cmd=quelt option.Hash=16" --games 12000 --tc 1+0.01 \
#       --concurrency 6 --book book-train.txt --seed 11 --pgn self1.pgn --moves self1.moves
#   (book-train.txt: 6000 random openings of 8 plies, stockfish depth 8 within 80 cp, written by
#   scripts/random_book.py; the test match uses openings of another book.)
# Then: scripts/tune.sh self1.pgn self1.moves OUT (LOG=self1.log), 5 % of the games held out.
# That run: 12000 games (+4154 =3621 -4225 between the two), 1454747 positions recorded, of
# which 96000 opening plies, 14365 without a score or beyond 3000 cp, 44824 repeats left out:
# 1229779 training positions (11366 games) and 69779 held out (634 games); the tuner then left
# out 107405 + 5977 in check and 400097 + 22929 with a winning capture: 722277 and 40873. K
# 0.004542; 30 epochs (EPOCHS=30 REFRESH=10 THREADS=8 CPUS=0-8), 261 s on a busy machine; loss
# (target: the search's score) train 0.0084112 -> 0.0069229, held-out 0.0085501 -> 0.0070220
# (against the games' results alone 0.1028626 -> 0.1013642).
# The target is the search's score alone: on the first 2725 games, a vector fitted to it scored
# +77 +/- 30 Elo against the built-in one at 1+0.01 (400 games), one fitted half to the results
# +10 +/- 31 (the results of a few thousand games are too few for 1047 coefficients).
# A stronger engine's scores are no better a target: the same positions scored again by
# stockfish 15.1 at 6000 nodes (label_positions.py, its centipawns times 0.9424) gave a vector
# that scored -21 +/- 21 against the shipped one at 1+0.01 (742 games, book-train openings,
# seed 99); the evaluation fits them far less closely (loss 0.0179 against 0.0069).
#
#   tune.sh GAMES.pgn GAMES.moves OUTDIR [quelt-tool]
# Environment: LOG (match.py's output, to join the games by it), THREADS (8), CPUS (a taskset
# list, none by default), RESULT_WEIGHT (0: the weight of the game's result in the target,
# the rest the search's score), EPOCHS (200), HELDOUT (0.05), REFRESH (8), RATE (0.5).
set -e
pgn=$1
moves=$2
out=$3
tool=${4:-quelt-tool}
[ -n "$pgn" ] && [ -n "$moves" ] && [ -n "$out" ] || { sed -n '2,31p' "$0"; exit 2; }
here=$(dirname "$0")
mkdir -p "$out"
python3 "$here/tune_data.py" --pgn "$pgn" --moves "$moves" --out "$out/positions.txt" \
    --heldout "${HELDOUT:-0.05}" ${LOG:+--log "$LOG"}
run=""
[ -n "$CPUS" ] && run="taskset -c $CPUS"
$run "$tool" tune "$out/positions.txt" --heldout "$out/positions.txt.heldout" \
    --threads "${THREADS:-8}" --epochs "${EPOCHS:-200}" --refresh "${REFRESH:-8}" \
    --rate "${RATE:-0.5}" --result-weight "${RESULT_WEIGHT:-0}" \
    --out "$out/quelt-tuned.csv" | tee "$out/tune.log"
