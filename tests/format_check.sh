#!/bin/bash
# Every C++ source and header is laid out as .clang-format says (the .inc data tables, included
# inside initialisers, keep their hand-made layout). Lists the files that differ.
#   format_check.sh <source directory>
# The layout is clang-format 14's (Debian bookworm's): another major version lays out some
# constructs differently, so it is refused rather than trusted. Skipped (exit 77, CTest's skip
# code) without clang-format-14 (scripts/install-deps.sh installs it).
set -u
cd "$1"
FORMAT_MAJOR=14
tool=clang-format-$FORMAT_MAJOR
command -v "$tool" >/dev/null 2>&1 || { echo "format_check: no $tool; skipped"; exit 77; }
version=$("$tool" --version)
if ! [[ $version =~ version\ $FORMAT_MAJOR\. ]]; then
    echo "format_check: $tool says it is \"$version\", not version $FORMAT_MAJOR"
    exit 1
fi
bad=0
for f in $(find board eval search tablebase engine platform tools tests -name '*.cpp' -o -name '*.h' | sort); do
    if ! "$tool" --style=file "$f" | cmp -s - "$f"; then
        echo "not formatted: $f ($tool -i $f)"
        bad=$((bad + 1))
    fi
done
echo "$bad files differ from .clang-format ($version)"
[ $bad -eq 0 ]
