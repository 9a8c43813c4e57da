#!/bin/sh
# The bench node count is the search's signature: every build must give the one recorded in
# tests/bench.sig ("<depth> <nodes>"). A change of search behaviour updates that file.
tool=$1
sig=$2
read depth expect < "$sig"
got=$("$tool" bench "$depth" | tail -n 1 | awk '{print $2}')
if [ "$got" != "$expect" ]; then
    echo "bench signature at depth $depth: expected $expect, got $got"
    exit 1
fi
echo "bench signature $got"
