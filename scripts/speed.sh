#!/bin/bash
# Speed of our tools against stockfish (perft 6) and ethereal-chess (bench), alternating runs:
#   bash scripts/speed.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for pkg in stockfish ethereal-chess; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
export PATH="/usr/games:$PATH"
exec python3 scripts/speed.py "${1:-build/release}" "${2:-5}"
