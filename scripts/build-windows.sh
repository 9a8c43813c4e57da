#!/bin/bash
# The Windows programs, cross-built on Debian with mingw-w64 and profile-guided from a training
# run under Wine (the same training as the Linux build's): the launcher quelt.exe, the four
# engines, quelt-tool.exe and the tool on the other cores, statically linked (they need no DLL
# beyond Windows' own), in build/windows/release; then the zip for Windows users. Prints the
# zip's path as its last line. Extra arguments go to the final CMake configuration.
#   bash scripts/build-windows.sh [-DQUELT_WERROR=ON]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64 python3 cmake ninja-build >&2
export WINEDEBUG=-all
version=1.4
out=build/windows
# The training runs under Wine in a prefix of the build's own (made on first use, kept for the
# next build), whose server ends with the build: no other Wine program on the machine shares
# it or is ended with it.
export WINEPREFIX=$PWD/$out/wine
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# One server for the whole build (each start costs a second); one left running keeps serving.
wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1 || true
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
profiles=$PWD/$out/pgo-profile
programs=(quelt quelt-std quelt-popcnt quelt-nomem quelt-diag quelt-tool)
tools=(quelt-tool quelt-tool-popcnt quelt-tool-nomem quelt-tool-diag)
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF)
cmake -S . -B "$out/pgo-gen" "${common[@]}" -DQUELT_PGO=GENERATE -DQUELT_PGO_DIR="$profiles" >&2
ninja -C "$out/pgo-gen" "${tools[@]}" >&2
rm -rf "$profiles"
PGO_RUNNER=wine PGO_SUFFIX=.exe bash scripts/pgo-train.sh "$out/pgo-gen" >&2
# Objects do not depend on the profiles in the build graph: rebuild them all.
rm -rf "$out/release"
cmake -S . -B "$out/release" "${common[@]}" -DQUELT_PGO=USE -DQUELT_PGO_DIR="$profiles" "$@" >&2
ninja -C "$out/release" "${programs[@]}" "${tools[@]}" >&2
# The zip: the six programs, the tuned coefficients, the README for Windows users, the copyright
# file and the licence's text, with the line ends Windows' own editors expect.
stage="$out/quelt-$version"
rm -rf "$stage"
mkdir -p "$stage"
for p in "${programs[@]}"; do
    cp "$out/release/$p.exe" "$stage/"
    x86_64-w64-mingw32-strip "$stage/$p.exe"
done
sed 's/$/\r/' package/windows/README.txt >"$stage/README.txt"
cp package/quelt-tuned.csv "$stage/quelt-tuned.csv"
sed 's/$/\r/' package/copyright >"$stage/copyright.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
zip="$out/quelt-$version-windows-x86-64.zip"
rm -f "$zip"
(cd "$out" && python3 -m zipfile -c "quelt-$version-windows-x86-64.zip" "quelt-$version")
echo "$zip"
