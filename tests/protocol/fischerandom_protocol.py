#!/usr/bin/env python3
"""Chess960 in both protocols.

xboard: the recorded sessions of real xboard 4.9.1 in variant fischerandom are replayed, each
engine's log as one process: what xboard sent (Shredder-FEN positions, castling as O-O and
O-O-O, also behind "usermove", "new" without a variant line) together with the recorded
engine's own moves, in force mode. The engine must take every position and every move. Then the
engine plays its own moves in fischerandom: castling written O-O / O-O-O, every move legal
(stockfish with UCI_Chess960 as the oracle).

UCI: the option UCI_Chess960; castling read and written as the king taking its own rook with it,
as the king's step without it; "position startpos" stays standard chess.

usage: fischerandom_protocol.py <engine binary> <xboard-fischerandom-session.txt>
"""
import os
import re
import sys

from enginelib import Engine, Results, Stockfish, binary_arg

BINARY = binary_arg()
SESSION = sys.argv[2] if len(sys.argv) > 2 else ""
R = Results()


def engine_logs(path):
    """The lines each recorded engine process received, as steps for ours (its own moves sent
    back as moves, "go" left out so that ours only keeps the game), and the recorded engine's
    moves that xboard declared invalid."""
    logs, steps, run = [], None, "?"
    for line in open(path, encoding="utf-8"):
        if line.startswith("## Run "):
            run = line.split()[2].rstrip(":")
        if "start   argv=" in line:
            steps, rejected = [], set()
            logs.append((run, steps, rejected))
        elif steps is None:
            continue
        elif "invalid move: " in line:
            rejected.add(line.split("invalid move: ", 1)[1].split()[0])
        if steps is None or "start   argv=" in line:
            continue
        if "engine< move " in line:
            steps.append(line.split("engine< move ", 1)[1].strip())
        elif "xboard> " in line:
            text = line.split("xboard> ", 1)[1].rstrip("\n")
            if text not in ("go", "quit") and not text.startswith(("time ", "otim ")):
                steps.append(text)
    return logs


def replay_sessions():
    if not os.path.exists(SESSION):
        R.skip("the recorded sessions' replay", f"no file {SESSION}")
        return
    for run, steps, rejected in engine_logs(SESSION):
        e = Engine(BINARY)
        e.send("".join(s + "\n" for s in steps))
        out = e.sync(7, timeout=60)
        # The recorded engine's own moves that xboard declared invalid are illegal here too.
        refused = [l for l in out or [] if l.startswith(("Illegal", "tellusererror", "Error")) and
                   l.split(": ", 1)[-1] not in rejected]
        moves = sum(1 for s in steps if re.match(r"^(usermove )?([a-h][1-8][a-h][1-8][qrbn]?|O-O(-O)?)$", s))
        R.check(f"session run {run}: every position and move taken ({moves} moves)",
                out is not None and not refused, repr(refused[:3]))
        R.check(f"session run {run}: quit", e.quit() == 0)


def as_uci(fen, move):
    """A move of xboard's fischerandom text in stockfish's Chess960 form: O-O / O-O-O become the
    king taking the rook of that wing (from the position's castling field, rook files)."""
    if not move.startswith("O-O"):
        return move
    board, side, rights = fen.split()[:3]
    rank = board.split("/")[7 if side == "w" else 0]
    files, f = [], 0
    for ch in rank:
        if ch.isdigit():
            f += int(ch)
        else:
            files.append((ch, f))
            f += 1
    king = next(f for ch, f in files if ch == ("K" if side == "w" else "k"))
    own = [("abcdefgh".index(c.lower())) for c in rights if c.isupper() == (side == "w")]
    rook = max(own) if move == "O-O" else min(own)
    r = "1" if side == "w" else "8"
    return f"{'abcdefgh'[king]}{r}{'abcdefgh'[rook]}{r}"


def dump_fen(e, n):
    e.send("dump\n")
    out = e.sync(n) or []
    return next((l[9:] for l in out if l.startswith("dump fen ")), None)


def play_fischerandom(sf):
    # The engine's own moves in fischerandom, in positions where castling is at hand.
    positions = ["rk5r/pppppppp/2nbqbn1/8/8/2NBQBN1/PPPPPPPP/R5KR w HAha - 0 1",
                 "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1",
                 "nrbqbkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQBKRN w GBgb - 0 1"]
    for fen in positions:
        e = Engine(BINARY)
        e.send(f"xboard\nprotover 2\nnew\nvariant fischerandom\nforce\nsetboard {fen}\nsd 5\n")
        bad, castled = [], 0
        for ply in range(16):
            before = dump_fen(e, 100 + ply)
            e.send("go\n")
            line = e.wait_for(r"^move ", 30.0)[-1]
            e.send("force\n")
            if not line or not before:
                bad.append(f"no move at ply {ply}")
                break
            move = line.split()[1]
            castled += move.startswith("O-O")
            if re.match(r"^[a-h][1-8]", move) and move not in sf.legal_moves(before):
                bad.append(f"{move} in {before}")
            elif move.startswith("O-O") and as_uci(before, move) not in sf.legal_moves(before):
                bad.append(f"{move} in {before}")
            elif not move.startswith("O-O") and not re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?$", move):
                bad.append(f"{move} is no move text")
        print(f"  fischerandom {fen.split()[0]}: {castled} castlings by the engine in 16 moves")
        R.check(f"fischerandom {fen.split()[0]}: 16 legal moves, castling as O-O",
                not bad, repr(bad[:2]))
        e.quit()
    e = Engine(BINARY)
    # Castling from xboard as O-O and O-O-O.
    e.send("xboard\nprotover 2\nnew\nvariant fischerandom\nforce\n"
           "setboard r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1\nO-O\nusermove O-O-O\ndump\n")
    out = e.sync(1) or []
    fen = next((l[9:] for l in out if l.startswith("dump fen ")), "")
    R.check("fischerandom: O-O and O-O-O from xboard are castling",
            fen.startswith("2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - -"), repr(out[-4:]))
    # "new" alone is standard chess again.
    e.send("new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\ne1g1\ndump\n")
    out = e.sync(2) or []
    R.check("new after fischerandom: standard chess (e1g1 castles)",
            any(l.startswith("dump fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq")
                for l in out), repr(out[:3]))
    e.quit()


def uci_chess960(sf):
    e = Engine(BINARY)
    e.send("uci\n")
    got = e.wait_for(r"^uciok$", 10.0)
    R.check("UCI: UCI_Chess960 is declared, off by default",
            "option name UCI_Chess960 type check default false" in got, repr(got[-4:]))
    fen = "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1"
    for on, king_side, queen_side in ((True, "g1h1", "g1b1"), (False, "g1g1", "g1c1")):
        e.send(f"setoption name UCI_Chess960 value {'true' if on else 'false'}\n")
        for move in (king_side, queen_side):
            e.send(f"position fen {fen}\ngo depth 3 searchmoves {move}\n")
            got = e.wait_for(r"^bestmove ", 20.0)
            R.check(f"UCI_Chess960 {on}: castling {move} read and written", (got[-1] or "").startswith(
                f"bestmove {move}"), repr(got[-2:]))
    # In Chess960 mode the reply after castling is legal in stockfish's view, and KQkq (X-FEN)
    # names the outermost rooks.
    e.send("setoption name UCI_Chess960 value true\n")
    e.send("position fen rk5r/pppppppp/2nbqbn1/8/8/2NBQBN1/PPPPPPPP/R5KR w KQkq - 0 1 moves g1h1\n"
           "go depth 6\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    m = re.match(r"^bestmove (\S+)", got[-1] or "")
    after = "rk5r/pppppppp/2nbqbn1/8/8/2NBQBN1/PPPPPPPP/R4RK1 b ha - 1 1"
    R.check("UCI_Chess960: a legal reply after castling", m and m.group(1) in sf.legal_moves(after),
            repr(got[-1]))
    # Castling by the opponent, king takes own rook: b8a8.
    e.send("position fen rk5r/pppppppp/2nbqbn1/8/8/2NBQBN1/PPPPPPPP/R5KR w HAha - 0 1 moves g1h1 b8a8\n"
           "go depth 4\n")
    got = e.wait_for(r"^bestmove ", 30.0)
    R.check("UCI_Chess960: the opponent's castling is taken",
            not any("refused" in (l or "") for l in got), repr(got[-3:]))
    # startpos stays standard chess: e1g1 is castling, e1h1 in Chess960 mode too.
    e.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1\ngo depth 2\n")
    got = e.wait_for(r"^bestmove ", 20.0)
    R.check("UCI_Chess960: startpos is the standard array, castling e1h1",
            not any("refused" in (l or "") for l in got), repr(got[-3:]))
    e.quit()


sf = Stockfish(chess960=True)
sf = sf if sf.available else None
replay_sessions()
if sf:
    play_fischerandom(sf)
    uci_chess960(sf)
else:
    R.skip("the games and UCI_Chess960 checks against stockfish", "no stockfish")
R.finish()
