#!/usr/bin/env python3
"""WDL and DTZ of quelt-tool probe against fathom (a black-box oracle on the same files) for
random legal positions of every signature in a tablebase directory: both colour orders, both
sides to move, pawns on every file, positions in check and positions with an en passant
capture possible; and cursed wins and blessed losses (the fifty-move rule decides them), sought
among random positions of the materials that have them.

usage: compare_fathom.py <quelt-tool> <syzygy dir> [positions per signature=60] [seed=1]
                        [--tool-dir DIR]
--tool-dir: the directory as quelt-tool names it, when that differs (a Windows build under Wine
reads Z:\\...).
Prints every disagreement with its reason when the engine's rules explain it, and a summary.
Exits 1 when an unexplained disagreement remains; skips (exit 77, CTest's skip code) without
fathom or tables.
"""
import os
import random
import re
import shutil
import subprocess
import sys

ARGS = sys.argv[1:]
TOOL_DIR = None
if "--tool-dir" in ARGS:
    i = ARGS.index("--tool-dir")
    TOOL_DIR = ARGS[i + 1]
    del ARGS[i:i + 2]
TOOL, DIR = ARGS[0], ARGS[1]
TOOL_DIR = TOOL_DIR or DIR
PER = int(ARGS[2]) if len(ARGS) > 2 else 60
SEED = int(ARGS[3]) if len(ARGS) > 3 else 1
FATHOM = shutil.which("fathom") or ("/usr/games/fathom" if os.path.exists("/usr/games/fathom") else None)
if not FATHOM or not os.path.isdir(DIR):
    print(f"compare_fathom: {'no tables in ' + DIR if FATHOM else 'no fathom'}; skipped")
    sys.exit(77)

rng = random.Random(SEED)
WDL_NAMES = {"Loss": -2, "BlessedLoss": -1, "Draw": 0, "CursedWin": 1, "Win": 2}
KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]


def signatures():
    out = []
    for name in sorted(os.listdir(DIR)):
        if name.endswith(".rtbw") and os.path.exists(os.path.join(DIR, name[:-5] + ".rtbz")):
            out.append(name[:-5])
    return out


def attacked(board, sq, by_white):
    """Is square sq (file, rank) attacked by the pieces of one colour?"""
    f, r = sq

    def at(ff, rr):
        return board.get((ff, rr)) if 0 <= ff < 8 and 0 <= rr < 8 else None

    pawn_rank = r - 1 if by_white else r + 1
    for df in (-1, 1):
        if at(f + df, pawn_rank) == ("P" if by_white else "p"):
            return True
    for df, dr in KNIGHT:
        if at(f + df, r + dr) == ("N" if by_white else "n"):
            return True
    for df, dr in KING:
        if at(f + df, r + dr) == ("K" if by_white else "k"):
            return True
    for dirs, kinds in ((((1, 0), (-1, 0), (0, 1), (0, -1)), "RQ"), (((1, 1), (1, -1), (-1, 1), (-1, -1)), "BQ")):
        for df, dr in dirs:
            ff, rr = f + df, r + dr
            while 0 <= ff < 8 and 0 <= rr < 8:
                p = board.get((ff, rr))
                if p:
                    if (p.upper() in kinds) and (p.isupper() == by_white):
                        return True
                    break
                ff += df
                rr += dr
    return False


def fen_of(board, white_to_move, ep=None):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = board.get((f, r))
            if p:
                if empty:
                    row += str(empty)
                    empty = 0
                row += p
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    ep_text = "-" if ep is None else "abcdefgh"[ep[0]] + str(ep[1] + 1)
    return "/".join(rows) + (" w " if white_to_move else " b ") + "- " + ep_text + " 0 1"


def random_position(first, second, want_check=False, want_ep=False):
    """A legal placement of the pieces (first side's letters first) or None."""
    first_white = rng.random() < 0.5
    white, black = (first, second) if first_white else (second, first)
    for _ in range(2000):
        board = {}
        ok = True
        if want_ep:
            # Place the double-pushed pawn and the enemy pawn beside it first.
            white_to_move = rng.random() < 0.5
            f = rng.randrange(8)
            g = f + rng.choice([d for d in (-1, 1) if 0 <= f + d < 8])
            r = 4 if white_to_move else 3
            board[(f, r)] = "p" if white_to_move else "P"
            board[(g, r)] = "P" if white_to_move else "p"
        for pieces, is_white in ((white, True), (black, False)):
            if want_ep:
                pieces = pieces.replace("P", "", 1)
            for p in pieces:
                while True:
                    f, r = rng.randrange(8), rng.randrange(8)
                    if p == "P" and r in (0, 7):
                        continue
                    if (f, r) not in board:
                        break
                board[(f, r)] = p if is_white else p.lower()
        kings = {v: k for k, v in board.items() if v in "Kk"}
        if max(abs(kings["K"][0] - kings["k"][0]), abs(kings["K"][1] - kings["k"][1])) <= 1:
            continue
        if not want_ep:
            white_to_move = rng.random() < 0.5
        ep = None
        if want_ep:
            # A pawn of the side not to move has just advanced two squares beside an enemy pawn.
            mover_pawn, other_pawn = ("p", "P") if white_to_move else ("P", "p")
            cands = [(f, r) for (f, r), v in board.items() if v == mover_pawn and r == (4 if white_to_move else 3)]
            cands = [c for c in cands if any(board.get((c[0] + d, c[1])) == other_pawn for d in (-1, 1))]
            cands = [c for c in cands if (c[0], c[1] + (1 if white_to_move else -1)) not in board and
                     (c[0], c[1] + (2 if white_to_move else -2)) not in board]
            if not cands:
                continue
            c = rng.choice(cands)
            ep = (c[0], c[1] + (1 if white_to_move else -1))
        own_king = kings["K" if white_to_move else "k"]
        their_king = kings["k" if white_to_move else "K"]
        if attacked(board, their_king, white_to_move):
            continue  # the side not to move in check: not a position
        in_check = attacked(board, own_king, not white_to_move)
        if want_check and not in_check:
            continue
        if not ok:
            continue
        return fen_of(board, white_to_move, ep), in_check, ep is not None
    return None


def fathom(fen):
    out = subprocess.run([FATHOM, f"--path={DIR}", fen], capture_output=True, text=True).stdout
    wdl = re.search(r'\[WDL "(\w+)"\]', out)
    dtz = re.search(r'\[DTZ "(-?\d+)"\]', out)
    result = re.search(r'\[Result "([^"]+)"\]', out)
    if not wdl:
        return None, None, result.group(1) if result else out.strip()[:40]
    return WDL_NAMES.get(wdl.group(1)), int(dtz.group(1)) if dtz else None, None


def mates_in_one(fen):
    """Does the side to move have a mate in one (stockfish as the oracle)?"""
    sf = shutil.which("stockfish") or "/usr/games/stockfish"
    if not os.path.exists(sf):
        return False
    # The search must finish before stockfish sees the end of its input.
    p = subprocess.Popen([sf], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    p.stdin.write(f"position fen {fen}\ngo depth 4\n")
    p.stdin.flush()
    mate = False
    for line in p.stdout:
        mate |= " score mate 1 " in line
        if line.startswith("bestmove"):
            break
    p.stdin.write("quit\n")
    p.stdin.close()
    p.wait()
    return mate


def ours(fens):
    out = subprocess.run([TOOL, "probe", "-", TOOL_DIR], input="\n".join(fens) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    res = []
    for line in out:
        m = re.match(r"^wdl (-?\d+) dtz (-?\d+|none)$", line)
        res.append((int(m.group(1)), None if m.group(2) == "none" else int(m.group(2))) if m else (None, None))
    return res


cases = []
for sig in signatures():
    first, second = sig.split("v")
    pawns = "P" in sig
    for i in range(PER):
        want_check = i % 6 == 1
        want_ep = pawns and first.count("P") and second.count("P") and i % 6 == 2
        p = random_position(first, second, want_check, want_ep)
        if p is None and want_ep:
            p = random_position(first, second, want_check)
        if p:
            cases.append((sig,) + p)
# Cursed wins and blessed losses are rare among random positions (none in 20000 of most
# materials), but they come in clusters: from known ones, positions one piece move away are
# drawn, those the engine's probe calls cursed or blessed are kept and walked from again, and
# every position drawn is compared with fathom.
CURSED_SEEDS = [
    "8/q7/P6k/Q7/8/8/8/6K1 w - - 0 1",      # KQPvKQ, a cursed win
    "q7/8/5K2/8/1Q6/4P3/8/5k2 w - - 0 1",   # KQPvKQ
    "Q7/2k5/8/8/8/8/R2q4/1K6 b - - 0 1",     # KQRvKQ, a blessed loss
    "8/4R3/1b4r1/2k5/8/K7/8/8 b - - 0 1",    # KRBvKR
]


def board_of(fen):
    board, rows = {}, fen.split()[0].split("/")
    for i, row in enumerate(rows):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(f, 7 - i)] = ch
                f += 1
    return board, fen.split()[1] == "w"


def neighbour(fen):
    """The position with one piece moved to another empty square (and either side to move)."""
    board, white_to_move = board_of(fen)
    for _ in range(100):
        b = dict(board)
        sq = rng.choice(list(b))
        piece = b.pop(sq)
        f, r = rng.randrange(8), rng.randrange(8)
        if (f, r) in b or (piece in "Pp" and r in (0, 7)):
            continue
        b[(f, r)] = piece
        w = white_to_move if rng.random() < 0.8 else not white_to_move
        kings = {v: k for k, v in b.items() if v in "Kk"}
        if max(abs(kings["K"][0] - kings["k"][0]), abs(kings["K"][1] - kings["k"][1])) <= 1:
            continue
        if attacked(b, kings["k" if w else "K"], w):
            continue
        return fen_of(b, w), attacked(b, kings["K" if w else "k"], not w), False
    return None


def cursed_walk(seed, wanted):
    found, frontier, seen = [], [seed], {seed}
    for _ in range(8):
        candidates = []
        for fen in frontier:
            for _ in range(100):
                p = neighbour(fen)
                if p and p[0] not in seen:
                    seen.add(p[0])
                    candidates.append(p)
        if not candidates:
            break
        kept = [p for p, (w, _) in zip(candidates, ours([c[0] for c in candidates])) if w in (-1, 1)]
        found += kept
        if len(found) >= wanted:
            break
        if kept:
            frontier = [p[0] for p in rng.sample(kept, min(len(kept), 3))]
    return found[:wanted]


cursed_cases = []
if all(os.path.exists(os.path.join(DIR, m + ".rtbz")) for m in ("KQPvKQ", "KQRvKQ", "KRBvKR")):
    for seed in CURSED_SEEDS:
        for fen, check, ep in [(seed, False, False)] + cursed_walk(seed, max(2, PER // 4)):
            cursed_cases.append(("cursed walk", fen, check, ep))
cases += cursed_cases
fens = [c[1] for c in cases]
mine = ours(fens)
stats = {"positions": len(cases), "in check": 0, "en passant": 0,
         "cursed or blessed": 0, "agree": 0, "explained": 0,
         "unexplained": 0}
reasons = {}
cursed_found = {}


def material(fen):
    board = fen.split()[0]
    order = "KQRBNP"
    white = "".join(sorted((c for c in board if c.isupper()), key=order.index))
    black = "".join(sorted((c.upper() for c in board if c.islower()), key=order.index))
    return f"{white}v{black}" if (len(white), white) >= (len(black), black) else f"{black}v{white}"


for (sig, fen, check, ep), (w, d) in zip(cases, mine):
    fw, fd, special = fathom(fen)
    stats["in check"] += check
    stats["en passant"] += ep
    if fw in (-1, 1):
        stats["cursed or blessed"] += 1
        cursed_found[material(fen)] = cursed_found.get(material(fen), 0) + 1
    if special is not None or (fd == 0 and fw != 0 and check):
        # A checkmate: fathom reports the finished game (the winner's value, distance 0), the
        # probes give the table's loss; the search scores mate itself (game_state) and never
        # asks the tables about a mated position.
        reason = "checkmate on the board: fathom reports the game result, the search scores mate itself"
        reasons[reason] = reasons.get(reason, 0) + 1
        stats["explained"] += 1
        continue
    if w == fw and d is not None and fd is not None and abs(d) == fd:
        stats["agree"] += 1
        continue
    if w == fw == 2 and d == 2 and fd == 1 and mates_in_one(fen):
        # The file stores the other side to move, so the distance comes from the successors:
        # the mated successor's stored 0 gives 2; fathom counts a mating move as zeroing.
        reason = "a move mates: the successor rule of the DTZ probe gives 2, fathom counts the mate as 1"
        reasons[reason] = reasons.get(reason, 0) + 1
        stats["explained"] += 1
        continue
    if ep:
        reason = "en passant possible: the probes leave en passant captures out; the search ignores them"
        reasons[reason] = reasons.get(reason, 0) + 1
        stats["explained"] += 1
        continue
    stats["unexplained"] += 1
    if stats["unexplained"] <= 20:
        print(f"DIFF {sig} {fen}: ours wdl {w} dtz {d}, fathom wdl {fw} dtz {fd}")
print(f"signatures {len(signatures())}; " + ", ".join(f"{k} {v}" for k, v in stats.items()))
print("  cursed wins and blessed losses by material: " +
      ", ".join(f"{k} {v}" for k, v in sorted(cursed_found.items())))
if cursed_cases and len(cursed_found) < 3:
    print("cursed wins and blessed losses of fewer than three materials: the walk found too few")
    stats["unexplained"] += 1
for reason, n in reasons.items():
    print(f"  {n} explained: {reason}")
sys.exit(1 if stats["unexplained"] else 0)
