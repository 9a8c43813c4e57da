#!/bin/bash
# The browser's build: the engine and the tool as WebAssembly with threads (emscripten, from
# Debian), the page (its board and rules libraries from npm) and the tuned coefficients
# (package/quelt-tuned.csv, copied by the engine's build), into build/web. The last line printed
# is that folder.
#   bash scripts/build-web.sh [-DQUELT_WERROR=ON]
# node build/web/quelt-node.mjs runs the engine on standard input and output; bash
# scripts/serve-web.sh serves the page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh emscripten node-acorn ninja-build cmake
# Debian's emscripten runs its JavaScript optimizer with Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_TESTS=OFF \
    -DQUELT_WEB_OUT="$PWD/build/web" "$@" >/dev/null
ninja -C build/web-build
# The page: its libraries from npm as web/package-lock.json pins them, bundled with esbuild.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
node web/build-page.mjs build/web
echo "$PWD/build/web"
