#!/bin/bash
# Installs what building and testing need (Debian packages), skipping what is already there.
# Given package names, installs those instead (scripts that need more than the tests do).
# While another program installs (a fresh machine often runs one at boot), waits for it to
# finish, up to APT_LOCK_WAIT seconds (600 unless set), instead of failing on apt's lock.
set -euo pipefail
packages=(g++ cmake ninja-build clang-format-14 libgtest-dev libbenchmark-dev python3 xboard xvfb xauth
          fairymax stockfish fathom xdotool polyglot toga2 glaurung dpkg-dev lintian man-db pychess xclip)
[ $# -gt 0 ] && packages=("$@")
need=()
for pkg in "${packages[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
wait_s=${APT_LOCK_WAIT:-600}
# apt-get waits for dpkg's locks itself with this option.
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_s")
# "apt-get update" gives up at once when another update holds the lists' lock: try again
# until the wait is over.
update_lists() {
    local deadline=$((SECONDS + wait_s)) err said=""
    err=$(mktemp)
    until "${apt[@]}" update -qq 2>"$err"; do
        if ! grep -q 'Could not get lock' "$err" || [ $SECONDS -ge $deadline ]; then
            cat "$err" >&2
            rm -f "$err"
            return 1
        fi
        [ -n "$said" ] || echo "install-deps.sh: waiting for another apt to release the package lists" >&2
        said=1
        sleep 2
    done
    cat "$err" >&2
    rm -f "$err"
}
update_lists
"${apt[@]}" install -y -qq "${need[@]}"
