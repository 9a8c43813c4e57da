#!/bin/bash
# Release build with link-time and profile-guided optimisation: a profile-generating build,
# its training run, then build/release from the profiles. Extra arguments go to the final
# CMake configuration.
#   bash scripts/build-release.sh [-DQUELT_WERROR=ON] [-DQUELT_TESTS=OFF]
# A build made from the same sources, arguments and compiler is reused: its fingerprint is kept
# in build/release/fingerprint.
set -euo pipefail
cd "$(dirname "$0")/.."
fingerprint=$(bash scripts/source-fingerprint.sh "$@")
if [ -f build/release/fingerprint ] && [ "$(cat build/release/fingerprint)" = "$fingerprint" ] &&
   [ -x build/release/quelt-std ] && [ -x build/release/quelt ]; then
    echo "build/release is up to date"
    exit 0
fi
profiles=$PWD/build/pgo-profile
cmake -S . -B build/pgo-gen -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_PGO=GENERATE \
    -DQUELT_PGO_DIR="$profiles" -DQUELT_TESTS=OFF >/dev/null
ninja -C build/pgo-gen quelt-tool quelt-tool-popcnt quelt-tool-nomem quelt-tool-diag
rm -rf "$profiles"
bash scripts/pgo-train.sh build/pgo-gen
# Objects do not depend on the profiles in the build graph: rebuild them all.
rm -rf build/release
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_PGO=USE \
    -DQUELT_PGO_DIR="$profiles" "$@"
ninja -C build/release
echo "$fingerprint" > build/release/fingerprint
