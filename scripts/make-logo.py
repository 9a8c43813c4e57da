#!/usr/bin/env python3
"""Writes the engine's logo for chess GUIs: a 100 x 50 PNG (the size of the logos xboard shows
beside the clocks) with a Q in a ring beside a chessboard pattern, drawn by code so that the
package needs no image tools.

usage: make-logo.py <output.png>
"""
import math
import struct
import sys
import zlib

W, H = 100, 50
DARK, LIGHT, INK = (38, 52, 74), (236, 232, 214), (196, 146, 42)


def pixel(x, y):
    # Left: a 4 x 4 board of 10-pixel squares framed by a 5-pixel margin.
    if 5 <= x < 45 and 5 <= y < 45:
        return LIGHT if ((x - 5) // 10 + (y - 5) // 10) % 2 == 0 else DARK
    # Right: a ring with a tail, the Q.
    cx, cy = 72, 24
    d = math.hypot(x - cx, y - cy)
    if 12 <= d <= 17:
        return INK
    tail = (x - cx) - (y - cy)
    if abs(tail) <= 2 and 8 <= x - cx <= 20 and 8 <= y - cy <= 20:
        return INK
    return DARK


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(sys.argv[1], "wb") as f:
    f.write(png)
