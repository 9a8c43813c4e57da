#!/bin/bash
# The Debian package as a user meets it: built from the release build, its file list and
# lintian, installed with apt-get, the launcher and the manual page, one game through the
# installed launcher in real xboard, xboard adding Quelt to its engine list from the plugin
# file by itself (once), and removal without leftovers.
#   bash tests/package/package_test.sh [build dir=build/release]
# Needs root or sudo (apt-get); skipped without dpkg-deb, xboard or Xvfb.
set -u
cd "$(dirname "$0")/../.."
build=${1:-build/release}
export PATH="/usr/games:$PATH"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Waits for another program's installation to finish rather than failing on dpkg's lock.
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=${APT_LOCK_WAIT:-600}")
for tool in dpkg-deb dpkg-shlibdeps xboard Xvfb xdotool lintian man; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "package_test: $tool is not installed; skipped"
        exit 0
    fi
done
# The package is installed machine-wide: a second run of this test on the same machine (two
# checkouts tested at once) waits here until the first has removed it again.
lock=/tmp/quelt-package-test.lock
if (: >>"$lock") 2>/dev/null; then
    exec 9>>"$lock"
    flock 9
fi
passed=0 failed=0
check() {  # check <name> <command...>: the command's success is the check's
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name"
    fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/games/xvfb.sh

deb=$(bash scripts/build-deb.sh "$build" "$work") || { echo "FAIL: the package was not built"; exit 1; }
echo "package: $(basename "$deb") $(stat -c %s "$deb") bytes"
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
for f in ./usr/games/quelt ./usr/games/quelt-std ./usr/games/quelt-popcnt ./usr/games/quelt-nomem \
         ./usr/games/quelt-diag ./usr/games/quelt-tool ./usr/share/man/man6/quelt.6.gz \
         ./usr/share/games/plugins/xboard/quelt.eng \
         ./usr/share/games/plugins/logos/quelt.png ./usr/share/doc/quelt/copyright \
         ./usr/share/doc/quelt/changelog.gz ./usr/share/games/quelt/quelt-tuned.csv; do
    check "the package holds $f" grep -qx "$f" "$work/contents"
done
check "control: Section games" sh -c "dpkg-deb -f '$deb' Section | grep -qx games"
check "control: Depends from the binaries" sh -c "dpkg-deb -f '$deb' Depends | grep -q libc6"
lintian --fail-on error "$deb" > "$work/lintian" 2>&1
check "lintian reports no errors" test $? -eq 0
grep -c '^[EW]:' "$work/lintian" | sed 's/^/lintian errors and warnings: /'

# xboard's engine list: a fresh settings file before and after the installation.
# (In a subshell: the display and its server end with it.)
engine_list() (  # prints xboard's list of first engines after one start with a fresh settings file
    local rc="$work/xboardrc-$1"
    start_xvfb 1024x768x24 || { echo "package_test: Xvfb did not start" >&2; return 1; }
    trap stop_xvfb EXIT
    xboard -popupExitMessage false -settingsFile "$rc" -saveSettingsFile "$rc" >/dev/null 2>&1 &
    local xb=$! w=""
    # A busy machine may take seconds to show the window: wait for it (up to a minute).
    for _ in $(seq 120); do
        w=$(xdotool search --onlyvisible --class xboard 2>/dev/null | head -1)
        [ -n "$w" ] && break
        sleep 0.5
    done
    sleep 1  # the window takes keys once xboard has set it up
    xdotool windowfocus --sync "$w" key ctrl+q >/dev/null 2>&1
    for _ in $(seq 40); do kill -0 $xb 2>/dev/null || break; sleep 0.5; done
    kill $xb 2>/dev/null
    wait $xb 2>/dev/null
    sed -n '/^-firstChessProgramNames {/,/^}/p' "$rc" 2>/dev/null
)
"${apt[@]}" remove -y -qq quelt >/dev/null 2>&1
engine_list 1 > "$work/before"
check "xboard's engine list has no Quelt before the installation" sh -c "! grep -q quelt '$work/before'"

"${apt[@]}" install -y -qq "$deb" >/dev/null 2>&1
check "apt-get installs the package" sh -c "dpkg -s quelt >/dev/null 2>&1"
check "quelt --version" sh -c "/usr/games/quelt --version | head -n 1 | grep -qx 'Quelt 1.4'"
check "quelt --version names the licence" sh -c "/usr/games/quelt --version | grep -q GPL-3.0-or-later"
echo "the launcher runs $(/usr/games/quelt --which)"
check "man -w quelt" sh -c "man -w quelt | grep -q /usr/share/man/man6/quelt.6"
check "the installed engine loads the tuned coefficients" sh -c "printf 'uci\nsetoption name CoefficientFile value /usr/share/games/quelt/quelt-tuned.csv\nquit\n' | /usr/games/quelt | grep -q 'CoefficientFile: coefficients loaded'"
engine_list 2 > "$work/after"
check "xboard adds Quelt to its engine list from the plugin file" grep -qx "quelt" "$work/after"
check "... once: one entry, which starts what it names" test "$(grep -c quelt "$work/after")" -eq 1
echo "xboard's engine list after the installation: $(tr '\n' ' ' < "$work/after")"
check "one game through the installed quelt in xboard" \
    bash tests/games/play_games.sh /usr/games/quelt 1 0:05 0.05 uci:toga2

dpkg -L quelt > "$work/files"
"${apt[@]}" remove -y -qq quelt >/dev/null 2>&1
check "apt-get removes the package" sh -c "! dpkg -s quelt >/dev/null 2>&1"
left=""
while read -r f; do
    [ -f "$f" ] || [ -L "$f" ] && left="$left $f"
done < "$work/files"
for d in /usr/share/doc/quelt /usr/share/games/plugins/logos/quelt.png; do
    [ -e "$d" ] && left="$left $d"
done
check "nothing is left behind ($(wc -l < "$work/files") paths were installed)" test -z "$left"
[ -n "$left" ] && echo "left behind:$left"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
