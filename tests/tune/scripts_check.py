#!/usr/bin/env python3
"""The tuning scripts' own arithmetic and files: match.py's sequential test gives the decisions
a table of scores calls for, and label_positions.py, with the engine itself as the oracle,
scores every position again, leaves out the mates, fits its factor or takes the one given, and
refuses a malformed file with a message.

usage: scripts_check.py <quelt-std> <fixture>
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import match  # noqa: E402

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def sprt_cases():
    lower, upper = -2.944, 2.944  # errors of 0.05 each
    # (wins, draws, losses, elo0, elo1, the decision: H1, H0 or none yet)
    table = [
        (300, 400, 300, 0, 30, "H0"),   # an even score over a thousand games
        (495, 600, 405, 0, 30, "H1"),   # +21 Elo over fifteen hundred games
        (36, 40, 24, 0, 30, None),      # the same share of a hundred: not yet decided
        (270, 400, 330, 0, 30, "H0"),   # a loss is no evidence for the first engine
        (500, 300, 200, 30, 60, "H1"),  # +107 Elo against a test of +30 or +60
        (0, 50, 0, 0, 30, None),        # draws only: no spread to judge by
        (0, 0, 0, 0, 30, None),
        (20, 0, 0, 0, 30, None),        # wins only: no spread either
    ]
    for w, d, l, e0, e1, want in table:
        llr = match.sprt_llr(w, d, l, e0, e1)
        got = "H1" if llr >= upper else "H0" if llr <= lower else None
        check(got == want, f"sprt +{w} ={d} -{l} [{e0}, {e1}]: llr {llr:.2f}, {got} (want {want})")
    # Swapping the engines turns the evidence round.
    a, b = match.sprt_llr(330, 400, 270, -15, 15), match.sprt_llr(270, 400, 330, -15, 15)
    check(abs(a + b) < 1e-9, f"sprt symmetric about zero: {a:.3f} and {b:.3f}")


def label(args, engine):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, "label_positions.py"),
                           "--engine", engine, "--nodes", "300", "--jobs", "2"] + args,
                          capture_output=True, text=True, timeout=600)


def label_cases(engine, fixture):
    lines = [l for l in open(fixture) if not l.startswith("#")][:40]
    mate = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1;1.0;900\n"  # Rd8 mates
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.txt")
        with open(src, "w") as f:
            f.write("# a fixture\n" + "".join(lines) + mate)
        r = label(["--in", src, "--out", out], engine)
        check(r.returncode == 0, f"label: exit {r.returncode} {r.stderr.strip()[-200:]}")
        body = [l.rstrip("\n").split(";") for l in open(out) if not l.startswith("#")]
        heads = [l for l in open(out) if l.startswith("#")]
        check(len(heads) == 2 and heads[0] == "# a fixture\n" and "nodes" in heads[1],
              f"label: the input's header kept and one added: {heads}")
        fens = [l.split(";")[0] for l in lines]
        check([b[0] for b in body] == fens, "label: every position but the mate, in order")
        check(all(float(b[1]) == float(l.split(";")[1]) for b, l in zip(body, lines)),
              "label: the results as they were")
        check(all(b[2].lstrip("-").isdigit() for b in body), "label: every score a whole number")
        # The engine scoring its own positions again keeps their sign where they are clear.
        clear = [(float(l.split(";")[2]), int(b[2])) for b, l in zip(body, lines)
                 if abs(float(l.split(";")[2])) >= 300]
        agree = sum((old > 0) == (new > 0) for old, new in clear)
        check(clear and agree >= 0.9 * len(clear),
              f"label: clear scores keep their side ({agree} of {len(clear)})")
        check("factor" in r.stdout, "label: the fitted factor printed")
        # A factor given is applied as given.
        r2 = label(["--in", src, "--out", out + "2", "--scale", "2"], engine)
        body2 = [l.rstrip("\n").split(";") for l in open(out + "2") if not l.startswith("#")]
        fitted = float(r.stdout.split("factor")[-1])
        near = sum(abs(int(b2[2]) - round(int(b[2]) / fitted * 2)) <= 2 + abs(int(b[2])) * 0.02
                   for b, b2 in zip(body, body2) if abs(int(b[2])) < 2000)
        check(r2.returncode == 0 and near >= 0.8 * len(body),
              f"label --scale 2: the scores doubled ({near} of {len(body)} within rounding)")
        # Refused, with a message and no traceback.
        bad = os.path.join(tmp, "bad.txt")
        for text, what in [("just some words\n", "a line without a result"),
                           ("", "no positions")]:
            with open(bad, "w") as f:
                f.write(text)
            r = label(["--in", bad, "--out", out + "3"], engine)
            check(r.returncode != 0 and "label_positions.py:" in r.stderr
                  and "Traceback" not in r.stderr, f"label refuses {what}: {r.stderr.strip()}")
        for args, what in [(["--nodes", "0"], "--nodes"), (["--scale", "-1"], "--scale")]:
            r = label(["--in", src, "--out", out + "4"] + args, engine)
            check(r.returncode != 0 and what in r.stderr, f"label refuses {' '.join(args)}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sprt_cases()
    label_cases(sys.argv[1], sys.argv[2])
    print(f"{len(failures)} failed" if failures else "all passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
