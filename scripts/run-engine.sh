#!/bin/bash
# Starts the engine, ready for xboard or UCI commands on standard input: the launcher "quelt",
# which runs the fastest build this processor can use. The first run installs what the build
# needs and makes the profile-guided release build; later runs start at once, and build again
# only when a source changed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The same build as the test command's, so that either reuses the other's.
args=(-DQUELT_WERROR=ON)
if [ ! -f build/release/fingerprint ] || [ ! -x build/release/quelt ] ||
   [ "$(cat build/release/fingerprint)" != "$(bash scripts/source-fingerprint.sh "${args[@]}")" ]; then
    scripts/install-deps.sh >&2
    bash scripts/build-release.sh "${args[@]}" >&2
fi
exec build/release/quelt "$@"
