#!/bin/bash
# The threaded tests under ThreadSanitizer: the parallel bench of quelt-tool and the protocol
# scenarios with several threads, pondering and analysis. Any report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Tsan -DQUELT_WERROR=ON -DQUELT_TESTS=OFF >/dev/null
ninja -C build/tsan quelt-std quelt-tool
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
fail=0
for threads in 2 4 6; do
    if ! build/tsan/quelt-tool bench 7 "$threads" > build/tsan/bench.out 2>&1; then
        echo "FAIL: tsan bench with $threads threads"; tail -40 build/tsan/bench.out; fail=1
    fi
done
# A test that skips a part for want of something outside the repository exits 77: not a failure.
protocol() {
    local code=0
    python3 "$@" || code=$?
    [ $code -eq 0 ] || [ $code -eq 77 ] || fail=1
}
protocol tests/protocol/threads_protocol.py build/tsan/quelt-std 300
protocol tests/protocol/play_protocol.py build/tsan/quelt-std
protocol tests/protocol/stop_protocol.py build/tsan/quelt-std 10
protocol tests/protocol/uci_protocol.py build/tsan/quelt-std 200
protocol tests/protocol/edges_protocol.py build/tsan/quelt-std 256
exit $fail
