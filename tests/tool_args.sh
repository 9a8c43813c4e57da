#!/bin/sh
# quelt-tool refuses bad arguments with its usage text and a non-zero exit, before doing any
# work: depths out of range, negative or huge numbers, text instead of numbers, missing
# arguments. A sanitizer build reports any access outside an array on stderr.
tool=$1
fen="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
fail=0
check() {
    out=$("$tool" "$@" 2>&1)
    code=$?
    case "$out" in
    *usage:*) ;;
    *) echo "FAIL: quelt-tool $*: no usage text"; fail=1 ;;
    esac
    [ $code -ne 0 ] || { echo "FAIL: quelt-tool $*: exit 0"; fail=1; }
    case "$out" in
    *Sanitizer*|*"runtime error"*) echo "FAIL: quelt-tool $*: sanitizer report"; fail=1 ;;
    esac
}
check search "$fen" 60
check search "$fen" -3
check search "$fen" 200000000000
check search "$fen" 0
check search "$fen" 10x
check search "$fen"
check bench -5
check bench 0
check bench 99
check bench 5 0
check bench 5 65
check bench 5 two
check perft "$fen" 0
check perft "$fen" 13
check perft "$fen" -1
check eval
check eval --terms
check eval --bogus "$fen"
check probe
check eval "$fen" --coefficients
check perft "$fen" 3 --coefficients /dev/null
check eval --coefficients a --coefficients b "$fen"
check nonsense
check
# In range, the same commands work.
"$tool" search "$fen" 3 >/dev/null 2>&1 || { echo "FAIL: search depth 3"; fail=1; }
"$tool" bench 1 >/dev/null 2>&1 || { echo "FAIL: bench 1"; fail=1; }
# With threads, the bench also gives the share of the time with 0, 1, ... threads busy, before its
# two last lines, which scripts read.
out=$("$tool" bench 6 2 2>&1)
echo "$out" | grep -Eq '^bench busy threads [0-9.]+, share of the time with 0\.\.2 busy:( [0-9.]+){3} %, no split point [0-9.]+ %$' ||
    { echo "FAIL: bench 6 2: no busy line"; fail=1; }
echo "$out" | tail -n 1 | grep -Eq '^bench [0-9]+ nodes [0-9]+ nps$' || { echo "FAIL: bench 6 2: last line"; fail=1; }
"$tool" bench 2 | grep -q "busy" && { echo "FAIL: bench with one thread: a busy line"; fail=1; }
"$tool" eval --terms "$fen" | tail -n 1 | grep -qx "eval 0" || { echo "FAIL: eval --terms"; fail=1; }
[ "$("$tool" eval --terms invalid)" = "eval invalid" ] || { echo "FAIL: eval --terms of a bad FEN"; fail=1; }
[ $fail -eq 0 ] && echo "tool arguments: all refused as they should be"
exit $fail
