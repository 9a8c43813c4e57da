#!/bin/bash
# A weak level loses to a strong one: Quelt at full strength against Quelt at skill level 0,
# a few fast games through scripts/match.py (stockfish judges the positions). The full strength
# must win every game.
#   strength_check.sh <engine binary> [games=2]
set -u
engine=$1
games=${2:-2}
command -v stockfish >/dev/null 2>&1 || [ -x /usr/games/stockfish ] || { echo "strength_check: no stockfish; skipped"; exit 77; }
out=$(python3 "$(dirname "$0")/../../scripts/match.py" --engine "name=full cmd=$engine" \
      --engine "name=skill0 cmd=$engine 'option.Skill Level=0'" --games "$games" --tc 2+0.05 --concurrency 1)
echo "$out"
echo "$out" | tail -1 | grep -q "games $games +$games =0 -0"
