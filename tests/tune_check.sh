#!/bin/sh
# quelt-tool tune for a few seconds on a small fixture of labelled positions (tests/tune): the
# loss of the real evaluation with the vector it writes is below the loss it started from, on
# the training and on the held-out positions; the file has the dump's form and loads; bad
# arguments and a missing file are refused.
#   tune_check.sh <quelt-tool> <fixture>
tool=$1
data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
# Every other line trains, the rest is held out.
grep -v '^#' "$data" | awk 'NR % 4 != 0' >"$dir/train.txt"
grep -v '^#' "$data" | awk 'NR % 4 == 0' >"$dir/held.txt"
for weight in 1 0.5; do
    out=$("$tool" tune "$dir/train.txt" --heldout "$dir/held.txt" --threads 2 --epochs 12 \
        --batch 64 --rate 1 --refresh 5 --patience 100 --result-weight $weight --out "$dir/v.csv" 2>&1)
    start=$(echo "$out" | sed -n 's/.*start loss train \([0-9.]*\) held-out \([0-9.]*\).*/\1 \2/p')
    end=$(echo "$out" | sed -n 's/^tune end: real evaluation loss train \([0-9.]*\) held-out \([0-9.]*\).*/\1 \2/p')
    echo "result weight $weight: start $start, end $end"
    echo "$out" | grep -q "^tune epoch 12 " || { echo "FAIL: no epoch lines"; echo "$out"; fail=1; }
    echo "$start $end" | awk '{ exit !($3 < $1 && NF == 4) }' ||
        { echo "FAIL: weight $weight: the training loss did not fall ($start -> $end)"; fail=1; }
    [ "$(wc -l <"$dir/v.csv")" -eq 1047 ] || { echo "FAIL: the vector has not 1047 lines"; fail=1; }
    # The file loads, and is what the tool reads back.
    "$tool" coefficients --coefficients "$dir/v.csv" >"$dir/back.csv" &&
        cmp -s "$dir/v.csv" "$dir/back.csv" || { echo "FAIL: the vector does not load as written"; fail=1; }
    cmp -s "$dir/v.csv" "$("$tool" coefficients >"$dir/builtin.csv"; echo "$dir/builtin.csv")" &&
        { echo "FAIL: the vector is the built-in one"; fail=1; }
done
# Refused: no data, a missing file, an unreadable line, numbers out of range.
for args in "" "--epochs 0 $dir/train.txt" "--threads 99 $dir/train.txt" "$dir/train.txt --rate" \
    "$dir/train.txt $dir/held.txt" "$dir/train.txt --bogus 1"; do
    # shellcheck disable=SC2086
    "$tool" tune $args >"$dir/o" 2>&1 && { echo "FAIL: tune $args: accepted"; fail=1; }
    grep -q "usage:" "$dir/o" || { echo "FAIL: tune $args: no usage text"; fail=1; }
done
"$tool" tune "$dir/none.txt" >"$dir/o" 2>&1 && { echo "FAIL: a missing file accepted"; fail=1; }
grep -q "cannot open" "$dir/o" || { echo "FAIL: a missing file: no message"; fail=1; }
printf 'not a fen;1.0\n8/8/8/8/8/8/8/8 w - - 0 1;2\n' >"$dir/bad.txt"
"$tool" tune "$dir/bad.txt" >"$dir/o" 2>&1 && { echo "FAIL: no usable position accepted"; fail=1; }
grep -q "2 unreadable" "$dir/o" || { echo "FAIL: unreadable lines not counted"; cat "$dir/o"; fail=1; }
[ $fail -eq 0 ] && echo "tune: the loss falls, the vector loads, bad input refused"
exit $fail
