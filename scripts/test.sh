#!/bin/bash
# Installs what the tests need, builds, and runs every test: the release build (unit tests,
# perft, protocol tests on all four deliverables, real games) with the browser's build (its
# engine under node, its page in chromium), the Debian package (built, installed, played
# through xboard, removed), the Windows programs (cross-built, tested under Wine), the same
# tests under ASan/UBSan, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says its time on a line of its own ("stage NAME: N s"), and the whole run at the end.
stage() {
    local name=$1 t0=$SECONDS code=0
    shift
    "$@" || code=$?
    if [ $code -ne 0 ]; then
        echo "stage $name: failed (exit $code) after $((SECONDS - t0)) s"
        exit $code
    fi
    echo "stage $name: $((SECONDS - t0)) s"
}
stage install-deps scripts/install-deps.sh
export PATH="/usr/games:$PATH"
jobs=$(nproc)
stage release-build bash scripts/build-release.sh -DQUELT_WERROR=ON
# The browser's build, whose tests (under node) run with the release build's.
stage web-build bash scripts/build-web.sh -DQUELT_WERROR=ON
stage install-chromium bash scripts/install-deps.sh chromium
stage release-tests ctest --test-dir build/release --output-on-failure -j "$jobs"
stage package bash tests/package/package_test.sh build/release
stage windows-build bash scripts/build-windows.sh -DQUELT_WERROR=ON
stage windows-tests bash tests/windows/windows_test.sh build/windows/release
stage asan-build sh -c "cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Asan -DQUELT_WERROR=ON \
    -DQUELT_GAMES=OFF && ninja -C build/asan -j $jobs"
# The browser's tests (names ending in -web) test build/web, not this build: they ran above.
stage asan-tests env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" -E '[-]web$'
stage tsan bash tests/tsan.sh
echo "all stages: $SECONDS s"
