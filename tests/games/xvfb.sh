# A virtual X display for the tests that run GUIs (sourced by their scripts). The display number
# is Xvfb's own choice (-displayfd): free when it starts, so that two test runs on one machine,
# or a person's X server, never meet on a fixed number.
#   start_xvfb [WxHxD]   exports DISPLAY, sets XVFB_PID; fails when Xvfb does not start
#   stop_xvfb
XVFB_PID=""
start_xvfb() {
    local dir n=""
    dir=$(mktemp -d)
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1:-1280x1024x24}" 3>"$dir/display" \
        >/dev/null 2>&1 &
    XVFB_PID=$!
    # Xvfb writes the number when it accepts connections; nothing comes when it fails.
    read -r -t 60 n <"$dir/display"
    rm -rf "$dir"
    if [ -z "$n" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        return 1
    fi
    export DISPLAY=":$n"
}
stop_xvfb() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}
