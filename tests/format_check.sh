#!/bin/bash
# Every C++ source and header is laid out as .clang-format says (the .inc data tables, included
# inside initialisers, keep their hand-made layout). Lists the files that differ.
#   format_check.sh <source directory>
set -u
cd "$1"
command -v clang-format >/dev/null 2>&1 || { echo "format_check: no clang-format; skipped"; exit 0; }
bad=0
for f in $(find board eval search tablebase engine platform tools tests -name '*.cpp' -o -name '*.h' | sort); do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
        echo "not formatted: $f (clang-format -i $f)"
        bad=$((bad + 1))
    fi
done
echo "$bad files differ from .clang-format"
[ $bad -eq 0 ]
