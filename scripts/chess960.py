"""Chess960 start positions by the usual numbering (0..959; 518 is the standard array)."""


def start_position(n):
    """The back rank of Chess960 position number n (0..959), by the usual numbering (518 is the
    standard array)."""
    rank = [None] * 8
    n, b = divmod(n, 4)
    rank[2 * b + 1] = "B"  # light-squared bishop: b, d, f or h file
    n, b = divmod(n, 4)
    rank[2 * b] = "B"
    n, q = divmod(n, 6)
    empty = [i for i in range(8) if rank[i] is None]
    rank[empty[q]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    empty = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[empty[k]] = "N"
    empty = [i for i in range(8) if rank[i] is None]
    for piece, i in zip("RKR", empty):
        rank[i] = piece
    return "".join(rank)


def start_fen(n):
    back = start_position(n)
    files = [i for i, p in enumerate(back) if p == "R"]
    rights = "".join("ABCDEFGH"[f] for f in reversed(files)) + "".join("abcdefgh"[f] for f in reversed(files))
    return f"{back.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{back} w {rights} - 0 1"
