#!/bin/bash
# Installs what the tests need, builds, and runs every test: the release build (unit tests,
# perft, protocol tests on all four deliverables, real games) with the browser's build (its
# engine under node, its page in chromium), the Debian package (built, installed, played
# through xboard, removed), the Windows programs (cross-built, tested under Wine), the same
# tests under ASan/UBSan, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export PATH="/usr/games:$PATH"
jobs=$(nproc)
bash scripts/build-release.sh -DQUELT_WERROR=ON
# The browser's build, whose tests (under node) run with the release build's.
bash scripts/build-web.sh -DQUELT_WERROR=ON
bash scripts/install-deps.sh chromium
ctest --test-dir build/release --output-on-failure -j "$jobs"
bash tests/package/package_test.sh build/release
bash scripts/build-windows.sh -DQUELT_WERROR=ON
bash tests/windows/windows_test.sh build/windows/release
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Asan -DQUELT_WERROR=ON -DQUELT_GAMES=OFF
ninja -C build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
bash tests/tsan.sh
