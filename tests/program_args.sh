#!/bin/bash
# Every program's command line: --help prints the usage and exits 0, --version prints
# "Quelt 1.4" as its first line (scripts read it), then the licence, and exits 0, an unknown argument prints the usage on standard error and exits 2
# (before the engine starts), and without arguments, as GUIs start them, the engines and the
# launcher answer the protocol. The launcher's choice of engine and its word when it has none.
#   program_args.sh <directory of the programs>
dir=$1
fail=0
for p in quelt quelt-std quelt-popcnt quelt-nomem quelt-diag quelt-tool; do
    exe="$dir/$p"
    out=$("$exe" --help 2>/dev/null); code=$?
    [ $code -eq 0 ] && [[ "$out" == *usage:* ]] || { echo "FAIL: $p --help (exit $code)"; fail=1; }
    out=$("$exe" --version 2>/dev/null); code=$?
    [ $code -eq 0 ] && [ "$(head -n 1 <<<"$out")" = "Quelt 1.4" ] &&
        [[ "$out" == *"License GPL-3.0-or-later"*"NO WARRANTY"* ]] ||
        { echo "FAIL: $p --version: '$out' (exit $code)"; fail=1; }
    for bad in --bogus -x "two words"; do
        out=$("$exe" "$bad" 2>"$dir/args.err" </dev/null); code=$?
        err=$(cat "$dir/args.err")
        [ $code -eq 2 ] && [ -z "$out" ] && [[ "$err" == *usage:* ]] ||
            { echo "FAIL: $p '$bad': exit $code, stdout '$out'"; fail=1; }
    done
    [ "$p" = quelt-tool ] && continue
    out=$(printf 'xboard\nprotover 2\nquit\n' | "$exe" 2>/dev/null); code=$?
    [ $code -eq 0 ] && [[ "$out" == *"feature done=1"* ]] || { echo "FAIL: $p without arguments"; fail=1; }
    out=$(printf 'uci\nquit\n' | "$exe" 2>/dev/null); code=$?
    [ $code -eq 0 ] && [[ "$out" == *uciok* ]] || { echo "FAIL: $p speaking UCI"; fail=1; }
done
# The launcher's usage names the program the user ran and its own argument, also when the engine
# it starts refuses an argument.
out=$("$dir/quelt" --help)
[[ "$out" == "usage: $dir/quelt "* ]] && [[ "$out" == *--which* ]] || { echo "FAIL: quelt --help: '$out'"; fail=1; }
err=$("$dir/quelt" --bogus 2>&1 </dev/null)
[[ "$err" == "usage: $dir/quelt "* ]] || { echo "FAIL: quelt --bogus names '$err'"; fail=1; }
# nolog is the diagnostic build's argument; the others accept it too (a GUI may pass it).
out=$(printf 'xboard\nprotover 2\nquit\n' | "$dir/quelt-std" nolog 2>/dev/null)
[[ "$out" == *"feature done=1"* ]] || { echo "FAIL: quelt-std nolog"; fail=1; }
# The launcher runs quelt-std where quelt-popcnt is missing, also from a folder named in other
# letters; with no engine at all it says why on standard error and, where a GUI reads, on standard
# output (for an xboard and a UCI GUI alike), and ends with 127.
tmp=$(mktemp -d)
mkdir "$tmp/Шахматы" "$tmp/象棋"
cp "$dir/quelt" "$dir/quelt-std" "$tmp/Шахматы/"
cp "$dir/quelt" "$tmp/象棋/"
out=$("$tmp/Шахматы/quelt" --which)
[ "$out" = "$tmp/Шахматы/quelt-std" ] || { echo "FAIL: quelt --which without quelt-popcnt: '$out'"; fail=1; }
out=$(printf 'uci\nquit\n' | "$tmp/Шахматы/quelt" 2>&1); code=$?
[ $code -eq 0 ] && [[ "$out" == *uciok* ]] ||
    { echo "FAIL: quelt without quelt-popcnt: exit $code, '${out:0:200}'"; fail=1; }
out=$(printf 'uci\nquit\n' | "$tmp/象棋/quelt" 2>"$tmp/err"); code=$?
err=$(cat "$tmp/err")
reason="quelt: cannot run "
[ $code -eq 127 ] && [[ "$err" == "$reason"*quelt-std*"$tmp/象棋/" ]] &&
    [[ "$out" == *"tellusererror $reason"*quelt-std*"$tmp/象棋/"* ]] &&
    [[ "$out" == *"info string $reason"*quelt-std*"$tmp/象棋/"* ]] ||
    { echo "FAIL: quelt without engines: exit $code, stdout '$out', stderr '$err'"; fail=1; }
rm -rf "$tmp"
rm -f "$dir/args.err"
[ $fail -eq 0 ] && echo "program arguments: all as they should be"
exit $fail
