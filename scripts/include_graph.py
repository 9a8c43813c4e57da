#!/usr/bin/env python3
"""The include graph of the tree: which module (a source file and its header together) includes
which, an include circle if there is one, and includes that point up the layers (board <- eval
<- search <- engine, tablebase under search, platform under all, tools on top).

usage: include_graph.py [directory ...]   (default: every source directory; the edges are printed
                                          for the directories given)
"""
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RANK = {"platform": 0, "board": 1, "eval": 2, "tablebase": 2, "search": 3, "engine": 4, "tools": 5}
os.chdir(ROOT)
files = [f for f in subprocess.run(["git", "ls-files", "*.cpp", "*.h"], capture_output=True,
                                   text=True).stdout.split() if f.split("/")[0] in RANK]
unit = lambda path: os.path.splitext(path)[0]
graph = collections.defaultdict(set)
upward = []
for f in files:
    for line in open(f):
        m = re.match(r'#include "([^"]+)"', line)
        if not m or not os.path.exists(m.group(1)):
            continue
        to = m.group(1)
        if RANK[to.split("/")[0]] > RANK[f.split("/")[0]]:
            upward.append(f"{f} -> {to}")
        if unit(to) != unit(f):
            graph[unit(f)].add(unit(to))
colour, cycles = {}, []


def visit(u, stack):
    colour[u] = 1
    stack.append(u)
    for v in sorted(graph[u]):
        if colour.get(v) == 1:
            cycles.append(stack[stack.index(v):] + [v])
        elif v not in colour:
            visit(v, stack)
    stack.pop()
    colour[u] = 2


for u in sorted(graph):
    if u not in colour:
        visit(u, [])
shown = sys.argv[1:] or sorted(RANK)
for u in sorted(graph):
    if u.split("/")[0] in shown:
        print(f"{u} -> {', '.join(sorted(graph[u]))}")
print(f"modules {len(graph)}; include circles: {len(cycles)}; includes pointing up the layers: {len(upward)}")
for c in cycles:
    print("circle: " + " -> ".join(c))
for u in upward:
    print("up: " + u)
sys.exit(1 if cycles or upward else 0)
