#!/usr/bin/env python3
"""Calibration of the strength levels with real games: Quelt at each UCI_Elo against stockfish at
the same UCI_Elo (stockfish's scale is the anchor; the highest point, UCI_Elo's maximum, is full
strength), full strength also against one stronger setting if asked, the weakest level against
stockfish's weakest, and below stockfish's range a chain:
Quelt at one setting against Quelt at the next lower one, with fairymax at a fixed depth as a
second path. Every match is kept in <out>/results.json as it ends, so a run can be continued;
the table (Markdown) and the plot (PNG) are made from whatever is there.

usage: calibrate.py <quelt binary> <out dir> [--games 100] [--tc 10+0.1] [--concurrency 2]
                    [--points 1350,1600,1850,2000,2150] [--chain 1000,700] [--full-vs ELO]
                    [--limited-concurrency 4] [--points-only] [--report-only]
Games with full strength are played two at a time (--concurrency): its play depends on the time
it gets. The limited levels search a fixed number of nodes and stockfish's limited strength
chooses its move at a fixed depth, both reached in a fraction of the clock, so their matches run
more games at a time (--limited-concurrency) with the same outcome. Long: a few hours for the
whole set. Run it in the background.
"""
import argparse
import json
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SF = "/usr/games/stockfish"
SF_MIN, SF_MAX = 1350, 2850  # stockfish 15.1's UCI_Elo range
MAX_ELO = 2150  # Quelt's UCI_Elo maximum: full strength


def quelt(binary, elo=None, name=None):
    setup = f"name={name or ('quelt-' + str(elo) if elo else 'quelt-full')} cmd={binary}"
    if elo:
        setup += f" option.UCI_LimitStrength=true option.UCI_Elo={elo}"
    return setup


def stockfish(elo=None, skill=None):
    # A larger move overhead than its default 10 ms: with two games at a time a scheduling delay
    # of a few tens of milliseconds would otherwise lose it a game on time now and then. At
    # limited strength it picks its move at a fixed depth, so the overhead does not change how
    # it plays.
    setup = f"name=sf-{'skill' + str(skill) if skill is not None else elo} cmd={SF} 'option.Move Overhead=100'"
    if skill is not None:
        return setup + f" 'option.Skill Level={skill}'"
    return setup + f" option.UCI_LimitStrength=true option.UCI_Elo={elo}"


def fairymax(depth):
    return f"name=fairymax-sd{depth} proto=xboard cmd=/usr/games/fairymax option.sd={depth}"


def run_match(key, first, second, args, results, path, full=False):
    """One match, kept in results; `full`: Quelt plays at full strength in it."""
    if key in results:
        return results[key]
    pgn = os.path.join(args.out, key + ".pgn")
    if os.path.exists(pgn):
        os.remove(pgn)  # an interrupted match starts again
    concurrency = args.concurrency if full else args.limited_concurrency
    cmd = [sys.executable, os.path.join(HERE, "match.py"), "--engine", first, "--engine", second,
           "--games", str(args.games), "--tc", args.tc, "--concurrency", str(concurrency),
           "--pgn", pgn]
    print(f"{key}: {first.split()[0]} vs {second.split()[0]}", flush=True)
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    m = re.search(r"games (\d+) \+(\d+) =(\d+) -(\d+) score ([\d.]+) elo ([+-]?\d+) \+/- (\d+)", out)
    if not m:
        print(out[-2000:])
        sys.exit(1)
    n, w, d, l = (int(m.group(i)) for i in range(1, 5))
    results[key] = {"games": n, "wins": w, "draws": d, "losses": l, "diff": int(m.group(6)),
                    "margin": int(m.group(7)), "tc": args.tc,
                    "ends": out.strip().splitlines()[-1].split("ends ", 1)[-1]}
    with open(path, "w") as f:
        json.dump(results, f, indent=1)
    print(f"  {results[key]}", flush=True)
    return results[key]


def measured(results, points, chain):
    """Requested -> (measured, margin, games, how) from the matches present."""
    rows = {}
    for e in points:
        r = results.get(f"q{e}_sf{e}")
        if r:
            rows[e] = (e + r["diff"], r["margin"], r["games"], f"vs stockfish UCI_Elo {e}")
    prev = min(points)
    for e in chain:
        r = results.get(f"q{prev}_q{e}")
        if r and prev in rows:
            base, err, _, _ = rows[prev]
            rows[e] = (base - r["diff"], math.hypot(err, r["margin"]), r["games"],
                       f"vs Quelt UCI_Elo {prev} (chain)")
        prev = e
    return rows


def report(args, results, points, chain):
    rows = measured(results, points, chain)
    lines = ["| requested UCI_Elo | measured Elo | games | control | measured against |",
             "|---:|---:|---:|---|---|"]
    for e in sorted(rows, reverse=True):
        m, err, n, how = rows[e]
        lines.append(f"| {e} | {m:.0f} ± {err:.0f} | {n} | {args.tc} | {how} |")
    for key in sorted(k for k in results if k.startswith("full_sf")):
        full, against = results[key], int(key[len("full_sf"):])
        lines.append(f"| full strength | {against + full['diff']:.0f} ± {full['margin']} | "
                     f"{full['games']} | {args.tc} | vs stockfish UCI_Elo {against} |")
    extra = []
    for key, what in (("qmin_sfskill0", f"UCI_Elo {min(chain or points)} vs stockfish Skill Level 0"),
                      ("q1000_fmax2", "UCI_Elo 1000 vs fairymax sd 2"),
                      ("q1350_fmax2", "UCI_Elo 1350 vs fairymax sd 2")):
        r = results.get(key)
        if r:
            extra.append(f"- {what}: +{r['wins']} ={r['draws']} -{r['losses']} "
                         f"({r['diff']:+d} ± {r['margin']})")
    text = "\n".join(lines) + ("\n\n" + "\n".join(extra) if extra else "") + "\n"
    with open(os.path.join(args.out, "calibration.md"), "w") as f:
        f.write(text)
    print(text)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib missing (python3-matplotlib): no plot")
        return
    xs = sorted(rows)
    fig, ax = plt.subplots(figsize=(6.4, 5.2), dpi=100)
    lo, hi = min(xs) - 200, max(xs) + 300
    ax.plot([lo, hi], [lo, hi], color="grey", lw=1, label="measured = requested")
    ax.fill_between([lo, hi], [lo - 100, hi - 100], [lo + 100, hi + 100], color="grey", alpha=0.15,
                    label="±100")
    anchored = [x for x in xs if "stockfish" in rows[x][3]]
    chained = [x for x in xs if x not in anchored]
    for group, colour, label in ((anchored, "tab:blue", "against stockfish at the same UCI_Elo"),
                                 (chained, "tab:orange", "chain below stockfish's range")):
        if group:
            ax.errorbar(group, [rows[x][0] for x in group], yerr=[rows[x][1] for x in group],
                        fmt="o", color=colour, capsize=4, label=label)
    fulls = [(int(k[len("full_sf"):]), r) for k, r in sorted(results.items()) if k.startswith("full_sf")]
    if fulls:  # full strength stands at the top of the scale, UCI_Elo's maximum
        ax.errorbar([MAX_ELO] * len(fulls), [against + r["diff"] for against, r in fulls],
                    yerr=[r["margin"] for _, r in fulls], fmt="s", color="tab:green", capsize=4,
                    label=f"full strength (UCI_Elo {MAX_ELO}) against stockfish")
    ax.set_xlabel("requested UCI_Elo")
    ax.set_ylabel(f"measured Elo (stockfish 15.1's scale, {args.tc})")
    ax.set_title("Quelt strength levels: requested against measured")
    ax.legend(loc="upper left", fontsize=8)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "calibration.png"))
    print(f"plot: {os.path.join(args.out, 'calibration.png')}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("out")
    ap.add_argument("--games", type=int, default=100)
    ap.add_argument("--tc", default="10+0.1")
    ap.add_argument("--concurrency", type=int, default=2)
    ap.add_argument("--points", default="1350,1600,1850,2000,2150")
    ap.add_argument("--full-vs", type=int, default=0)
    ap.add_argument("--limited-concurrency", type=int, default=4)
    ap.add_argument("--chain", default="1000,700")
    ap.add_argument("--points-only", action="store_true", help="no chain, no weakest-level matches")
    ap.add_argument("--report-only", action="store_true")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "results.json")
    results = json.load(open(path)) if os.path.exists(path) else {}
    points = [int(x) for x in args.points.split(",") if x]
    chain = [int(x) for x in args.chain.split(",") if x]
    q = os.path.abspath(args.binary)
    if not args.report_only:
        for e in points:
            run_match(f"q{e}_sf{e}", quelt(q, e), stockfish(e), args, results, path, e >= MAX_ELO)
        if args.full_vs:
            run_match(f"full_sf{args.full_vs}", quelt(q), stockfish(args.full_vs), args, results, path, True)
    if not args.report_only and not args.points_only:
        prev = min(points)
        for e in chain:
            run_match(f"q{prev}_q{e}", quelt(q, prev), quelt(q, e), args, results, path)
            prev = e
        weakest = min(chain or points)
        run_match("qmin_sfskill0", quelt(q, weakest), stockfish(skill=0), args, results, path)
        for e in (1000, 1350):
            run_match(f"q{e}_fmax2", quelt(q, e), fairymax(2), args, results, path)
    report(args, results, points, chain)


if __name__ == "__main__":
    main()
