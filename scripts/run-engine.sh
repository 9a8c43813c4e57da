#!/bin/bash
# Builds the deliverables and starts quelt-std, ready for xboard commands on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF >&2
ninja -C build/release quelt-std quelt-diag quelt-nomem quelt-popcnt quelt-tool >&2
exec build/release/quelt-std "$@"
