#!/usr/bin/env bash
# End-to-end test on a real X server over a share whose server stopped answering for one folder: a
# FUSE view (tests/fuse/slow_view) of a small tree in which listing Work/Dead never answers.
#
#   1. started in the folder that does not answer, the program shows its window at once (the start
#      folder is waited for with the window up), and closing the window while that read is still
#      stuck ends the program within close_timeout with exit status 0;
#   2. started in Work, Enter searches (the focus starts on Search); the search waits for Work/Dead,
#      Escape during that wait stops it and the window stays open, and closing the window, with the
#      read of Work/Dead still stuck, ends the program within close_timeout with exit status 0.
#   (Screenshots of the whole screen at each step, OUTPUT_DIR/dead-share-<step>.png.)
#
# Usage: dead_share_e2e.sh PATH_TO_VASTRO OUTPUT_DIR
# Exit status 77 (a skip) where no FUSE view can be mounted.
set -euo pipefail

readonly window_timeout=5   # seconds for the window to appear: well within the wait for a folder
readonly close_timeout=2    # seconds for the program to end once its window is closed

test_name=dead_share_e2e
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=checks.sh
source "$here/checks.sh"
# shellcheck source=../fuse/slow_view.sh
source "$here/../fuse/slow_view.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi
program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")
rm -f -- "$output_dir"/dead-share-*.png
if ! slow_view_available; then
    echo "$test_name: SKIPPED: no FUSE view can be mounted here"
    exit 77
fi

# shellcheck source=real_x.sh
source "$here/real_x.sh"
for tool in Xvfb xdotool import python3; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool imagemagick python3)"
done
import_tool=$(pick_tool import)
python_tool=$(pick_tool python3)

begin_work vastro-dead-share
view=""
# The view goes before the rest, so that nothing is left stuck on it.
end_all() {
    kill_now "$program_pid"
    [ -z "$view" ] || slow_view_unmount "$view" || true
    end_work
}
trap end_all EXIT

mkdir -p "$work/tree/Work/Dead" "$work/tree/Work/Live" "$work/view" "$work/runtime"
chmod 700 "$work/runtime"
touch "$work/tree/Work/a.txt" "$work/tree/Work/Dead/x.txt" "$work/tree/Work/Live/y.txt"
slow_view_mount "$work/tree" "$work/view" --delay-ms 1 --dead Work/Dead || fail "could not mount the view"
view="$work/view"
start_xvfb

screenshot() {
    "$import_tool" -window root "$output_dir/dead-share-$1.png" 2>/dev/null || note "could not take screenshot dead-share-$1.png"
}

# Starts the program in folder (given on its command line) and waits for its window.
start_program() {
    (
        cd "$work" &&
            exec env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" "$program" "$1"
    ) >"$work/vastro.log" 2>&1 &
    program_pid=$!
    window=""
    local started=$SECONDS
    while [ -z "$window" ]; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended without showing its window"
        [ $((SECONDS - started)) -lt "$window_timeout" ] || fail "no window appeared within $window_timeout s"
        window=$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] || sleep 0.1
    done
    note "window $window for $1"
}

# Closes the window as a window manager does and checks that the program ends in time, with status 0.
close_program() {
    "$python_tool" -I -S "$here/look.py" "$window" close || fail "could not close window $window"
    local tick
    for ((tick = 0; tick < close_timeout * 10; tick++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program was still running $close_timeout s after its window was closed"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with exit status $status"
    note "ended within $((tick / 10)).$((tick % 10)) s of the close, status 0"
}

step="1: started in the folder that does not answer"
start_program "$view/Work/Dead"
sleep 1
screenshot 1-waiting-at-start
close_program

step="2: a search that waits for the folder that does not answer"
start_program "$view/Work"
sleep 0.5
xdotool key Return
sleep 1.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the search"
screenshot 2-search-waiting
xdotool key Escape
sleep 0.5
[ -n "$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null)" ] || fail "Escape closed the window"
screenshot 2-stopped
close_program
note "PASS"
