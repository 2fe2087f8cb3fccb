#!/usr/bin/env bash
# End-to-end test of what a person does with found files, on a real X server: starts Vastro on a
# private Xvfb display with a folder given on its command line (from another current folder),
# searches it, and uses the result list with the mouse and the keyboard (xdotool):
#
#   1. the right-click menu's "Copy all results" copies every entry of the folder given, in list
#      order, as text on the clipboard (read back with xclip);
#   2. Ctrl+click selects two results and Ctrl+C copies both, as text byte for byte and as a URI
#      list in which a name that is not UTF-8 is percent-encoded;
#   3. the Menu key opens the menu and its "Open" hands both files to the desktop's opener
#      (xdg-open, replaced here by a recorder, so no real program starts);
#   4. Shift+F10 opens the menu and "Show in folder" asks the file manager over the session bus (a
#      private bus, watched with dbus-monitor, on which no file manager answers), then opens the
#      folder instead;
#   5. Enter on a result opens it;
#   6. "Save list..." opens the file dialog, Enter saves every entry to the file it proposes;
#   7. dragging the selection out and dropping it on the desktop keeps the program running and
#      the selection as it was.
# Screenshots of the whole screen: OUTPUT_DIR/desktop-*.png.
#
# Usage: desktop_e2e.sh PATH_TO_VASTRO OUTPUT_DIR
# Needs: Xvfb (xvfb), xdotool, xclip, import (imagemagick), dbus-daemon, dbus-monitor.
set -euo pipefail

readonly window_timeout=20 # seconds to wait for the window to appear
readonly wait_timeout=10   # seconds to wait for what an action should bring about

test_name=desktop_e2e
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi

program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")
rm -f -- "$output_dir"/desktop-*.png

# shellcheck source=real_x.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_x.sh"
for tool in Xvfb xdotool xclip import dbus-daemon dbus-monitor timeout; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool xclip imagemagick dbus-daemon dbus-bin)"
done
import_tool=$(pick_tool import)

begin_work vastro-desktop

# --- the folder searched, and what the program is started from ----------------------------------
docs="$work/Docs"
mkdir -p "$docs" "$work/home" "$work/elsewhere"
odd_name=$'b\xff.txt'
touch "$docs/a.txt" "$docs/$odd_name" "$docs/c.txt"
docs=$(realpath -e -- "$docs")
results=("$docs/a.txt" "$docs/$odd_name" "$docs/c.txt")
docs_uri="file://$docs" # the temporary folder's name holds no byte that a URI encodes

# The desktop's opener, replaced by one that writes down what it was given, one argument a line.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"

# A session bus of the test's own, with no service that could be started on demand, so no file
# manager answers; dbus-monitor writes down every call of the file manager's interface.
cat >"$work/bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus-address" >/dev/null 2>&1 &
helper_pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$work/bus-address" ] && break
    sleep 0.05
done
bus_address=$(head -n 1 "$work/bus-address")
[ -n "$bus_address" ] || fail "the private session bus did not start"
dbus-monitor --address "$bus_address" "interface='org.freedesktop.FileManager1'" >"$work/bus-calls" 2>&1 &
helper_pids+=($!)

start_xvfb

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
(
    cd "$work/elsewhere" &&
        exec env -u LC_ALL -u XDG_CURRENT_DESKTOP QT_QPA_PLATFORM=xcb LANG=C.UTF-8 HOME="$work/home" \
            XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="$bus_address" PATH="$work/bin:$PATH" \
            "$program" "../Docs"
) >"$work/vastro.log" 2>&1 &
program_pid=$!
window=""
deadline=$((SECONDS + window_timeout))
while [ -z "$window" ]; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended without showing its window"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window titled 'Vastro' appeared within $window_timeout s"
    window=$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || sleep 0.1
done
note "window $window, started with ../Docs from $work/elsewhere"

# --- what the test does and sees --------------------------------------------------------------
# Places in the window's client area, in pixels (15 twips a pixel), from the window's layout.
readonly -a search_button=(384 52)
readonly -a row1=(244 111) # the middle of the first entry of lstFoundFiles
readonly row_height=15     # the list font's height and 2, with the fonts that set-up installs

screenshot() {
    "$import_tool" -window root "$output_dir/desktop-$1.png" 2>/dev/null || note "could not take screenshot desktop-$1.png"
}

at_row() {
    echo "${row1[0]} $((row1[1] + $1 * row_height))"
}

click_row() {
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(at_row "$1") click "${2:-1}"
    sleep 0.2
}

press() {
    xdotool key --delay 30 "$@"
    sleep 0.3
}

# What the clipboard holds in a format, once it holds anything but the marker put there first.
clipboard_marker="(nothing was copied)"
mark_clipboard() {
    printf '%s' "$clipboard_marker" | xclip -selection clipboard -i >/dev/null 2>&1
}
clipboard() {
    local text="" deadline=$((SECONDS + wait_timeout))
    while [ "$SECONDS" -lt "$deadline" ]; do
        text=$(timeout 2 xclip -o -selection clipboard -t "$1" 2>/dev/null | od -An -c | tr -s ' \n' ' ') || text=""
        [ -n "$text" ] && [ "$text" != "$(printf '%s' "$clipboard_marker" | od -An -c | tr -s ' \n' ' ')" ] && break
        sleep 0.2
    done
    printf '%s' "$text"
}
# The bytes given, shown as clipboard() shows what it read.
as_read() {
    printf '%s' "$1" | od -An -c | tr -s ' \n' ' '
}

# Waits until the program shows a window besides its main one (the menu, or the file dialog), so
# that the keys meant for it do not reach the list on a slow machine.
wait_for_second_window() {
    local deadline=$((SECONDS + wait_timeout))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l)" -ge 2 ] && return 0
        sleep 0.05
    done
    fault "$1 did not appear within $wait_timeout s"
}

# Waits until the recorded xdg-open calls hold count lines.
wait_for_opened() {
    local deadline=$((SECONDS + wait_timeout))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$work/opened" ] && [ "$(wc -l <"$work/opened")" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# --- the search ---------------------------------------------------------------------------------
xdotool mousemove --window "$window" "${search_button[@]}" click 1
sleep 1
screenshot 0-searched

# --- 1. Copy all results from the right-click menu -------------------------------------------------
step="step 1, Copy all results from the menu"
mark_clipboard
click_row 0 3
wait_for_second_window "the menu"
screenshot 1-menu
press a
expected=$(printf '%s\n' "${results[@]}")
expected=${expected%$'\n'}
[ "$(clipboard text/plain)" = "$(as_read "$expected")" ] ||
    fault "the clipboard holds '$(clipboard text/plain)', expected every entry of the folder given: '$(as_read "$expected")'"

# --- 2. two results selected and Ctrl+C ---------------------------------------------------------
step="step 2, Ctrl+click and Ctrl+C"
mark_clipboard
click_row 0
xdotool keydown ctrl
click_row 1
xdotool keyup ctrl
press ctrl+c
screenshot 2-two-selected
[ "$(clipboard text/plain)" = "$(as_read "${results[0]}"$'\n'"${results[1]}")" ] ||
    fault "Ctrl+C copied '$(clipboard text/plain)' as text, expected the two paths byte for byte"
[ "$(clipboard text/uri-list)" = "$(as_read "$docs_uri/a.txt"$'\r\n'"$docs_uri/b%FF.txt"$'\r\n')" ] ||
    fault "Ctrl+C copied '$(clipboard text/uri-list)' as a URI list, expected the two files with the odd byte as %FF"

# --- 3. the Menu key and Open -------------------------------------------------------------------
step="step 3, the Menu key and Open"
press Menu
wait_for_second_window "the menu"
screenshot 3-menu-key
press o
wait_for_opened 2 || fault "Open handed $(wc -l <"$work/opened" 2>/dev/null || echo 0) file(s) to xdg-open, expected 2"
# Each file goes to an opener process of its own, so the two may arrive in either order.
opened_two=$(head -n 2 "$work/opened" 2>/dev/null | LC_ALL=C sort | od -An -c | tr -s ' \n' ' ')
[ "$opened_two" = "$(printf '%s\n' "${results[0]}" "${results[1]}" | LC_ALL=C sort | od -An -c | tr -s ' \n' ' ')" ] ||
    [ "$opened_two" = "$(printf '%s\n' "$docs_uri/a.txt" "$docs_uri/b%FF.txt" | LC_ALL=C sort | od -An -c | tr -s ' \n' ' ')" ] ||
    fault "xdg-open was given '$(head -n 2 "$work/opened" 2>/dev/null)', expected the two selected files"

# --- 4. Shift+F10 and Show in folder ----------------------------------------------------------------
step="step 4, Shift+F10 and Show in folder"
press shift+F10
wait_for_second_window "the menu"
screenshot 4-shift-f10
press f
wait_for_opened 3 || fault "Show in folder opened nothing although no file manager answered"
grep -q "member=ShowItems" "$work/bus-calls" || fault "Show in folder made no ShowItems call on the session bus"
grep -qF "\"$docs_uri/b%FF.txt\"" "$work/bus-calls" ||
    fault "the ShowItems call did not name $docs_uri/b%FF.txt: $(grep -A4 ShowItems "$work/bus-calls" | tr '\n' ' ')"
opened_folder=$(sed -n 3p "$work/opened" 2>/dev/null)
[ "$opened_folder" = "$docs" ] || [ "$opened_folder" = "$docs_uri" ] ||
    fault "with no file manager, '$opened_folder' was opened, expected the folder $docs"

# --- 5. Enter opens ---------------------------------------------------------------------------------
step="step 5, Enter"
click_row 2
press Return
wait_for_opened 4 || fault "Enter on a result opened nothing"
last_opened=$(sed -n 4p "$work/opened" 2>/dev/null)
[ "$last_opened" = "${results[2]}" ] || [ "$last_opened" = "$docs_uri/c.txt" ] ||
    fault "Enter opened '$last_opened', expected ${results[2]}"

# --- 6. Save list ---------------------------------------------------------------------------------
step="step 6, Save list"
click_row 1 3
wait_for_second_window "the menu"
press s
wait_for_second_window "the file dialog"
sleep 0.5 # the dialog takes the focus once it is shown
screenshot 6-save-dialog
press Return
deadline=$((SECONDS + wait_timeout))
while [ ! -s "$work/home/found.txt" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
[ "$(od -An -c "$work/home/found.txt" 2>/dev/null | tr -s ' \n' ' ')" = "$(as_read "$(printf '%s\n' "${results[@]}")"$'\n')" ] ||
    fault "the saved list holds '$(cat "$work/home/found.txt" 2>/dev/null)', expected every entry one a line"

# --- 7. drag out ------------------------------------------------------------------------------------
step="step 7, dragging out"
click_row 0
xdotool keydown ctrl
click_row 2
xdotool keyup ctrl
read -r x y <<<"$(at_row 0)"
xdotool mousemove --window "$window" "$x" "$y" mousedown 1
for offset in 10 40 120 300; do
    xdotool mousemove --window "$window" "$((x + offset))" "$((y + offset))"
    sleep 0.1
done
screenshot 7-dragging
xdotool mouseup 1
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after a drag"
mark_clipboard
press ctrl+c
[ "$(clipboard text/plain)" = "$(as_read "${results[0]}"$'\n'"${results[2]}")" ] ||
    fault "after the drag Ctrl+C copied '$(clipboard text/plain)', expected the two rows still selected"
screenshot 7-after-drag

finish "$output_dir/desktop-*.png"
