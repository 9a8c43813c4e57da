#!/bin/bash
# The training run of a profile-generating build: the bench and a perft with the tool built on
# each deliverable's core. Single-threaded and deterministic, so the profiles, and the builds
# made from them, are the same every time.
#   bash scripts/pgo-train.sh <build dir>
set -euo pipefail
dir=$1
for tool in quelt-tool quelt-tool-popcnt quelt-tool-nomem quelt-tool-diag; do
    "$dir/$tool" bench 9 >/dev/null
    "$dir/$tool" perft startpos 5 >/dev/null 2>&1
done
