#!/usr/bin/env python3
"""Lengths of the functions of C++ sources (from the line of the opening brace's head to the
closing brace), longest first: a check that functions stay short enough to read at once.

usage: function_lengths.py [--max N] <file or directory>...
Exits 1 when --max is given and a function is longer.
"""
import os
import re
import sys

HEAD = re.compile(r"^(?:[\w:<>,*&~\[\] ]+?\s)?[\w:~]+\([^;]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{\s*$")


def functions(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        start = i
        # A head may span several lines: join up to the opening brace.
        text = line
        while not text.rstrip().endswith(("{", ";", "}")) and i + 1 < len(lines) and \
                re.match(r"^[\w]", line) and i - start < 6:
            i += 1
            text += " " + lines[i].strip()
        if re.match(r"^[\w]", line) and HEAD.match(text) and not line.startswith(("namespace", "struct", "enum", "class")):
            depth, j = 0, start
            for j in range(start, len(lines)):
                depth += lines[j].count("{") - lines[j].count("}")
                if depth == 0 and j > start or (depth == 0 and lines[j].rstrip().endswith("}")):
                    break
            name = re.search(r"([\w:~]+)\(", text).group(1)
            out.append((j - start + 1, f"{path}:{start + 1}", name))
            i = j
        i += 1
    return out


args = sys.argv[1:]
limit = None
if args[:1] == ["--max"]:
    limit, args = int(args[1]), args[2:]
found = []
for a in args:
    paths = [a] if os.path.isfile(a) else [os.path.join(d, f) for d, _, fs in os.walk(a) for f in fs
                                            if f.endswith((".cpp", ".h"))]
    for p in sorted(paths):
        found += functions(p)
found.sort(reverse=True)
for n, where, name in found[:15]:
    print(f"{n:4d} {where} {name}")
if limit is not None and found and found[0][0] > limit:
    sys.exit(1)
