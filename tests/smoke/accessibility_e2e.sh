#!/usr/bin/env bash
# End-to-end test on a real X server with the accessibility bus on: reads Vastro's window as a
# screen reader does (tests/smoke/accessible_window.py over AT-SPI) and checks that
#
#   1. each control a user reaches with Tab has the role and name that say what it is for, and the
#      folder list is a tree that leads down the start folder's path one level a folder;
#   2. a search of a small tree (Enter, the focus starting on Search) is told as "Found: N" on the
#      count label, no two tellings during it closer than the program's interval and the final
#      count told at once, and the result list holds the results as list items, with no header in it.
#   (The window's tree as read before the search, OUTPUT_DIR/atspi-tree.txt, and a screenshot after
#   it, OUTPUT_DIR/accessibility-searched.png.)
#
# Usage: accessibility_e2e.sh PATH_TO_VASTRO OUTPUT_DIR
# Needs: Xvfb (xvfb), xdotool, import (imagemagick), dbus-daemon, at-spi2-core, python3-pyatspi.
# Exit status 77 (a skip) where the accessibility bus cannot start or pyatspi is missing.
set -euo pipefail

readonly window_timeout=20   # seconds for the window to appear
readonly bus_timeout=10      # seconds for the accessibility bus to answer

test_name=accessibility_e2e
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=checks.sh
source "$here/checks.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi
program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")
rm -f -- "$output_dir/atspi-tree.txt" "$output_dir/accessibility-searched.png"

skip() {
    echo "$test_name: SKIPPED: $*"
    exit 77
}

# shellcheck source=real_x.sh
source "$here/real_x.sh"
for tool in Xvfb xdotool import; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool imagemagick)"
done
import_tool=$(pick_tool import)
# pyatspi comes with the system's Python, which a PATH may put another before.
python_tool=$(pick_tool python3)
[ -n "$python_tool" ] || skip "python3 is not installed"
"$python_tool" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is missing (Debian: python3-pyatspi)"
bus_launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && bus_launcher=$candidate && break
done
[ -n "$bus_launcher" ] || skip "at-spi-bus-launcher is missing (Debian: at-spi2-core)"
dbus_tool=$(pick_tool dbus-daemon)
[ -n "$dbus_tool" ] || skip "dbus-daemon is missing (Debian: dbus-daemon)"

begin_work vastro-accessibility
mkdir -p "$work/Work/docs" "$work/runtime"
chmod 700 "$work/runtime"
touch "$work/Work/a.txt" "$work/Work/docs/b.txt"
top=$(realpath -e -- "$work/Work")
# The walk lists a folder's subfolders before its own files.
results=("$top/docs/b.txt" "$top/a.txt")
start_xvfb

step="the accessibility bus"
export XDG_RUNTIME_DIR="$work/runtime"
"$dbus_tool" --session --nofork --nosyslog --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
helper_pids+=($!)
for _ in $(seq 1 50); do
    [ -s "$work/bus" ] && break
    sleep 0.1
done
[ -s "$work/bus" ] || skip "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
"$bus_launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
helper_pids+=($!)
answered=""
for _ in $(seq 1 $((bus_timeout * 10))); do
    if "$python_tool" -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' >/dev/null 2>&1; then
        answered=yes
        break
    fi
    sleep 0.1
done
[ -n "$answered" ] || skip "the accessibility bus did not answer within $bus_timeout s"

step="start-up"
(
    cd "$top" &&
        exec env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            XDG_DATA_HOME="$work/data" "$program"
) >"$work/vastro.log" 2>&1 &
program_pid=$!
window=""
deadline=$((SECONDS + window_timeout))
while [ -z "$window" ]; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended without showing its window"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window appeared within $window_timeout s"
    window=$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || sleep 0.1
done
note "window $window"

step="reading the window"
"$python_tool" -I "$here/accessible_window.py" dump >"$output_dir/atspi-tree.txt" ||
    fail "could not read the window's tree"
status=0
"$python_tool" -I "$here/accessible_window.py" check "$top" "${results[@]}" || status=$?
"$import_tool" -window root "$output_dir/accessibility-searched.png" 2>/dev/null ||
    note "could not take screenshot accessibility-searched.png"
[ "$status" -ne 77 ] || skip "the program did not show up on the accessibility bus"
[ "$status" -eq 0 ] || fail "a screen reader would be told the wrong things (see above)"
finish "$output_dir/accessibility-searched.png"
