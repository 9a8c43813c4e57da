#!/bin/bash
# Builds the Debian package from a release build: the launcher, the four engines and
# quelt-tool in /usr/games, the manual page quelt(6), the xboard plugin file with the logo, the copyright file and the changelog; Depends computed from the binaries.
#   bash scripts/build-deb.sh [build dir=build/release] [output dir=build]
# Prints the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=${2:-build}
version=1.4
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/quelt
programs=(quelt quelt-std quelt-popcnt quelt-nomem quelt-diag quelt-tool)

install -d "$root/DEBIAN" "$root/usr/games" "$root/usr/share/man/man6" "$root/usr/share/doc/quelt" \
    "$root/usr/share/games/plugins/xboard" \
    "$root/usr/share/games/plugins/logos" "$root/usr/share/games/quelt"
for p in "${programs[@]}"; do
    install -m 0755 "$build/$p" "$root/usr/games/$p"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/games/$p"
done
gzip -9n < package/quelt.6 > "$root/usr/share/man/man6/quelt.6.gz"
for p in "${programs[@]:1}"; do ln -s quelt.6.gz "$root/usr/share/man/man6/$p.6.gz"; done
install -m 0644 package/copyright "$root/usr/share/doc/quelt/copyright"
gzip -9n < package/changelog > "$root/usr/share/doc/quelt/changelog.gz"
install -m 0644 package/quelt.eng "$root/usr/share/games/plugins/xboard/quelt.eng"
# The tuned coefficients, for the option CoefficientFile (the built-in ones stay the default).
install -m 0644 package/quelt-tuned.csv "$root/usr/share/games/quelt/quelt-tuned.csv"
# No UCI plugin file: xboard lists a UCI plugin under the same name as the xboard one and runs it
# through an adapter; the engine speaks xboard's protocol itself, with every feature.
python3 scripts/make-logo.py "$root/usr/share/games/plugins/logos/quelt.png"
chmod 0644 "$root/usr/share/games/plugins/logos/quelt.png"

# The libraries the programs need, as the packages that provide them.
mkdir -p "$work/src/debian"
printf 'Source: quelt\n\nPackage: quelt\nArchitecture: any\n' > "$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${programs[@]/#/$root/usr/games/}" 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: quelt
Version: $version
Architecture: $arch
Maintainer: The Quelt developers <quelt@quelt-chess.org>
Installed-Size: $size
Depends: $depends
Suggests: xboard | pychess | gnome-chess | polyglot
Provides: chess-engine
Section: games
Priority: optional
Description: chess engine for xboard and UCI interfaces
 Quelt plays and analyses chess for a graphical interface, a tournament
 manager or a bot, speaking the xboard (CECP) or the UCI protocol over
 standard input and output. It searches with a principal-variation
 alpha-beta search over bitboards on several threads, ponders, and probes
 Syzygy endgame tablebases of up to five pieces.
 .
 The launcher quelt runs the fastest of its builds this processor can use;
 plugin files announce it to xboard, which lists it by itself.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
mkdir -p "$out"
deb="$out/quelt_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
