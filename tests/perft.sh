#!/bin/sh
# Runs quelt-tool perft on every line "FEN|depth|nodes" of the given file ("#" begins a comment
# line).
tool=$1
file=$2
fail=0
while IFS='|' read -r fen depth nodes; do
    case "$fen" in ""|"#"*) continue ;; esac
    got=$("$tool" perft "$fen" "$depth" 2>/dev/null | tail -n 1)
    if [ "$got" != "nodes $nodes" ]; then
        echo "FAIL: $fen depth $depth: expected $nodes, got '$got'"
        fail=1
    fi
done < "$file"
exit $fail
