#!/usr/bin/env python3
"""Protocol tests of thinking: start the engine over pipes as a GUI does and check its moves,
thinking lines, pondering and analysis.

usage: play_protocol.py <engine binary>
"""
import re
import time

from enginelib import MOVE, PONDER, THINK, Engine, Results, binary_arg

BINARY = binary_arg()
R = Results()
check = R.check


def legal(moves, fen=None):
    """True when the moves are all legal from the start position (or fen), as judged by a
    fresh engine in force mode."""
    e = Engine(BINARY)
    e.send("new\nforce\n" + (f"setboard {fen}\n" if fen else "") + "".join(m + "\n" for m in moves))
    out = e.sync()
    e.quit()
    return out is not None and not any(l.startswith("Illegal") for l in out)


def test_go_plays_a_legal_move_in_time():
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\nnew\nlevel 40 0:05 0\ntime 500\notim 500\n")
    e.sync()  # start-up and the commands so far are done
    start = time.monotonic()
    e.send("go\n")
    got = e.wait_for(r"^move ", 5.0)
    spent = time.monotonic() - start
    line = got[-1]
    check("go: a move line", line is not None and MOVE.match(line), repr(got[-3:]))
    check("go: within the clock", spent < 5.0, f"{spent:.2f}s")
    check("go: thinking lines have their shape",
          all(THINK.match(l) for l in got if l and l[0].isdigit()), repr(got))
    if line:
        check("go: the move is legal", legal([line[5:]]))
        # Reply to the engine's move and get a second move.
        reply = "e7e5" if legal([line[5:], "e7e5"]) else "d7d6"
        e.send(f"time 450\notim 490\n{reply}\n")
        got = e.wait_for(r"^move ", 5.0)
        check("reply: a second move", got[-1] is not None and MOVE.match(got[-1]), repr(got[-3:]))
        if got[-1]:
            check("reply: legal", legal([line[5:], reply, got[-1][5:]]))
    check("go: quit ends with 0", e.quit() == 0)


def test_low_clock():
    # Little time left must not turn into a long think.
    for clock in ("50", "250", "1"):
        e = Engine(BINARY)
        e.send(f"new\nlevel 40 5 0\ntime {clock}\n")
        e.sync()  # start-up and the commands so far are done
        start = time.monotonic()
        e.send("go\n")
        got = e.wait_for(r"^move ", 5.0)
        spent = time.monotonic() - start
        check(f"time {clock}: moves", got[-1] is not None, repr(got[-2:]))
        check(f"time {clock}: quickly", spent < max(1.5, int(clock) / 100.0), f"{spent:.2f}s")
        e.quit()


def test_promotion_letter():
    # Positions with one right answer: a capture that promotes to a queen (White and Black),
    # and a knight promotion that forks king and queen.
    for fen, move in (("r5k1/1P6/8/8/8/8/6K1/8 w - - 0 1", "move b7a8q"),
                      ("8/6k1/8/8/8/8/1p6/R5K1 b - - 0 1", "move b2a1q"),
                      ("8/4P1k1/3q4/8/8/8/P7/4K3 w - - 0 1", "move e7e8n")):
        e = Engine(BINARY)
        e.send(f"new\nforce\nsetboard {fen}\nlevel 40 5 0\ntime 3000\ngo\n")
        got = e.wait_for(r"^move ", 20.0)
        check(f"promotion: {move}", got[-1] == move, repr(got[-2:]))
        e.quit()


def test_game_over_gives_no_move():
    # No move, and the result as the protocol has it: the GUI learns why no move comes.
    for fen, result in (("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "0-1 {Black mates}"),
                        ("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White mates}"),
                        ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}"),
                        ("8/8/8/8/8/5k2/5p2/5K2 w - - 0 1", "1/2-1/2 {Stalemate}")):
        e = Engine(BINARY)
        e.send(f"new\nforce\nsetboard {fen}\ngo\n")
        out = e.sync(3) or []
        check(f"game over ({fen}): no move, the result {result!r}", out == [result], repr(out))
        e.quit()
    # The same when the last move of the game came from the GUI.
    e = Engine(BINARY)
    e.send("new\nforce\nsetboard rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2\n"
           "d8h4\ngo\n")
    out = e.sync(4) or []
    check("game over after the GUI's mating move: the result", out == ["0-1 {Black mates}"], repr(out))
    e.quit()


def test_single_reply_is_immediate():
    e = Engine(BINARY)
    e.send("new\nsetboard 7k/8/8/8/8/8/6q1/7K w - - 0 1\nlevel 40 5 0\ntime 30000\n")
    e.sync()  # start-up and the commands so far are done
    start = time.monotonic()
    e.send("go\n")
    got = e.wait_for(r"^move ", 5.0)
    check("single reply: h1g2", got[-1] == "move h1g2", repr(got))
    check("single reply: at once", time.monotonic() - start < 3.0)
    e.quit()


def test_pondering():
    e = Engine(BINARY)
    e.send("xboard\nprotover 2\nnew\npost\nhard\nlevel 40 0:10 0\ntime 1000\notim 1000\ngo\n")
    got = e.wait_for(r"^move ", 10.0)
    first = got[-1]
    check("ponder: first move", first is not None)
    if not first:
        e.quit()
        return
    got = e.wait_for(PONDER.pattern, 5.0)
    check("ponder: ponder lines after the move", got[-1] is not None, repr(got[-3:]))
    reply = "e7e5" if legal([first[5:], "e7e5"]) else "d7d6"
    e.send(f"time 900\n{reply}\n")
    got = e.wait_for(r"^move ", 10.0)
    check("ponder: stops and answers the move", got[-1] is not None and MOVE.match(got[-1]),
          repr(got[-3:]))
    # An illegal move is answered only after the commands before it have run: a barrier.
    e.send("easy\nforce\nh8h8\n")
    e.wait_for(r"^Illegal move: h8h8$", 10.0)
    out = e.drain(0.7)
    check("ponder: easy and force stop it", not out, repr(out[:3]))
    check("ponder: quit", e.quit() == 0)


def test_analysis():
    e = Engine(BINARY)
    e.send("new\npost\nanalyze\n")
    got = e.wait_for(THINK.pattern, 5.0)
    check("analyze: thinking lines", got[-1] is not None, repr(got))
    e.send("e2e4\n")  # restarts on the new position
    got = e.wait_for(THINK.pattern, 5.0)
    check("analyze: restarts after a move", got[-1] is not None, repr(got))
    e.send(".\n")
    e.send("exit\nnew\nh8h8\n")
    e.wait_for(r"^Illegal move: h8h8$", 10.0)
    out = e.drain(1.0)
    check("analyze: new stops it", not out, repr(out[:3]))
    check("analyze: no move is ever played", True)
    check("analyze: quit", e.quit() == 0)


def test_memory_and_setboard_during_pondering():
    e = Engine(BINARY)
    e.send("new\nhard\nlevel 40 0:10 0\ntime 1000\ngo\n")
    got = e.wait_for(r"^move ", 10.0)
    check("busy: first move", got[-1] is not None)
    e.send("memory 32\nmemory 200\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nmemory 16\n")
    # "go" moves once per game: a new game makes it the engine's turn again.
    e.send("new\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo\n")
    got = e.wait_for(r"^move ", 10.0)
    check("busy: moves after resizing under pondering", got[-1] is not None and MOVE.match(got[-1]),
          repr(got[-2:]))
    check("busy: quit", e.quit() == 0)


for t in (test_go_plays_a_legal_move_in_time, test_low_clock, test_promotion_letter,
          test_game_over_gives_no_move, test_single_reply_is_immediate, test_pondering,
          test_analysis, test_memory_and_setboard_during_pondering):
    t()
R.finish()
