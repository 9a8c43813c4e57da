#!/bin/sh
# Runs a test of the browser's build only where that build exists (scripts/build-web.sh made
# <folder>) and node can run it; otherwise the test is skipped (exit 77).
#   when_built.sh <folder> <command> [argument ...]
dir=$1
shift
if [ ! -f "$dir/quelt-node.mjs" ] || [ ! -f "$dir/quelt.wasm" ] || ! command -v node >/dev/null 2>&1; then
    echo "no browser build in $dir (bash scripts/build-web.sh makes it); skipped"
    exit 77
fi
exec "$@"
