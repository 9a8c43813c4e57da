#!/bin/bash
# One line that changes whenever what a release build is made from changes: every source and
# build file, the training run, the build's arguments and the compiler. (Test scripts, which
# the build does not compile, do not count.)
#   bash scripts/source-fingerprint.sh [build arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
{
    echo "args: $*"
    c++ --version 2>/dev/null | head -1
    cmake --version 2>/dev/null | head -1
    find board eval search tablebase engine platform tools tests CMakeLists.txt \
        scripts/build-release.sh scripts/pgo-train.sh -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name 'CMakeLists.txt' \
           -o -name build-release.sh -o -name pgo-train.sh -o -name '*.fen' \) -print0 | sort -z | xargs -0 sha256sum
} | sha256sum | cut -d' ' -f1
