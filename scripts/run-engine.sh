#!/bin/bash
# Builds the deliverables and starts quelt-std, ready for xboard commands on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
bash scripts/build-release.sh -DQUELT_TESTS=OFF >&2
exec build/release/quelt-std "$@"
