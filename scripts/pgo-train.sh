#!/bin/bash
# The training run of a profile-generating build, with the tool built on each deliverable's
# core: the bench, searches of positions from real games (tools/positions/train.fen: openings,
# middlegames and endgames of games against toga2, none of them in the bench or in the
# held-out set tools/positions/heldout.fen that speed is measured on), the bench with two
# threads (without it the split points' code has no profile to be optimised by), and perft of the start position and of a Chess960 position. The
# two-thread run makes the profiles differ a little from one training to the next (the threads
# meet at other moments); the search's results never depend on them.
#   bash scripts/pgo-train.sh <build dir>
#   PGO_RUNNER=wine PGO_SUFFIX=.exe bash scripts/pgo-train.sh <build dir>   (Windows programs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
run=${PGO_RUNNER:-}
suffix=${PGO_SUFFIX:-}
for tool in quelt-tool quelt-tool-popcnt quelt-tool-nomem quelt-tool-diag; do
    t="$dir/$tool$suffix"
    $run "$t" bench 9 >/dev/null
    $run "$t" search - 9 < tools/positions/train.fen >/dev/null
    $run "$t" bench 8 2 >/dev/null
    $run "$t" perft startpos 5 >/dev/null 2>&1
    $run "$t" perft "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9" 4 >/dev/null 2>&1
done
