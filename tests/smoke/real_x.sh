# Sourced by the tests on a real X server, after they define their fail and note functions.

# The system's tools from /usr/bin, in case the PATH puts something else under the same name first.
pick_tool() {
    if [ -x "/usr/bin/$1" ]; then echo "/usr/bin/$1"; else command -v "$1" || true; fi
}

# Starts a private Xvfb in the caller's $work folder, sets xvfb_pid and exports DISPLAY.
start_xvfb() {
    # Xvfb picks a free display number itself and writes it to fd 3 once it accepts connections.
    # The file is there before Xvfb starts: the background job opens it only once it runs, and a
    # busy machine may read it first.
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!

    local display_number=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            cat "$work/xvfb.log" >&2
            fail "Xvfb ended before it was ready"
        fi
        # Xvfb writes the number and its newline in one go.
        display_number=$(tr -dc '0-9' <"$work/display")
        [ -n "$display_number" ] && break
        sleep 0.1
    done
    [ -n "$display_number" ] || fail "Xvfb did not become ready within 10 s"
    export DISPLAY=":$display_number"
    note "Xvfb is up on display $DISPLAY"
}

# Ends a process at once and reaps it; does nothing when pid is empty or the process is gone.
kill_now() {
    if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
        kill -KILL "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

# Ends the private Xvfb, and with it any xclip still holding the clipboard.
stop_xvfb() {
    if [ -n "${xvfb_pid:-}" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}

# Makes the test's temporary folder, $work, named after prefix; when the test ends, however it
# ends, the program ($program_pid), the processes in helper_pids and Xvfb are stopped and the
# folder is removed.
begin_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || fail "cannot create a temporary folder"
    xvfb_pid=""
    program_pid=""
    helper_pids=()
    trap end_work EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}

# shellcheck disable=SC2317  # called through the trap
end_work() {
    local pid
    for pid in "$program_pid" "${helper_pids[@]}"; do
        kill_now "$pid"
    done
    stop_xvfb
    rm -rf -- "$work"
}
