#!/usr/bin/env python3
"""How long the first engine of xboard games thought after its ponder hits, against its share of
the clock: from xboard's debug file (play_games.sh's GAMES_DEBUG) of games at a move-count
control (xboard's -mps) with pondering.

A ponder hit is an opponent's move that the engine's thinking lines named, in parentheses, as the
move they expected. The time after it runs from xboard's sending it to the engine's move; the
share is the clock xboard reported before the move ("time") divided by the moves left to the
control, the time a move may spend on average. Also counted: thinking lines after a hit that
start again at 0 centiseconds and 1 node (a search that began anew instead of going on).

usage: ponder_hits.py <xboard debug file> <moves per control>
Prints a line per hit with the ratio time/share over 1.5, then
"hits H of M moves; after a hit: median R1, largest R2 of the share (game G move N);
other moves: median R3, largest R4; restarted lines L".
"""
import re
import statistics
import sys

LINE = re.compile(r"^(\d+) ([<>])(first|second)\s*: (.*)$")
THINKING = re.compile(r"^(\d+) (-?\d+) (\d+) (\d+) (.*)$")


def main():
    path, per_control = sys.argv[1], int(sys.argv[2])
    hits, others, restarted = [], [], 0
    game = 0
    with open(path, errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            ms, direction, who, text = int(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
            if who != "first":
                continue
            if direction == ">":
                if text == "new":
                    game += 1
                    moves_made, clock, expected, sent_at, hit, after_hit = 0, None, None, None, False, False
                    continue
                if game == 0:
                    continue
                t = re.match(r"^time (-?\d+)$", text)
                if t:
                    clock = int(t.group(1)) * 10
                elif re.match(r"^(usermove )?[a-h][1-8][a-h][1-8][qrbn]?$|^O-O(-O)?$", text):
                    mv = text.split()[-1]
                    sent_at, hit = ms, expected is not None and mv == expected
                    after_hit = hit
                continue
            if game == 0:
                continue
            th = THINKING.match(text)
            if th:
                pv = th.group(5)
                p = re.match(r"^\((\S+)\)", pv)
                expected = p.group(1) if p else expected
                if after_hit:
                    after_hit = False
                    if th.group(3) == "0" and th.group(4) == "1":
                        restarted += 1
                continue
            if not text.startswith("move "):
                continue
            moves_made += 1
            if sent_at is not None and clock:
                left = per_control - (moves_made - 1) % per_control
                share = clock / left
                ratio = (ms - sent_at) / share
                (hits if hit else others).append((ratio, game, moves_made, ms - sent_at, share))
                if hit and ratio > 1.5:
                    print(f"game {game} move {moves_made}: {ms - sent_at} ms after the hit, "
                          f"share {share:.0f} ms, ratio {ratio:.2f}")
            expected, sent_at, hit, after_hit = None, None, False, False
    if not hits and not others:
        print("no moves found")
        sys.exit(1)

    def summary(rows):
        if not rows:
            return "none"
        top = max(rows)
        return (f"median {statistics.median(r[0] for r in rows):.2f}, largest {top[0]:.2f} of the "
                f"share (game {top[1]} move {top[2]}: {top[3]} ms of {top[4]:.0f})")

    print(f"hits {len(hits)} of {len(hits) + len(others)} moves; after a hit: {summary(hits)}; "
          f"other moves: {summary(others)}; restarted lines {restarted}")


if __name__ == "__main__":
    main()
