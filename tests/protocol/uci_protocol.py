#!/usr/bin/env python3
"""The UCI front end over pipes, driven as a UCI GUI drives it: the handshake and options,
positions, every "go" limit, stop, ponder and ponder hit, quit during a search, several
principal lines, the legality of every move and line (stockfish's "go perft 1" as the oracle),
mate scores, refused input with an "info string" and the position unchanged, and many rapid
go/stop cycles with two threads.

usage: uci_protocol.py <engine binary> [go/stop cycles=1000] [nomem]
"""
import re
import sys
import time

from enginelib import START_FEN, Engine, Results, Stockfish, binary_arg

BINARY = binary_arg()
CYCLES = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
NOMEM = len(sys.argv) > 3 and sys.argv[3] == "nomem"
R = Results()
SF = Stockfish()

INFO = re.compile(r"^info depth (\d+) seldepth (\d+) multipv (\d+) score (cp -?\d+|mate -?\d+)"
                  r"( lowerbound| upperbound)? nodes (\d+) nps (\d+) time (\d+) hashfull (\d+) "
                  r"tbhits (\d+) pv((?: [a-h][1-8][a-h][1-8][qrbn]?)+)$")
# After the first second of a search (sooner on a slow or loaded machine) the root's move.
CURRMOVE = re.compile(r"^info depth \d+ currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \d+$")
BEST = re.compile(r"^bestmove ([a-h][1-8][a-h][1-8][qrbn]?|0000)(?: ponder ([a-h][1-8][a-h][1-8][qrbn]?))?$")
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"
# A stop is answered within 100 ms on a quiet machine (the latencies are printed); the checks
# allow a loaded machine five times that, so that they give the same verdict there.
STOP_LIMIT = 0.5
LATENCIES = []


def stop_latency(e):
    """Sends stop; the seconds until bestmove and that line (None, None when it does not come)."""
    t0 = time.monotonic()
    e.send("stop\n")
    t, line = e.wait_timed(r"^bestmove ", 5.0)
    if line is None:
        return None, None
    LATENCIES.append(t - t0)
    return t - t0, line


def start():
    e = Engine(BINARY)
    e.send("uci\n")
    got = e.wait_for(r"^uciok$", 10.0)
    e.send("isready\n")
    e.wait_for(r"^readyok$", 30.0)
    return e, got


def ready(e, timeout=30.0):
    """Lines before readyok (every earlier command has run); None when it does not come."""
    e.send("isready\n")
    got = e.wait_for(r"^readyok$", timeout)
    return got[:-1] if got[-1] is not None else None


def search(e, position, go, timeout=60.0):
    """Info lines (without the root's current moves) and the bestmove match of one search."""
    e.send(f"{position}\n{go}\n")
    got = e.wait_for(r"^bestmove ", timeout)
    infos = [l for l in got if l and l.startswith("info") and not CURRMOVE.match(l)]
    return infos, BEST.match(got[-1] or "")


def legal(fen, moves, move):
    return not SF.available or move in SF.legal_moves(fen, moves)


def lines_legal(fen, moves, infos):
    for line in infos:
        m = INFO.match(line)
        if m and SF.available and not SF.line_is_legal(SF.fen(fen, moves), m.group(11).split()):
            return line
    return None


def handshake():
    e, got = start()
    R.check("id name", "id name Quelt 1.4" in got, repr(got[:3]))
    R.check("id author", any(l.startswith("id author ") for l in got))
    options = {re.match(r"option name (.+?) type", l).group(1): l for l in got if l.startswith("option ")}
    expect = {"Threads": "type spin default 1 min 1 max 63", "Ponder": "type check default false",
              "MultiPV": "type spin default 1 min 1 max", "SyzygyPath": "type string default <empty>",
              "Move Overhead": "type spin default 30 min 0 max", "Clear Hash": "type button",
              "Skill Level": "type spin default 20 min 0 max 20",
              "UCI_LimitStrength": "type check default false",
              "UCI_Elo": "type spin default 1500 min 700 max 2150",
              "UCI_Chess960": "type check default false"}
    if not NOMEM:
        expect["Hash"] = "type spin default 128 min 1 max 16384"
    for name, text in expect.items():
        R.check(f"option {name}", name in options and text in options[name], repr(options.get(name)))
    R.check("no Hash option without the memory command" if NOMEM else "Hash option",
            ("Hash" in options) != NOMEM)
    R.check("debug and register are accepted silently",
            ready(e) == [] and (e.send("debug on\nregister later\ndebug off\n") or ready(e) == []))
    R.check("quit: exit 0", e.quit() == 0)


def searches():
    e, _ = start()
    e.send("ucinewgame\n")
    infos, best = search(e, "position startpos moves e2e4 e7e5", "go depth 8")
    R.check("go depth: a legal bestmove", best and legal(START_FEN, ["e2e4", "e7e5"], best.group(1)))
    R.check("go depth: info lines in the UCI form", infos and all(INFO.match(l) for l in infos),
            repr([l for l in infos if not INFO.match(l)][:2]))
    R.check("go depth: the last depth is 8", infos and INFO.match(infos[-1]) is not None and
            INFO.match(infos[-1]).group(1) == "8")
    R.check("every principal variation is legal", lines_legal(START_FEN, ["e2e4", "e7e5"], infos) is None)
    ponder_move = best.group(2) if best else None
    R.check("the ponder move is a legal reply", ponder_move and
            legal(START_FEN, ["e2e4", "e7e5", best.group(1)], ponder_move))
    # The clock of the side to move, with increments in milliseconds.
    t0 = time.monotonic()
    _, best = search(e, "position startpos moves e2e4", "go wtime 3000 btime 3000 winc 100 binc 100")
    spent = time.monotonic() - t0
    R.check("go with clocks: a legal move within the clock", best and
            legal(START_FEN, ["e2e4"], best.group(1)) and spent < 2.9, f"{spent:.2f}s")
    t0 = time.monotonic()
    _, best = search(e, f"position fen {MIDDLEGAME}", "go wtime 10000 btime 10000 movestogo 40")
    R.check("go with moves to go: a move within a quarter of the clock",
            best and time.monotonic() - t0 < 2.5, f"{time.monotonic() - t0:.2f}s")
    t0 = time.monotonic()
    _, best = search(e, f"position fen {MIDDLEGAME}", "go movetime 700")
    spent = time.monotonic() - t0
    R.check("go movetime 700: about 700 ms", best and 0.3 < spent < 3.0, f"{spent:.2f}s")
    infos, best = search(e, f"position fen {MIDDLEGAME}", "go nodes 30000")
    nodes = max((int(INFO.match(l).group(6)) for l in infos if INFO.match(l)), default=0)
    R.check("go nodes 30000: a move after about that many nodes", best and nodes < 200000, str(nodes))
    # Only the root moves given.
    _, best = search(e, "position startpos", "go depth 6 searchmoves a2a3 h2h4")
    R.check("searchmoves: the move is one of them", best and best.group(1) in ("a2a3", "h2h4"),
            best and best.group(0))
    # Mate scores as mate N (moves), and "go mate".
    infos, best = search(e, "position fen 1k6/8/8/1K6/8/8/8/7R w - - 0 1", "go mate 3")
    R.check("go mate 3: score mate 3", any(" score mate 3 " in l for l in infos), repr(infos[-1:]))
    infos, best = search(e, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6")
    R.check("a mate in 1 shows mate 1", infos and " score mate 1 " in infos[-1] and best and
            best.group(1) == "d1d8", repr(infos[-1:]))
    infos, best = search(e, "position fen k7/2K5/8/8/8/8/8/7R b - - 0 1", "go depth 6")
    R.check("mated in 1 shows mate -1", infos and " score mate -1 " in infos[-1], repr(infos[-1:]))
    # No legal move: the null move.
    _, best = search(e, "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3")
    R.check("stalemate: bestmove 0000", best and best.group(1) == "0000", best and best.group(0))
    R.check("quit: exit 0", e.quit() == 0)


def stop_and_ponder():
    e, _ = start()
    e.send("setoption name Threads value 2\nposition startpos\ngo infinite\n")
    time.sleep(0.5)
    t0 = time.monotonic()
    e.send("isready\n")
    got = e.wait_for(r"^readyok$|^bestmove", 5.0)
    R.check("isready answered while searching", got[-1] == "readyok" and time.monotonic() - t0 < 2.0,
            f"{time.monotonic() - t0:.3f}s {got[-1]!r}")
    got = e.drain(0.5)
    R.check("go infinite: no bestmove before stop", not any(l.startswith("bestmove") for l in got))
    latency, _ = stop_latency(e)
    R.check("stop: bestmove at once", latency is not None and latency < STOP_LIMIT, str(latency))
    # Pondering: the expected move is played on the GUI's board and searched with its clock.
    e.send("position startpos moves e2e4 e7e5 g1f3 b8c6\ngo ponder wtime 3000 btime 3000\n")
    got = e.drain(1.0)
    R.check("go ponder: no bestmove while pondering", not any(l.startswith("bestmove") for l in got))
    t0 = time.monotonic()
    e.send("ponderhit\n")
    t, line = e.wait_timed(r"^bestmove ", 10.0)
    m = BEST.match(line or "")
    R.check("ponderhit: a legal move within the clock", m is not None and t - t0 < 2.9 and
            legal(START_FEN, ["e2e4", "e7e5", "g1f3", "b8c6"], m.group(1)), f"{(t or t0) - t0:.2f}s")
    # A ponder hit right behind "go ponder" (an opponent that answers at once) may arrive before
    # the search has set up its clock: the move still comes within the clock, every time.
    slow = []
    for i in range(20):
        t0 = time.monotonic()
        e.send(f"position startpos moves {'e2e4 e7e5' if i % 2 else 'd2d4 d7d5'}\n"
               "go ponder wtime 2000 btime 2000 winc 20 binc 20\nponderhit\n")
        t, line = e.wait_timed(r"^bestmove ", 10.0)
        if line is None or t - t0 > 1.9:
            slow.append(f"{(t or time.monotonic()) - t0:.2f}s")
    R.check("go ponder with an immediate ponderhit: a move within the clock, 20 times", not slow,
            repr(slow))
    e.send("position startpos moves d2d4\ngo ponder wtime 60000 btime 60000\n")
    time.sleep(0.5)
    latency, _ = stop_latency(e)
    R.check("go ponder then stop: bestmove at once", latency is not None and latency < STOP_LIMIT,
            str(latency))
    # quit in the middle of a search ends the process.
    e.send("position startpos\ngo infinite\n")
    time.sleep(0.3)
    t0 = time.monotonic()
    code = e.quit()
    R.check("quit during a search: exit 0 at once", code == 0 and time.monotonic() - t0 < 3.0,
            f"exit {code} after {time.monotonic() - t0:.2f}s")


def several_lines():
    e, _ = start()
    e.send("setoption name MultiPV value 3\n")
    infos, best = search(e, f"position fen {MIDDLEGAME}", "go depth 9")
    by_depth = {}
    for l in infos:
        m = INFO.match(l)
        if m:
            by_depth.setdefault(int(m.group(1)), {})[int(m.group(3))] = m.group(11).split()
    complete = [d for d, lines in by_depth.items() if sorted(lines) == [1, 2, 3]]
    R.check("MultiPV 3: three lines at every depth", len(complete) == len(by_depth) >= 5,
            repr({d: sorted(l) for d, l in by_depth.items()}))
    R.check("MultiPV 3: three different first moves", all(
        len({lines[k][0] for k in lines}) == 3 for lines in by_depth.values()))
    R.check("MultiPV 3: every line legal", lines_legal(MIDDLEGAME, [], infos) is None)
    R.check("MultiPV 3: bestmove is line 1", best and by_depth and
            best.group(1) == by_depth[max(by_depth)][1][0])
    R.check("quit", e.quit() == 0)


def bad_input():
    e, _ = start()
    e.send("position startpos moves e2e4\n")
    cases = [
        ("flurb", "unknown command"),
        ("setoption name Flurb value 3", "unknown option"),
        ("setoption name Threads value many", "Threads"),
        ("setoption name MultiPV value 0", "MultiPV"),
        ("setoption name Hash value 99999999", "Hash") if not NOMEM else ("setoption name Hash value 64", "unknown option"),
        ("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "FEN"),
        ("position fen 8/8/8/8/8/8/8/8 w - - 0 1", "FEN"),
        ("position startpos moves e2e5", "not legal"),
        ("position startpos moves e2e4 e7e5 zz99", "not legal"),
        ("position startpos moves e7e8q", "not legal"),
        ("position startpos junk e2e4", "moves"),
        ("position", "startpos or fen"),
        ("go depth many", "depth"),
        ("go flurb 3 depth 1", "unknown argument"),
        ("go depth 1 searchmoves e2e5", "searchmoves"),
    ]
    for command, word in cases:
        if command.startswith("go"):
            e.send("position startpos moves e2e4\n")  # a good position for the search
        e.send(command + "\n")
        got = ready(e) or []
        if command.startswith("go"):
            # A malformed argument is dropped; the search still answers (once stopped). A
            # search with a depth may have answered before "readyok".
            if not any(l and l.startswith("bestmove") for l in got):
                e.send("stop\n")
                got += e.wait_for(r"^bestmove ", 20.0)
            got = [l for l in got if l]
            R.check(f"{command!r}: a bestmove", any(l.startswith("bestmove") for l in got))
        strings = [l for l in got if l.startswith("info string")]
        R.check(f"refused {command!r}: an info string naming it", any(word in l for l in strings),
                repr(strings))
    # A refused position leaves the GUI believing in a position the engine does not have: go
    # answers the null move with the reason (a move for the previous position could be for the
    # wrong side), until a good position comes.
    infos, best = search(e, "position startpos moves e2e4\nposition startpos moves e2e4 e7e6 e4e6", "go depth 3")
    R.check("go after a refused position: the reason and bestmove 0000", best and
            best.group(1) == "0000" and any("no position" in l for l in infos), repr(infos[-1:]))
    _, best = search(e, "position startpos moves e2e4", "go depth 3")
    R.check("... and a good position is searched again", best and
            legal(START_FEN, ["e2e4"], best.group(1)), best and best.group(0))
    R.check("quit", e.quit() == 0)


def go_stop_cycles():
    e, _ = start()
    e.send("setoption name Threads value 2\nucinewgame\n")
    ready(e)
    worst, missing, illegal = 0.0, 0, 0
    t_all = time.monotonic()
    positions = [("startpos", START_FEN, []), (f"fen {MIDDLEGAME}", MIDDLEGAME, [])]
    for i in range(CYCLES):
        pos, fen, moves = positions[i % 2]
        e.send(f"position {pos}\ngo infinite\n")
        if i % 10 == 0:
            time.sleep(0.02)
        latency, line = stop_latency(e)
        m = BEST.match(line or "")
        if not m:
            missing += 1
            continue
        worst = max(worst, latency)
        if i % 50 == 0 and not legal(fen, moves, m.group(1)):
            illegal += 1
    R.check(f"{CYCLES} go/stop cycles: a bestmove for every go", missing == 0, f"{missing} missing")
    R.check(f"{CYCLES} go/stop cycles: legal moves", illegal == 0)
    R.check(f"{CYCLES} go/stop cycles: bestmove at once after stop", worst < STOP_LIMIT,
            f"worst {worst:.3f}s")
    print(f"  {CYCLES} cycles in {time.monotonic() - t_all:.1f}s, slowest bestmove {worst * 1000:.1f} ms")
    R.check("quit", e.quit() == 0)


def current_move():
    e, _ = start()
    e.send(f"position fen {MIDDLEGAME}\ngo infinite\n")
    got = e.wait_for(CURRMOVE.pattern, 20.0)
    R.check("info currmove after the first second", got[-1] is not None)
    e.send("stop\n")
    e.wait_for(r"^bestmove", 5.0)
    R.check("quit", e.quit() == 0)


handshake()
searches()
stop_and_ponder()
several_lines()
bad_input()
current_move()
go_stop_cycles()
if LATENCIES:
    LATENCIES.sort()
    print(f"  stop to bestmove: {len(LATENCIES)} stops, median {LATENCIES[len(LATENCIES) // 2] * 1000:.1f} ms, "
          f"99th percentile {LATENCIES[int(len(LATENCIES) * 0.99)] * 1000:.1f} ms, "
          f"slowest {LATENCIES[-1] * 1000:.1f} ms, within 100 ms: "
          f"{sum(1 for x in LATENCIES if x < 0.1)}")
SF.close()
R.finish()
