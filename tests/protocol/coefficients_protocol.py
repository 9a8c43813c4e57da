#!/usr/bin/env python3
"""The coefficient file as a GUI sets it (UCI's CoefficientFile option, xboard's option
command) and as quelt-tool takes it: a good file changes the evaluation to what quelt-tool
computes with it, every bad file is refused with a message naming the fault and the vector in
use stays, an empty value brings the built-in vector back, and a file sent during a search
waits for the search to end. With the built-in vector loaded from a file the bench is the
built-in one's. Given the shipped vector, the engine loads it (or the copy of it that its build
carries) and evaluates as quelt-tool does with the shipped file.

usage: coefficients_protocol.py <engine> <quelt-tool> [<shipped vector> [<the engine's copy>]]
"""
import os
import re
import subprocess
import sys
import tempfile

from enginelib import Engine, Results

R = Results()
# White has the pair of bishops, Black a knight: the bishop pair, the imbalance, mobility and
# the piece squares all count. No pawns: the engine's eval turns the pawn table to the kings'
# wings first, as a search does, and quelt-tool eval keeps it as at start-up; without pawns
# the two agree, and the tool is the oracle of the engine's vector.
FEN = "r3k2r/8/2n5/3q4/8/2NB1B2/8/R2QK2R w KQkq - 0 1"
EVAL_LINE = re.compile(r"^Evaluation: .*, (-?\d+) units from the side to move$")


def tool(*args):
    out = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=300)
    return out.returncode, out.stdout, out.stderr


def tool_eval(path=None):
    args = ["eval", FEN] + (["--coefficients", path] if path else [])
    code, out, _ = tool(*args)
    m = re.search(r"^eval (-?\d+)$", out, re.M)
    return int(m.group(1)) if code == 0 and m else None


def write(path, lines):
    with open(path, "w") as f:
        f.write("".join(l + "\n" for l in lines))
    return path


def make_files(d, builtin):
    """The modified vector and the table of bad files: (name, path, words of the message)."""
    rows = [l.split(",") for l in builtin]
    mod = [list(r) for r in rows]
    # Bishop pair, a knight's and a bishop's middlegame squares, knight mobility.
    for e, add in ((826, 25), (88 + 8 * 2 + 2, 40), (152 + 8 * 3 + 2, -30), (520, 17)):
        mod[e][1] = str(int(mod[e][1]) + add)
    good = write(os.path.join(d, "good.csv"), [",".join(r) for r in mod])
    # Windows line ends are the same file.
    crlf = os.path.join(d, "crlf.csv")
    with open(crlf, "w", newline="") as f:
        f.write("".join(",".join(r) + "\r\n" for r in mod))

    def variant(name, change):
        lines = [",".join(r) for r in mod]
        return write(os.path.join(d, name + ".csv"), change(lines))

    def at(i, text):
        return lambda lines: lines[:i] + [text] + lines[i + 1:]

    bad = [
        ("missing", os.path.join(d, "no-such-file.csv"), "cannot open"),
        ("directory", d, "cannot open"),
        ("empty file", write(os.path.join(d, "empty.csv"), []), "0 lines"),
        ("short", variant("short", lambda l: l[:-1]), "1046 lines"),
        ("long", variant("long", lambda l: l + ["0,0"]), "more than 1047"),
        ("non-numeric", variant("word", at(500, "0,abc")), "line 501"),
        ("one column", variant("onecol", at(3, "14")), "line 4"),
        ("three columns", variant("threecol", at(3, "0,14,2")), "line 4"),
        ("overlong line", variant("overlong", at(7, "0," + "1" * 300)), "line 8"),
        ("out of range", variant("range", at(20, "0,40000")), "line 21"),
        ("delta out of range", variant("deltarange", at(823, "685,-32768")), "line 824"),
        ("base mismatch", variant("base", at(745, "12,14")), "line 746"),
    ]
    return good, crlf, bad


def uci_eval(e):
    e.send(f"position fen {FEN}\neval\n")
    got = e.wait_for(EVAL_LINE.pattern, 30)
    m = EVAL_LINE.match(got[-1] or "")
    return int(m.group(1)) if m else None


def uci_set(e, path):
    """The answer lines of a setoption (up to readyok)."""
    e.send(f"setoption name CoefficientFile value {path}\nisready\n" if path else
           "setoption name CoefficientFile value\nisready\n")
    return [l for l in e.wait_for(r"^readyok$", 60)[:-1] if l is not None]


def uci_test(binary, name, builtin_eval, good_eval, good, crlf, bad):
    e = Engine(binary)
    e.send("uci\n")
    got = e.wait_for(r"^uciok$", 30)
    R.check(f"{name}: the option is declared",
            "option name CoefficientFile type string default <empty>" in got, repr(got))
    R.check(f"{name}: built-in eval", uci_eval(e) == builtin_eval)
    out = uci_set(e, good)
    R.check(f"{name}: good file loaded", any("CoefficientFile: coefficients loaded" in l
                                             for l in out), repr(out))
    R.check(f"{name}: eval with the file is quelt-tool's", uci_eval(e) == good_eval)
    for what, path, words in bad:
        out = uci_set(e, path)
        R.check(f"{name}: {what}: refused with a message",
                any(l.startswith("info string CoefficientFile: ") and words in l for l in out),
                repr(out))
        R.check(f"{name}: {what}: the vector stays", uci_eval(e) == good_eval)
    uci_set(e, "")
    R.check(f"{name}: empty value: built-in again", uci_eval(e) == builtin_eval)
    uci_set(e, crlf)
    R.check(f"{name}: Windows line ends", uci_eval(e) == good_eval)
    uci_set(e, "<empty>")
    R.check(f"{name}: <empty>: built-in again", uci_eval(e) == builtin_eval)
    # During a search the file waits until it has ended: the search goes on.
    e.send(f"position fen {FEN}\ngo infinite\n")
    e.wait_for(r"^info depth 3 ", 30)
    e.send(f"setoption name CoefficientFile value {good}\n")
    late = e.drain(0.3)
    R.check(f"{name}: the search goes on after a file during it",
            not any(l.startswith("bestmove") for l in late), repr(late[-3:]))
    e.send("stop\n")
    R.check(f"{name}: stop ends it", e.wait_for(r"^bestmove ", 30)[-1] is not None)
    e.send("isready\n")
    e.wait_for(r"^readyok$", 30)
    R.check(f"{name}: the file waited for the search, then applied", uci_eval(e) == good_eval)
    # A bad file sent during a search is read and refused at once, the search going on; only a
    # good one waits. (A search turns the pawn table to the kings' wings, which the eval shows:
    # compare with an eval after a search.)
    e.send(f"position fen {FEN}\ngo depth 4\n")
    e.wait_for(r"^bestmove ", 30)
    after_search = uci_eval(e)
    e.send(f"position fen {FEN}\ngo infinite\n")
    e.wait_for(r"^info depth 3 ", 30)
    e.send(f"setoption name CoefficientFile value {bad[3][1]}\nisready\n")
    got = e.wait_for(r"^readyok$", 30)
    R.check(f"{name}: a bad file during a search: its message at once, the search going on",
            any("CoefficientFile: " in l and bad[3][2] in l for l in got if l) and
            not any(l.startswith("bestmove") for l in got if l), repr(got))
    e.send("stop\n")
    e.wait_for(r"^bestmove ", 30)
    R.check(f"{name}: ... and the vector stays", uci_eval(e) == after_search)
    R.check(f"{name}: exit 0", e.quit() == 0)


def xb_eval(e, n):
    e.send(f"setboard {FEN}\ndump\n")
    got = e.sync(n)
    vals = [int(l.split()[2]) for l in got or [] if l.startswith("dump eval ")]
    return vals[-1] if vals else None


def xboard_test(binary, builtin_eval, good_eval, good, bad):
    e = Engine(binary)
    e.send("xboard\nprotover 2\n")
    got = e.wait_for(r"^feature done=1$", 30)
    R.check("xboard: the option feature", 'feature option="CoefficientFile -file "' in got,
            repr(got))
    n = 1
    R.check("xboard: built-in eval", xb_eval(e, n) == builtin_eval)
    e.send(f"option CoefficientFile={good}\n")
    n += 1
    R.check("xboard: eval with the file is quelt-tool's", xb_eval(e, n) == good_eval)
    for what, path, words in bad:
        e.send(f"option CoefficientFile={path}\n")
        n += 1
        got = e.sync(n) or []
        R.check(f"xboard: {what}: refused with a message",
                any(l.startswith("tellusererror CoefficientFile: ") and words in l for l in got),
                repr(got))
        n += 1
        R.check(f"xboard: {what}: the vector stays", xb_eval(e, n) == good_eval)
    e.send("option CoefficientFile=\n")
    n += 1
    R.check("xboard: empty value: built-in again", xb_eval(e, n) == builtin_eval)
    # A game played on, a move taken back: the piece squares are summed with the vector in use.
    e.send(f"option CoefficientFile={good}\nforce\nsetboard {FEN}\nusermove a2a3\n"
           "option CoefficientFile=\nundo\ndump\n")
    n += 1
    got = e.sync(n) or []
    vals = [int(l.split()[2]) for l in got if l.startswith("dump eval ")]
    R.check("xboard: after undo the built-in eval", vals == [builtin_eval], repr(vals))
    R.check("xboard: exit 0", e.quit() == 0)


def shipped_test(binary, builtin_eval, shipped, copy):
    """The shipped vector: the engine's eval with it is quelt-tool's, not the built-in one."""
    shipped_eval = tool_eval(shipped)
    R.check("quelt-tool eval: the shipped vector changes it",
            shipped_eval is not None and shipped_eval != builtin_eval,
            f"{builtin_eval} {shipped_eval}")
    e = Engine(binary)
    e.send("uci\n")
    e.wait_for(r"^uciok$", 30)
    out = uci_set(e, copy)
    R.check(f"shipped vector: {copy} loaded",
            f"info string CoefficientFile: coefficients loaded from {copy}" in out, repr(out))
    got = uci_eval(e)
    R.check("shipped vector: the engine's eval is quelt-tool's with the shipped file",
            got == shipped_eval, f"{got} {shipped_eval} (a build made before the file changed?)")
    uci_set(e, "")
    R.check("shipped vector: empty value: built-in again", uci_eval(e) == builtin_eval)
    R.check("shipped vector: exit 0", e.quit() == 0)


def main():
    global TOOL
    engine, TOOL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shipped = [os.path.abspath(a) for a in sys.argv[3:5]]
    launcher = os.path.join(os.path.dirname(engine), "quelt")
    with tempfile.TemporaryDirectory() as d:
        code, out, _ = tool("coefficients")
        builtin = out.splitlines()
        R.check("quelt-tool coefficients: 1047 lines", code == 0 and len(builtin) == 1047)
        R.check("the dump's first and last lines", builtin[:1] == ["0,4"] and
                builtin[-1:] == ["0,-176"], repr(builtin[:1] + builtin[-1:]))
        same = write(os.path.join(d, "builtin.csv"), builtin)
        good, crlf, bad = make_files(d, builtin)
        builtin_eval, good_eval = tool_eval(), tool_eval(good)
        R.check("quelt-tool eval: the file changes it", None not in (builtin_eval, good_eval)
                and builtin_eval != good_eval, f"{builtin_eval} {good_eval}")
        R.check("quelt-tool eval: the built-in vector from a file", tool_eval(same) == builtin_eval)
        code, out, _ = tool("coefficients", "--coefficients", good)
        R.check("quelt-tool coefficients: writes back the file it read",
                code == 0 and out == open(good).read())
        for what, path, words in bad:
            code, out, err = tool("eval", FEN, "--coefficients", path)
            R.check(f"quelt-tool: {what}: refused", code == 2 and words in err and not out,
                    repr(err))
        # The search with the built-in vector loaded from its file is the built-in search.
        a = tool("bench", "7")[1].splitlines()[-1:]
        b = tool("bench", "7", "--coefficients", same)[1].splitlines()[-1:]
        c = tool("search", "startpos", "6", "--coefficients", good)[1].splitlines()[-1:]
        R.check("bench with the built-in file: the same nodes",
                a and b and a[0].split()[1] == b[0].split()[1], f"{a} {b}")
        R.check("search with a file", c and c[0].startswith("bestmove "), repr(c))
        uci_test(engine, "uci", builtin_eval, good_eval, good, crlf, bad)
        if os.path.exists(launcher):
            uci_test(launcher, "launcher", builtin_eval, good_eval, good, crlf, bad[:4])
        xboard_test(engine, builtin_eval, good_eval, good, bad)
        if shipped:
            shipped_test(engine, builtin_eval, shipped[0], shipped[-1])
    R.finish()


if __name__ == "__main__":
    main()
