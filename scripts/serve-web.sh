#!/bin/bash
# Serves the browser's build (build/web, made by scripts/build-web.sh) on this machine with the
# two headers that make the page cross-origin isolated, which the engine's threads need
# (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy: require-corp). Prints
# the address; Ctrl-C stops it. Any static host also serves the folder: there the page's
# service worker adds the headers.
#   bash scripts/serve-web.sh [--port N] [--dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
port=8080
dir=build/web
while [ $# -gt 0 ]; do
    case $1 in
        --port) port=$2; shift 2 ;;
        --dir) dir=$2; shift 2 ;;
        *) echo "usage: serve-web.sh [--port N] [--dir DIR]" >&2; exit 2 ;;
    esac
done
[[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] ||
    { echo "serve-web.sh: --port takes a number from 1 to 65535" >&2; exit 2; }
[ -f "$dir/index.html" ] || { echo "serve-web.sh: no page in $dir (bash scripts/build-web.sh makes it)" >&2; exit 1; }
exec python3 - "$port" "$dir" <<'PY'
import functools
import http.server
import signal
import sys

# Ctrl-C stops the server even where the shell started it with interrupts ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)

port, folder = int(sys.argv[1]), sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".mjs": "text/javascript"}

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             functools.partial(Handler, directory=folder))
except OSError as e:
    sys.exit(f"serve-web.sh: cannot serve on port {port} ({e.strerror}); --port N for another")
print(f"Quelt in the browser: http://localhost:{port}/ (Ctrl-C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    print("stopped")
PY
