#!/bin/bash
# Installs what building and testing need (Debian packages), skipping what is already there.
# Given package names, installs those instead (scripts that need more than the tests do).
set -euo pipefail
packages=(g++ cmake ninja-build clang-format libgtest-dev libbenchmark-dev python3 xboard xvfb xauth fairymax
          stockfish fathom xdotool polyglot toga2 glaurung dpkg-dev lintian man-db)
[ $# -gt 0 ] && packages=("$@")
need=()
for pkg in "${packages[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
