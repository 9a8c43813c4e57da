#!/usr/bin/env python3
"""The win/draw/loss model of UCI_ShowWDL, fitted on Quelt's own games, and its calibration.

The data: games that scripts/match.py played with --moves (every move's position, the mover's
score from its last thinking line, and the result in match.py's output). The fit used Quelt
against itself at 5 s + 0.05 s a game, openings from scripts/random_book.py (random, roughly
balanced eight-ply openings, each played with both colours); the calibration uses held-out games
of the same kind (other openings) and games against other engines of similar strength.

The model: from the side to move, with x the score in the engine's units (a pawn about 128) and
m the material on the board (pawn 1, knight and bishop 3, rook 5, queen 9, both sides; at most
78), the chances are
    win  = 1 / (1 + exp((c(m) - x) / w(m)))
    loss = 1 / (1 + exp((c(m) + x) / w(m)))
    draw = 1 - win - loss
where the centre c and the width w are cubic polynomials of m / 58. The fit finds c and w for
each material count by maximum likelihood, then fits the polynomials to them (weighted by the
positions of each count). The same fit with the move number in place of the material is made
too; the one that predicts the held-out games better is reported first (it is the one to use).

usage: fit_wdl.py fit    <moves file> <match output> [...] [--out model.json]
       fit_wdl.py check  <model.json> <name> <moves file> <match output> [<name> ...] [--plot PNG]
       fit_wdl.py engine <model.json> <report.cpp>
       (check: each named set of games; log loss and Brier score of the model and of two simpler
       predictors, a fixed logistic curve of the score alone and the score's sign, when the model
       file records them; with --plot a reliability diagram.
       engine: whether the engine's model, WDL_MODEL in search/report.cpp, is the one in the
       model file, with this script's scale and limits; if not, the lines report.cpp should carry.
       scripts/wdl_model.json is the model the engine carries, and a CTest runs this check on it.)
Positions with a mate score, and those of engines whose name starts with something other than
q (the opponents in games against other engines), are left out.
"""
import json
import math
import re
import sys

MATE_CP = 90000
CLAMP_UNITS = 3000  # scores beyond this are as decisive as this
UNITS_PER_CP = 1.28
PIECE_VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}
MATERIAL_SCALE = 58.0
MOVE_SCALE = 32.0
# The smallest centre and width the curves may have (the polynomials are fitted, not bounded).
MIN_CENTRE, MIN_WIDTH = 1.0, 10.0
MIN_BUCKET = 3000  # positions a material count (or move) needs for a fit of its own


def material(fen):
    return sum(PIECE_VALUES.get(ch.lower(), 0) for ch in fen.split()[0])


def results(path):
    """{game: (white engine name, result)} from match.py's output, without the games that ended
    other than by play (a time forfeit, a crash, an illegal move: their result says nothing of
    the positions)."""
    out = {}
    for line in open(path):
        m = re.match(r"^game (\d+): (\S+) - (\S+) (1-0|0-1|1/2-1/2) \(([^,)]*)", line)
        if m and not re.match(r"time forfeit|crash|illegal", m.group(5)):
            out[int(m.group(1))] = (m.group(2), m.group(4))
    return out


def samples(moves_path, match_path, ours=("q",)):
    """(units, material, move number, outcome for the mover: 1 win, 0 draw, -1 loss)."""
    res = results(match_path)
    rows = []
    for line in open(moves_path):
        f = line.split()
        game, ply, engine, score = int(f[1]), int(f[3]), f[5], f[15]
        if game not in res or score == "none" or not engine.startswith(ours):
            continue
        cp = int(score)
        if abs(cp) >= MATE_CP:
            continue
        fen = line.split(" fen ", 1)[1].strip()
        mover_white = fen.split()[1] == "w"
        white, result = res[game]
        outcome = 0 if result == "1/2-1/2" else (1 if (result == "1-0") == mover_white else -1)
        units = max(-CLAMP_UNITS, min(CLAMP_UNITS, round(cp * UNITS_PER_CP)))
        rows.append((units, material(fen), ply // 2 + 1, outcome))
    return rows


def sigmoid(z):
    if z < -40:
        return 0.0
    if z > 40:
        return 1.0
    return 1.0 / (1.0 + math.exp(-z))


def chances(x, c, w):
    win = sigmoid((x - c) / w)
    loss = sigmoid((-x - c) / w)
    return win, max(1e-9, 1.0 - win - loss), loss


def log_loss(rows, predict):
    total = 0.0
    for x, m, mv, y in rows:
        w, d, l = predict(x, m, mv)
        p = w if y == 1 else l if y == -1 else d
        total -= math.log(max(p, 1e-9))
    return total / len(rows)


def brier(rows, predict):
    total = 0.0
    for x, m, mv, y in rows:
        w, d, l = predict(x, m, mv)
        total += (w - (y == 1)) ** 2 + (d - (y == 0)) ** 2 + (l - (y == -1)) ** 2
    return total / len(rows)


def fit_curve(rows):
    """Centre and width of one logistic pair by maximum likelihood (Newton steps on numerical
    derivatives, from a start that every data set of chess scores is near)."""
    c, w = 300.0, 150.0

    def nll(c, w):
        if c <= 1 or w <= 1:
            return float("inf")
        return log_loss(rows, lambda x, m, mv: chances(x, c, w))

    h = 1.0
    for _ in range(40):
        f0 = nll(c, w)
        gc = (nll(c + h, w) - nll(c - h, w)) / (2 * h)
        gw = (nll(c, w + h) - nll(c, w - h)) / (2 * h)
        hcc = (nll(c + h, w) - 2 * f0 + nll(c - h, w)) / h ** 2
        hww = (nll(c, w + h) - 2 * f0 + nll(c, w - h)) / h ** 2
        hcw = (nll(c + h, w + h) - nll(c + h, w - h) - nll(c - h, w + h) + nll(c - h, w - h)) / (4 * h * h)
        det = hcc * hww - hcw * hcw
        if not all(math.isfinite(v) for v in (gc, gw, hcc, hww, hcw)):
            break
        if det <= 0 or hcc <= 0:
            dc, dw = -gc * 1e4, -gw * 1e4  # not convex here: a gradient step
        else:
            dc, dw = -(hww * gc - hcw * gw) / det, -(hcc * gw - hcw * gc) / det
        step = 1.0
        while step > 1e-3 and not nll(c + step * dc, w + step * dw) <= f0:
            step /= 2
        if step <= 1e-3:
            break
        c, w = c + step * dc, w + step * dw
        if abs(step * dc) < 0.01 and abs(step * dw) < 0.01:
            break
    return c, w


def polyfit(xs, ys, weights, degree=3):
    """Weighted least squares polynomial (coefficients from the constant up)."""
    n = degree + 1
    a = [[0.0] * n for _ in range(n)]
    b = [0.0] * n
    for x, y, wt in zip(xs, ys, weights):
        p = [x ** k for k in range(n)]
        for i in range(n):
            b[i] += wt * p[i] * y
            for j in range(n):
                a[i][j] += wt * p[i] * p[j]
    for i in range(n):  # Gauss-Jordan
        piv = max(range(i, n), key=lambda r: abs(a[r][i]))
        a[i], a[piv], b[i], b[piv] = a[piv], a[i], b[piv], b[i]
        for r in range(n):
            if r != i:
                f = a[r][i] / a[i][i]
                for k in range(i, n):
                    a[r][k] -= f * a[i][k]
                b[r] -= f * b[i]
    return [b[i] / a[i][i] for i in range(n)]


def poly(coefs, t):
    return sum(c * t ** k for k, c in enumerate(coefs))


def fit_model(rows, key, scale, label):
    """Centre and width polynomials in key(row) / scale; key buckets with too few positions are
    merged with their neighbours."""
    buckets = {}
    for r in rows:
        buckets.setdefault(key(r), []).append(r)
    merged, current = [], []
    for k in sorted(buckets):
        current += buckets[k]
        if len(current) >= MIN_BUCKET:
            merged.append(current)
            current = []
    if current:
        if merged:
            merged[-1] += current
        else:
            merged.append(current)
    ts, cs, ws, counts = [], [], [], []
    for group in merged:
        c, w = fit_curve(group)
        t = sum(key(r) for r in group) / len(group) / scale
        ts.append(t)
        cs.append(c)
        ws.append(w)
        counts.append(len(group))
        print(f"  {label} {t * scale:5.1f}: centre {c:7.1f} width {w:6.1f} ({len(group)} positions)",
              flush=True)
    return {"input": label, "scale": scale, "centre": polyfit(ts, cs, counts),
            "width": polyfit(ts, ws, counts)}


def predictor(model):
    key = (lambda m, mv: m) if model["input"] == "material" else (lambda m, mv: min(mv, 2 * MOVE_SCALE))

    def predict(x, m, mv):
        t = key(m, mv) / model["scale"]
        return chances(x, max(MIN_CENTRE, poly(model["centre"], t)),
                       max(MIN_WIDTH, poly(model["width"], t)))
    return predict


def main_fit(args):
    out = args[args.index("--out") + 1] if "--out" in args else "wdl_model.json"
    files = [a for i, a in enumerate(args) if a != "--out" and (i == 0 or args[i - 1] != "--out")]
    rows = []
    for i in range(0, len(files), 2):
        rows += samples(files[i], files[i + 1])
    games = sum(len(results(files[i + 1])) for i in range(0, len(files), 2))
    print(f"{len(rows)} positions of {games} games")
    # Every fourth game's positions are kept apart to choose between the two inputs.
    chooser = [r for k, r in enumerate(rows) if (k // 97) % 4 == 3]
    train = [r for k, r in enumerate(rows) if (k // 97) % 4 != 3]
    by_material = fit_model(train, lambda r: r[1], MATERIAL_SCALE, "material")
    by_move = fit_model(train, lambda r: r[2], MOVE_SCALE, "move")
    scores = {name: log_loss(chooser, predictor(m)) for name, m in (("material", by_material),
                                                                     ("move", by_move))}
    print(f"log loss on the kept-apart positions: material {scores['material']:.5f}, "
          f"move number {scores['move']:.5f}")
    best = by_material if scores["material"] <= scores["move"] else by_move
    final = fit_model(rows, (lambda r: r[1]) if best["input"] == "material" else (lambda r: r[2]),
                      best["scale"], best["input"])
    # The simpler predictors, fitted on the same positions: one logistic pair for every
    # position, and the outcome rates by the score's sign.
    c, w = fit_curve(rows)
    signs = {}
    for x, m, mv, y in rows:
        s = (x > 0) - (x < 0)
        signs.setdefault(s, [0, 0, 0])[1 - y] += 1
    final.update(games=games, positions=len(rows), fixed_curve=[c, w],
                 sign_rates={str(s): [v[0] / sum(v), v[1] / sum(v), v[2] / sum(v)] for s, v in signs.items()})
    json.dump(final, open(out, "w"), indent=1)
    print(f"model ({final['input']}): centre {final['centre']}, width {final['width']}; "
          f"fixed curve centre {c:.1f} width {w:.1f}; written to {out}")
    print("search/report.cpp's model, as `fit_wdl.py engine` checks it:")
    print(engine_text(final))


def engine_text(model):
    """The initializer of WDL_MODEL in search/report.cpp that carries the model (two decimals)."""
    numbers = lambda cs: "{" + ", ".join(f"{c:.2f}" for c in cs) + "}"
    return (f"constexpr WdlModel WDL_MODEL = {{\n    {model['scale']:.1f}, {numbers(model['centre'])}, "
            f"{numbers(model['width'])}}};")


def main_engine(args):
    """Exit 0 if the engine's model is the model file's (coefficients to the two decimals that
    engine_text writes), with this script's material scale and curve limits; else say what
    differs and exit 1."""
    if len(args) != 2:
        sys.exit(__doc__)
    model = json.load(open(args[0]))
    source = open(args[1]).read()
    number = r"(-?\d+(?:\.\d*)?)"
    four = r"\{\s*" + r"\s*,\s*".join([number] * 4) + r"\s*\}"
    m = re.search(r"constexpr WdlModel WDL_MODEL = \{\s*" + number + r"\s*,\s*" + four + r"\s*,\s*" +
                  four + r"\s*\}", source)
    limits = re.search(r"constexpr double WDL_MIN_CENTRE = " + number + ", WDL_MIN_WIDTH = " + number,
                       source)
    if not m or not limits:
        sys.exit(f"{args[1]}: no WDL_MODEL initializer or WDL_MIN_CENTRE/WDL_MIN_WIDTH found")
    engine = [float(v) for v in m.groups()]
    wanted = [float(v) for v in re.findall(r"-?\d+\.\d+", engine_text(model).split("=", 1)[1])]
    faults = []
    if model["input"] != "material":
        faults.append(f"the model's input is {model['input']}; the engine's curves take the material")
    if model["scale"] != MATERIAL_SCALE or engine[0] != MATERIAL_SCALE:
        faults.append(f"material scale: engine {engine[0]}, model {model['scale']}, "
                      f"this script {MATERIAL_SCALE}")
    if engine[1:] != wanted[1:]:
        faults.append(f"coefficients: engine {engine[1:]}, model {wanted[1:]}")
    if [float(v) for v in limits.groups()] != [MIN_CENTRE, MIN_WIDTH]:
        faults.append(f"least centre and width: engine {limits.groups()}, this script "
                      f"{MIN_CENTRE}, {MIN_WIDTH}")
    for f in faults:
        print(f"{args[1]} differs from {args[0]}: {f}")
    if faults:
        print(f"{args[1]} should carry:\n{engine_text(model)}")
        sys.exit(1)
    print(f"{args[1]} carries the model of {args[0]} ({model.get('games', '?')} games, "
          f"{model.get('positions', '?')} positions)")


def reliability(rows, predict, bins=10):
    """Per bin of the predicted expected score: (mean predicted, mean observed, count); and the
    same for the draw rate."""
    score_bins = [[0.0, 0.0, 0] for _ in range(bins)]
    draw_bins = [[0.0, 0.0, 0] for _ in range(bins)]
    for x, m, mv, y in rows:
        w, d, l = predict(x, m, mv)
        e = w + d / 2
        for value, observed, table in ((e, (y + 1) / 2, score_bins), (d, float(y == 0), draw_bins)):
            b = table[min(bins - 1, int(value * bins))]
            b[0] += value
            b[1] += observed
            b[2] += 1
    return ([(p / n, o / n, n) for p, o, n in score_bins if n],
            [(p / n, o / n, n) for p, o, n in draw_bins if n])


def main_check(args):
    plot = args[args.index("--plot") + 1] if "--plot" in args else None
    rest = [a for i, a in enumerate(args) if a != "--plot" and (i == 0 or args[i - 1] != "--plot")]
    model = json.load(open(rest[0]))
    predict = predictor(model)
    # The simpler predictors, fitted with the model, when its file records them.
    others = []
    if "fixed_curve" in model and "sign_rates" in model:
        c, w = model["fixed_curve"]
        rates = model["sign_rates"]
        others = [("fixed curve", lambda x, m, mv: chances(x, c, w)),
                  ("sign", lambda x, m, mv: tuple(rates[str((x > 0) - (x < 0))]))]
    sets = []
    for i in range(1, len(rest), 3):
        name, moves, match = rest[i], rest[i + 1], rest[i + 2]
        rows = samples(moves, match)
        games = len(results(match))
        sets.append((name, rows))
        print(f"{name}: {len(rows)} positions of {games} games")
        for label, p in [("model", predict)] + others:
            print(f"  {label:12s} log loss {log_loss(rows, p):.4f}  Brier {brier(rows, p):.4f}")
        scores, draws = reliability(rows, predict)
        print("  expected score, predicted/observed (positions):",
              " ".join(f"{p:.2f}/{o:.2f}({n})" for p, o, n in scores))
        print("  draw rate, predicted/observed (positions):",
              " ".join(f"{p:.2f}/{o:.2f}({n})" for p, o, n in draws))
    if plot:
        draw_plot(plot, sets, predict)


def draw_plot(path, sets, predict):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib missing (python3-matplotlib, for /usr/bin/python3): no plot")
        return
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.6))
    for name, rows in sets:
        scores, draws = reliability(rows, predict)
        axes[0].plot([p for p, _, _ in scores], [o for _, o, _ in scores], "o-", label=name)
        axes[1].plot([p for p, _, _ in draws], [o for _, o, _ in draws], "o-", label=name)
    for ax, title in ((axes[0], "expected score W + D/2"), (axes[1], "draw chance D")):
        ax.plot([0, 1], [0, 1], "k--", linewidth=0.8, label="perfect")
        ax.set_xlabel(f"predicted {title}")
        ax.set_ylabel("observed")
        ax.set_xlim(0, 1)
        ax.set_ylim(0, 1)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8)
    fig.suptitle("UCI_ShowWDL: predicted against observed, on games the model was not fitted on")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    print(f"plot written to {path}")


if __name__ == "__main__":
    modes = {"fit": main_fit, "check": main_check, "engine": main_engine}
    if len(sys.argv) < 3 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](sys.argv[2:])
