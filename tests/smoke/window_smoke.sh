#!/usr/bin/env bash
# Smoke test on a real X server: starts Vastro on a private Xvfb display, checks that its window
# comes up titled "Vastro" with a client area of exactly 462 x 280 pixels and has been drawn,
# saves a screenshot as OUTPUT_DIR/window.png, closes the window the way a window manager does
# and checks that the program then ends on its own with exit status 0.
#
# Usage: window_smoke.sh PATH_TO_VASTRO OUTPUT_DIR
# Needs: Xvfb (xvfb), xdotool, xwininfo (x11-utils), import and identify (imagemagick), python3.
set -uo pipefail

readonly expected_width=462
readonly expected_height=280
readonly window_timeout=20   # seconds to wait for the window to appear
readonly exit_timeout=10     # seconds to wait for the program to end once its window is closed

fail() {
    echo "window_smoke: FAIL: $*" >&2
    exit 1
}

note() {
    echo "window_smoke: $*"
}

show_log() {
    if [ -s "$work/vastro.log" ]; then
        echo "---- program output ----" >&2
        cat "$work/vastro.log" >&2
        echo "------------------------" >&2
    fi
}

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi

program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
[ -x "$program" ] || fail "program '$program' is not executable"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")
screenshot="$output_dir/window.png"
rm -f -- "$screenshot"

# shellcheck source=real_x.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_x.sh"
for tool in Xvfb xdotool xwininfo import identify timeout python3; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool x11-utils imagemagick python3)"
done
import_tool=$(pick_tool import)
identify_tool=$(pick_tool identify)

begin_work vastro-smoke

# --- X server -------------------------------------------------------------------------------
start_xvfb

# --- the program ------------------------------------------------------------------------------
mkdir -p "$work/cwd" "$work/runtime"
chmod 700 "$work/runtime"
(
    cd "$work/cwd" &&
        exec env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" "$program"
) >"$work/vastro.log" 2>&1 &
program_pid=$!
note "started $program (pid $program_pid) in $work/cwd"

# Wait for the window, but stop waiting as soon as the program has ended.
timeout "$window_timeout" xdotool search --sync --onlyvisible --name '^Vastro$' \
    >"$work/windows" 2>/dev/null &
search_pid=$!
while kill -0 "$search_pid" 2>/dev/null; do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        kill "$search_pid" 2>/dev/null
        break
    fi
    sleep 0.1
done
wait "$search_pid" 2>/dev/null
window_ids=$(cat "$work/windows")
if [ -z "$window_ids" ]; then
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid"
        status=$?
        show_log
        fail "the program ended (exit status $status) without showing a window titled 'Vastro'"
    fi
    show_log
    fail "no visible window titled 'Vastro' appeared within $window_timeout s"
fi
window_count=$(wc -l <<<"$window_ids")
if [ "$window_count" -ne 1 ]; then
    for id in $window_ids; do xwininfo -id "$id" | grep -E 'Window id|Width|Height' >&2; done
    show_log
    fail "expected one window titled 'Vastro', found $window_count"
fi
window_id=$window_ids

# --- size -------------------------------------------------------------------------------------
# There is no window manager, so the window found is the program's own client window and its
# size is the client area.
info=$(xwininfo -id "$window_id") || fail "xwininfo could not read window $window_id"
width=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
height=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
note "window $window_id client area: ${width} x ${height}"
if [ "$width" != "$expected_width" ] || [ "$height" != "$expected_height" ]; then
    fail "client area is ${width} x ${height} pixels, expected ${expected_width} x ${expected_height}"
fi

# --- screenshot -------------------------------------------------------------------------------
sleep 1   # let the program finish painting
"$import_tool" -window "$window_id" "$screenshot" 2>"$work/import.log" || {
    cat "$work/import.log" >&2
    fail "import could not take a screenshot of window $window_id"
}
[ -s "$screenshot" ] || fail "screenshot $screenshot is missing or empty"
read -r shot_width shot_height shot_colours < <("$identify_tool" -format '%w %h %k\n' "$screenshot" 2>/dev/null)
[ -n "${shot_colours:-}" ] || fail "screenshot $screenshot is not a readable image"
if [ "$shot_width" != "$expected_width" ] || [ "$shot_height" != "$expected_height" ]; then
    fail "screenshot is ${shot_width} x ${shot_height} pixels, expected ${expected_width} x ${expected_height}"
fi
if [ "$shot_colours" -lt 2 ]; then
    fail "screenshot is a single flat colour: the window was not drawn"
fi
note "saved $screenshot (${shot_width} x ${shot_height}, $shot_colours colours)"

# --- closing ----------------------------------------------------------------------------------
# Closing the window is what a window manager does when the user clicks the close button: it
# sends WM_DELETE_WINDOW, which tests/smoke/look.py sends as one does.
send_wm_delete() {
    python3 -I -S "$(dirname "${BASH_SOURCE[0]}")/look.py" "$1" close
}

wait_for_exit() {
    for _ in $(seq 1 $((exit_timeout * 10))); do
        kill -0 "$program_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

send_wm_delete "$window_id" || fail "could not send WM_DELETE_WINDOW to window $window_id"
if ! wait_for_exit; then
    show_log
    fail "the program was still running $exit_timeout s after its window was closed"
fi
wait "$program_pid"
status=$?
program_pid=""
if [ "$status" -ne 0 ]; then
    show_log
    fail "the program ended with exit status $status after its window was closed"
fi
note "window closed; the program ended with exit status 0"

note "PASS"
exit 0
