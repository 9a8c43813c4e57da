#!/usr/bin/env python3
"""Protocol tests of what a person meets in a GUI: replies after "new", "go" after a new
position, takeback, move now, commands during thinking, full lines, mate scores, st/sd, ping.

usage: player_protocol.py <engine binary> [player-session-file]
"""
import os
import random
import re
import sys
import time

from enginelib import (MOVE, MOVE_TEXT, PONDER, START_FEN, THINK, Engine, Results, Stockfish,
                       binary_arg)

BINARY = binary_arg()
SESSION = sys.argv[2] if len(sys.argv) > 2 else None
R = Results()
MOVE_SHAPE = re.compile(f"^{MOVE_TEXT}$")
SF = Stockfish()


def engine():
    """The engine with its thinking lines on, as xboard asks for them ("post")."""
    e = Engine(BINARY)
    e.send("post\n")
    return e


def legal_after(fen, moves, move):
    return not SF.available or move in SF.legal_moves(fen, moves)


def test_new_then_user_move():
    # What xboard sends for Human vs Engine: no "go", the engine plays Black after "new".
    e = engine()
    e.send("xboard\nprotover 2\nnew\nlevel 40 5 0\npost\nhard\ntime 3000\notim 3000\ne2e4\n")
    got = e.wait_for(r"^move ", 30.0)
    m = MOVE.match(got[-1] or "")
    R.check("new + e2e4: the engine answers", m is not None, repr(got[-3:]))
    if m:
        R.check("new + e2e4: the answer is legal", legal_after(START_FEN, ["e2e4"], m.group(1)))
    # The game goes on: the engine answers the next move too.
    if m:
        reply = next(iter(sorted(SF.legal_moves(START_FEN, ["e2e4", m.group(1)])))) if SF.available else None
        if reply:
            e.send(f"time 2900\notim 2900\n{reply}\n")
            got = e.wait_for(r"^move |^Illegal", 30.0)
            R.check("new + e2e4: the second reply", got[-1] is not None and MOVE.match(got[-1]),
                    repr(got[-3:]))
    R.check("new + e2e4: quit", e.quit() == 0)


def test_go_after_new_position():
    fen = "4k3/8/8/8/8/8/3QK3/8 w - - 0 1"
    for name, script in (
            ("go after force and setboard",
             ["new\nlevel 40 5 0\ntime 1000\ngo\n", r"^move ", f"force\nsetboard {fen}\ngo\n"]),
            ("go again after force",
             ["new\nforce\ne2e4\nlevel 40 5 0\ntime 1000\ngo\n", r"^move ", "force\ngo\n"]),
            ("go after white and black (xboard's side switch)",
             ["new\nlevel 40 5 0\ntime 1000\nforce\ne2e4\nwhite\ntime 1000\notim 1000\nblack\ngo\n"])):
        e = engine()
        for step in script:
            if step.startswith("^"):
                e.wait_for(step, 30.0)
            else:
                e.send(step)
        got = e.wait_for(r"^move ", 30.0)
        R.check(name, got[-1] is not None and MOVE.match(got[-1]), repr(got[-3:]))
        e.quit()


def game_dump(e, n):
    """(fen, legal moves, repeated keys) from the engine's developer view."""
    e.send("dump\n")
    out = e.sync(n)
    fen = next(line[9:] for line in out if line.startswith("dump fen "))
    moves = next(line[10:].split() for line in out if line.startswith("dump moves"))
    repeated = next(line[13:].split() for line in out if line.startswith("dump repeated"))
    return fen, moves, repeated


def test_takeback_matches_replay():
    # Random legal moves with random undo/remove; after every step the game must equal a fresh
    # engine given the remaining moves: same position, same legal moves, same repeated
    # positions (the repetition draws the search sees). Stockfish confirms the legal moves.
    if not SF.available:
        print("SKIP: takeback test needs stockfish")
        return
    rng = random.Random(7)
    a, b = engine(), engine()
    a.send("new\nforce\n")
    moves = []
    mismatches = 0
    for step in range(200):
        r = rng.random()
        if r < 0.15 and moves:
            a.send("undo\n")
            moves.pop()
        elif r < 0.25 and moves:
            a.send("remove\n")
            del moves[-2:]
        else:
            legal = sorted(SF.legal_moves(START_FEN, moves))
            if not legal:
                a.send("new\nforce\n")
                moves = []
                continue
            # Often a move that walks back: repetitions come up.
            back = moves[-2][2:4] + moves[-2][0:2] if len(moves) >= 2 else None
            move = back if back in legal and rng.random() < 0.4 else rng.choice(legal)
            a.send(move + "\n")
            moves.append(move)
        b.send("new\nforce\n" + "".join(m + "\n" for m in moves))
        fa, ma, ra = game_dump(a, step)
        fb, mb, rb = game_dump(b, step)
        sf_fen = SF.fen(START_FEN, moves).split()
        same = (fa == fb and ma == mb and ra == rb and fa.split()[:3] == sf_fen[:3] and
                fa.split()[4] == sf_fen[4] and set(ma) <= SF.legal_moves(START_FEN, moves) and
                {m[:4] for m in SF.legal_moves(START_FEN, moves)} == {m[:4] for m in ma})
        if not same:
            mismatches += 1
            if mismatches < 3:
                print(f"  step {step} moves {' '.join(moves)}\n  a {fa} {ra}\n  b {fb} {rb}\n  sf {sf_fen}")
    R.check("takeback: 200 steps equal a replay and stockfish", mismatches == 0, f"{mismatches} differ")
    R.check("takeback: quit", a.quit() == 0 and b.quit() == 0)


def test_more_takebacks_than_plies():
    e = engine()
    e.send("new\nforce\ne2e4\nremove\nremove\nundo\ne2e4\ne7e5\n")
    out = e.sync()
    R.check("takeback beyond the game start is harmless", out == [], repr(out))
    e.quit()


def test_takeback_in_analysis():
    # Section 3 of the recorded player session: analysis, a move, undo, another move.
    e = engine()
    e.send("new\nlevel 40 5 0\npost\nhard\nforce\n"
           "setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 1\nanalyze\n")
    got = e.wait_for(THINK.pattern, 10.0)
    R.check("analysis: lines", got[-1] is not None, repr(got[-2:]))
    e.send("b8c6\n")
    e.wait_for(r"^\d+ ", 10.0)
    e.send("undo\n")
    # Lines after the answer to ping come from the analysis of the new position: the move
    # stopped the old one before the ping was answered.
    e.send("g8f6\nping 9\n")
    e.wait_for(r"^pong 9$", 10.0)
    got = e.wait_for(THINK.pattern, 10.0)
    line = THINK.match(got[-1] or "")
    # After undo and g8f6 the analysis is of White's move in the new position.
    fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 1"
    R.check("analysis: restarted on the new position after undo",
            line is not None and legal_after(fen, ["g8f6"], line.group(5).split()[0]), repr(got[-2:]))
    e.send("exit\n")
    R.check("analysis: quit", e.quit() == 0)


def test_move_now():
    # Section 4 of the recorded session: a long clock, then "?" while the engine thinks.
    e = engine()
    e.send("new\nlevel 40 60 0\npost\nhard\neasy\nblack\ntime 360000\notim 360000\nwhite\ngo\n")
    got = e.wait_for(r"^1[0-9] ", 60.0)  # thinking at depth 10 or more
    t0 = time.monotonic()
    e.send("?\n")
    t, line = e.wait_timed(r"^move ", 10.0)
    R.check("?: a move", line is not None, repr(got[-2:]))
    if line:
        print(f"  '?' answered in {(t - t0) * 1000:.1f} ms")
        # A quiet machine answers within a few ms; a loaded one within tens. Ignoring '?' would
        # take the budget of 40 moves in an hour: seconds.
        R.check("?: within 500 ms", t - t0 < 0.5, f"{(t - t0) * 1000:.0f} ms")
    e.send("result * {xboard exit}\nforce\n")
    R.check("?: quit", e.quit() == 0)


def test_no_stale_move():
    for command in ("new", "force", "result 1-0"):
        e = engine()
        e.send("new\nlevel 40 60 0\ntime 360000\ngo\n")
        thinking = e.wait_for(r"^1[0-9] ", 60.0)[-1] is not None
        R.check(f"{command} during thinking: thinking at depth 10 or more", thinking,
                "" if thinking else e.failure())
        e.send(command + "\n")
        # sync() says why when the answer does not come: the engine ended, hung, or Wine failed.
        out = e.sync()
        if not R.check(f"{command} during thinking: answered", out is not None):
            e.quit()
            continue
        out += e.drain(0.5)
        R.check(f"{command} during thinking: no move", not any(l.startswith("move") for l in out),
                repr(out[-3:]))
        R.check(f"{command} during thinking: quit", e.quit() == 0)


def test_commands_during_thinking():
    e = engine()
    e.send("new\nlevel 40 60 0\ntime 360000\ngo\n")
    e.wait_for(r"^\d+ ", 30.0)
    # Clock updates, pondering and output switches act at once; the move still comes.
    e.send("time 350000\notim 350000\nhard\neasy\nnopost\n?\n")
    got = e.wait_for(r"^move ", 10.0)
    R.check("commands during thinking: the move comes", got[-1] is not None, repr(got[-2:]))
    e.send("post\nforce\n")
    R.check("quit during thinking", e.quit() == 0)
    # "nopost" stops the lines of a running search (here an analysis, whose answer to ping
    # separates the lines printed before the switch from those after it); "post" brings them back.
    e = engine()
    e.send("new\nforce\nanalyze\n")
    e.wait_for(THINK.pattern, 30.0)
    e.send("nopost\nping 4\n")
    e.wait_for(r"^pong 4$", 30.0)
    quiet = e.drain(1.5)
    R.check("nopost: no thinking lines", not any(THINK.match(l) for l in quiet), repr(quiet[:2]))
    e.send("post\ne2e4\n")
    got = e.wait_for(THINK.pattern, 30.0)
    R.check("post: lines again", got[-1] is not None)
    e.send("exit\n")
    e.quit()
    e = engine()
    e.send("new\nlevel 40 60 0\ntime 360000\ngo\n")
    e.wait_for(r"^\d+ ", 30.0)
    t0 = time.monotonic()
    code = e.quit()
    R.check("quit during thinking ends at once", code == 0 and time.monotonic() - t0 < 2.0)


def test_easy_stops_pondering():
    e = engine()
    e.send("new\nhard\nlevel 40 0:30 0\ntime 3000\notim 3000\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("easy: first move", got[-1] is not None)
    got = e.wait_for(PONDER.pattern, 10.0)
    R.check("easy: pondering", got[-1] is not None, repr(got[-2:]))
    e.send("easy\n")
    e.sync()
    out = e.drain(1.0)
    R.check("easy: pondering stopped", not any(PONDER.match(l) for l in out), repr(out[:3]))
    e.quit()


def check_lines(name, root_fen, root_moves, lines, ponder_move=None):
    """Every printed line is legal in sequence from the search's root."""
    bad = []
    for l in lines:
        m = THINK.match(l)
        p = PONDER.match(l)
        if m:
            line = m.group(5).split()
        elif p:
            line = [p.group(5)] + p.group(6).split()
        else:
            continue
        if "b1b1" in line or "a1a1" in line or not SF.line_is_legal(root_fen, root_moves + line):
            bad.append(l)
    R.check(f"lines legal: {name}", not bad, repr(bad[:2]))


def test_principal_variations_are_legal():
    if not SF.available:
        print("SKIP: line legality needs stockfish")
        return
    cases = [START_FEN, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"]
    for fen in cases:
        e = engine()
        e.send(f"new\nforce\nsetboard {fen}\nhard\nlevel 40 0:20 0\ntime 2000\notim 2000\ngo\n")
        got = e.wait_for(r"^move ", 30.0)
        move = MOVE.match(got[-1] or "")
        check_lines("own move", fen, [], got[:-1])
        if move:
            # Pondering: the root is the position after the engine's move.
            ponder = e.wait_for(PONDER.pattern, 5.0)
            ponder += e.drain(1.0)
            check_lines("pondering", fen, [move.group(1)], [l for l in ponder if l])
        e.send("force\n")
        e.quit()
    e = engine()
    e.send(f"new\nforce\nsetboard {cases[2]}\nanalyze\n")
    lines = e.wait_for(r"^1[0-9] ", 60.0)[:-1]
    check_lines("analysis", cases[2], [], lines)
    e.quit()


def test_mate_scores():
    for fen, shown in (("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 100001),
                       ("k7/8/3K4/8/8/8/8/7R w - - 0 1", 100002),
                       ("1k6/8/8/1K6/8/8/8/7R w - - 0 1", 100003)):
        e = engine()
        # Depth 7 shows each mate; the clock is generous so that a slow (sanitizer) build on
        # a busy machine reaches it too.
        e.send(f"new\nforce\nsetboard {fen}\nlevel 40 5 0\ntime 30000\nsd 7\ngo\n")
        got = e.wait_for(r"^move ", 60.0)
        scores = [int(THINK.match(l).group(2)) for l in got if l and THINK.match(l)]
        R.check(f"mate score {shown}", scores and scores[-1] == shown, repr(got[-3:]))
        e.quit()
    # The side that gets mated sees -100000 - N (analysis of Kh8 against Kg6, Qh6).
    e = engine()
    e.send("new\nforce\nsetboard 7k/8/6KQ/8/8/8/8/8 b - - 0 1\nanalyze\n")
    got = e.wait_for(r"^\d+ -100001 ", 30.0)
    R.check("mated score -100001", got[-1] is not None, repr(got[-2:]))
    e.quit()


def test_ping_waits_for_the_move():
    e = engine()
    e.send("new\nforce\nsetboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\nlevel 40 5 0\ntime 3000\n"
           "go\nping 7\n")
    got = e.wait_for(r"^pong 7$", 30.0)
    order = [l for l in got if l and (l.startswith("move") or l.startswith("pong"))]
    R.check("ping after go: pong after the move", order == ["move d1d8", "pong 7"], repr(order))
    e.quit()


def test_refused_setboard():
    e = engine()
    e.send("new\nforce\nsetboard 4k3/8/8/8/8/8/3Q4/4K3 x - - 0 1\nsetboard 8/8/8 w - - 0 1\ngo\n")
    out = (e.sync() or ["(no answer to ping)"]) + e.drain(0.5)
    R.check("refused setboard: the error and no move",
            out == ["tellusererror Illegal position: 4k3/8/8/8/8/8/3Q4/4K3 x - - 0 1",
                    "tellusererror Illegal position: 8/8/8 w - - 0 1"], repr(out))
    e.send("setboard 4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("refused setboard: a valid one plays again", got[-1] is not None)
    e.quit()


def test_st_and_sd():
    e = engine()
    e.send("new\nforce\nst 1\nlevel 40 60 0\nst 1\ntime 360000\n")
    e.sync()
    t0 = time.monotonic()
    e.send("go\n")
    got = e.wait_for(r"^move ", 30.0)
    R.check("st 1: a move within about a second", got[-1] is not None and
            time.monotonic() - t0 < 3.0, f"{time.monotonic() - t0:.2f}s")
    e.send("force\nnew\nforce\nsd 3\nlevel 40 60 0\ntime 360000\ngo\n")
    got = e.wait_for(r"^move ", 30.0)
    depths = [int(THINK.match(l).group(1)) for l in got if l and THINK.match(l)]
    R.check("sd 3: no deeper than 3", got[-1] is not None and depths and max(depths) <= 3,
            repr(got[-3:]))
    e.quit()


def session_sections(path):
    """The lines xboard sent in each numbered section of the recorded player session."""
    sections, cur = [], None
    for line in open(path, encoding="utf-8"):
        if line.startswith("== "):
            cur = []
            sections.append(cur)
        elif cur is not None:
            m = re.match(r"^\d+ >(.*)$", line.rstrip("\n"))
            if m:
                cur.append(m.group(1))
    return sections


def recorded_takeback():
    """Section 2 of the recording up to the user's first move, the clocks a tenth as long."""
    commands = []
    for c in session_sections(SESSION)[1]:
        m = re.match(r"^(time|otim) (\d+)$", c)
        commands.append(f"{m.group(1)} {int(m.group(2)) // 10}" if m else c)
        if MOVE_SHAPE.match(c):
            return commands
    return commands


def test_recorded_takeback():
    # Section 2 of the recorded session after section 1's game (1.e4 e5 with the engine as
    # Black): "remove" takes back both moves, so d2d4 and the next move are legal.
    if not SESSION or not os.path.exists(SESSION):
        R.skip("the recorded takeback", f"no recorded session {SESSION}")
        return
    commands = recorded_takeback()
    if not R.check("recorded takeback: the recording's section 2 ends in d2d4 after remove",
                   commands[-1:] == ["d2d4"] and "remove" in commands, repr(commands)):
        return
    e = engine()
    e.send("xboard\nprotover 2\nnew\nlevel 40 5 0\npost\nhard\ntime 3000\notim 3000\ne2e4\n")
    got = e.wait_for(r"^move ", 30.0)
    first = MOVE.match(got[-1] or "")
    e.send("".join(c + "\n" for c in commands))
    got = e.wait_for(r"^move |^Illegal", 30.0)
    reply = MOVE.match(got[-1] or "")
    R.check("recorded takeback: d2d4 answered after remove", first and reply, repr(got[-2:]))
    if reply and SF.available:
        R.check("recorded takeback: the answer is legal after 1.d4",
                legal_after(START_FEN, ["d2d4"], reply.group(1)))
        nxt = sorted(SF.legal_moves(START_FEN, ["d2d4", reply.group(1)]))
        e.send(f"time 2600\notim 2800\n{'b1c3' if 'b1c3' in nxt else nxt[0]}\n")
        got = e.wait_for(r"^move |^Illegal", 30.0)
        R.check("recorded takeback: the game goes on", got[-1] is not None and
                got[-1].startswith("move"), repr(got[-2:]))
    e.send("force\n")
    e.quit()


for t in (test_new_then_user_move, test_go_after_new_position, test_takeback_matches_replay,
          test_more_takebacks_than_plies, test_takeback_in_analysis, test_move_now,
          test_no_stale_move, test_commands_during_thinking, test_easy_stops_pondering,
          test_principal_variations_are_legal, test_mate_scores, test_ping_waits_for_the_move,
          test_refused_setboard, test_st_and_sd, test_recorded_takeback):
    t()
SF.close()
R.finish()
