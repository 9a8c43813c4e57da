#!/bin/bash
# Speed of our tools against stockfish (perft 6) and ethereal-chess (bench), alternating runs:
#   bash scripts/speed.sh [build dir] [runs] [processor to run on]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh stockfish ethereal-chess
export PATH="/usr/games:$PATH"
exec python3 scripts/speed.py "${1:-build/release}" "${2:-5}" ${3:+"$3"}
