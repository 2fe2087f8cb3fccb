#!/usr/bin/env bash
# End-to-end test on a real X server: starts Vastro on a private Xvfb display in a folder of its
# own and uses it the way a person does, with the mouse and the keyboard (xdotool), reading back
# what a person sees: the box under the list (copied out with Ctrl+A Ctrl+C and read from the
# clipboard with xclip) and the look of the window (the folder list disappears while a search runs).
#
#   1. a pattern typed into the pattern box and Enter search the folder; the result list then holds
#      exactly the matching files in the walk's order (read entry by entry with the Down key);
#   2. End in the result list moves to the last entry and the box under the list follows;
#   3. Home moves back to the first entry; Ctrl+1 in the list sorts it by name, Ctrl+1 again
#      reverses it and Ctrl+0 brings back the order found; Delete moves the first result to the
#      trash (a trash of the test's own), its row goes and the next takes its place;
#   4. in a tree big enough that a search takes a while, Escape during a search stops it before
#      its end (the count is below that of a whole search), the window stays open, and Enter then
#      runs a new search (of the folder the stopped search was in) to its end;
#   5. (screenshots of the whole screen after each step, OUTPUT_DIR/e2e-<step>.png);
#   6. closing the window ends the program with exit status 0;
#   7. started deep down, the folder list shows the current folder, and after a search there the
#      rows and the status label elide long paths keeping the name, a newline in a name shows as a
#      symbol, and the box under the list holds the whole path (screenshots e2e-7-*.png).
#
# Usage: everyday_e2e.sh PATH_TO_VASTRO OUTPUT_DIR
# Needs: Xvfb (xvfb), xdotool, xclip, xwininfo (x11-utils), import (imagemagick), python3.
set -euo pipefail

readonly window_timeout=20   # seconds to wait for the window to appear
readonly search_timeout=30   # seconds to wait for a search to end
readonly start_timeout=3     # seconds to wait for a search to show that it has begun
readonly read_timeout=5      # seconds to wait for the clipboard to hold the box's text
readonly tree_timeout=60     # seconds to make the big tree
readonly exit_timeout=10     # seconds to wait for the program to end once its window is closed

test_name=everyday_e2e
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi

program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
[ -x "$program" ] || fail "program '$program' is not executable"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")
rm -f -- "$output_dir"/e2e-*.png

# shellcheck source=real_x.sh
source "$(dirname "${BASH_SOURCE[0]}")/real_x.sh"
for tool in Xvfb xdotool xclip xwininfo import timeout python3; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool xclip x11-utils imagemagick python3)"
done
import_tool=$(pick_tool import)
python_tool=$(pick_tool python3)

begin_work vastro-e2e

# --- the small tree ---------------------------------------------------------------------------
# The walk goes down a folder's subfolders from the last to the first and lists the folder's own
# files after theirs. Names sort with letters compared without case ("maps" before "Notes", "a.txt"
# before "Z.txt"), which byte order would turn round; hidden names and other extensions are not found.
top="$work/Work"
mkdir -p "$top/maps" "$top/Notes/Old"
touch "$top/a.txt" "$top/Z.txt" "$top/b.dat" "$top/.hidden.txt" \
    "$top/maps/m.txt" "$top/Notes/n.txt" "$top/Notes/Old/o.txt"
top=$(realpath -e -- "$top")
readonly pattern='*.txt'
small_results=("$top/Notes/Old/o.txt" "$top/Notes/n.txt" "$top/maps/m.txt" "$top/a.txt" "$top/Z.txt")
first_result=${small_results[0]}
last_result=${small_results[-1]}

# --- looking at the window --------------------------------------------------------------------
# tests/smoke/look.py reads pixels of the window and closes it as a window manager does.

# --- X server ---------------------------------------------------------------------------------
start_xvfb

# --- the program ------------------------------------------------------------------------------
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# Starts the program in a folder and waits for its window.
start_program() {
    (
        cd "$1" &&
            exec env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
                XDG_DATA_HOME="$work/data" "$program"
    ) >"$work/vastro.log" 2>&1 &
    program_pid=$!
    note "started $program (pid $program_pid) in $1"

    window=""
    local deadline=$((SECONDS + window_timeout))
    while [ -z "$window" ]; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended without showing a window titled 'Vastro'"
        [ "$SECONDS" -lt "$deadline" ] || fail "no visible window titled 'Vastro' appeared within $window_timeout s"
        window=$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] || sleep 0.1
    done
    note "window $window"
}
start_program "$top"

# --- what the test does and sees --------------------------------------------------------------
# Places in the window's client area, in pixels (15 twips a pixel), from the window's layout.
readonly -a pattern_box=(164 52)     # txtSearchSpec, inside Frame1
readonly -a search_button=(384 52)   # cmdSearch; cmdStop lies on top of it during a search
readonly -a first_row=(244 111)      # the first entry of lstFoundFiles
readonly -a result_box=(232 265)     # Text1, the box under the list
readonly results_area="186,106,269,143"   # lstFoundFiles inside its border
readonly folders_area="11,123,155,120"    # dirList inside its border; hidden during a search
readonly count_area="240,80,100,13"       # lblCount, grown to the right as numbers get longer

look() {
    "$python_tool" -I -S "$(dirname "${BASH_SOURCE[0]}")/look.py" "$window" "$@"
}

screenshot() {
    "$import_tool" -window root "$output_dir/e2e-$1.png" 2>/dev/null || note "could not take screenshot e2e-$1.png"
}

click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.1
}

press() {
    xdotool key --delay 20 "$@"
    sleep 0.1
}

window_is_there() {
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# The text of the box under the list, as Ctrl+A Ctrl+C there copies it. The clipboard first holds
# a marker of our own, so a copy that did not happen is not mistaken for one that did.
read_result_box() {
    local marker="(nothing was copied)" text="" deadline
    printf '%s' "$marker" | xclip -selection clipboard -i >/dev/null 2>&1
    click "${result_box[@]}"
    press ctrl+a ctrl+c
    deadline=$((SECONDS + read_timeout))
    while [ "$SECONDS" -lt "$deadline" ]; do
        text=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || text=$marker
        [ "$text" != "$marker" ] && break
        sleep 0.1
    done
    printf '%s' "$text"
}

# The entry the box under the list shows after a click on the first result and the given keys.
entry_after() {
    click "${first_row[@]}"
    [ $# -eq 0 ] || press "$@"
    read_result_box
}

down_keys() {
    local keys=() i
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    printf '%s\n' "${keys[@]}"
}

# Runs xdotool with the arguments given after "--" while a watcher, which looks from before the
# key or click is sent, waits for any of the conditions before "--" to hold, so that even a
# search too short to be seen by eye is noticed. Returns 0 when one held within start_timeout;
# sets "seen" to what the watcher saw.
watch_while() {
    local conditions=() status=0 watcher deadline
    while [ "$1" != "--" ]; do
        conditions+=("$1")
        shift
    done
    shift
    rm -f "$work/watching"
    look wait "$start_timeout" --any "${conditions[@]}" --ready "$work/watching" >"$work/seen" &
    watcher=$!
    deadline=$((SECONDS + 5))
    while [ ! -e "$work/watching" ] && kill -0 "$watcher" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.02
    done
    xdotool "$@"
    wait "$watcher" || status=$?
    seen=$(cat "$work/seen")
    [ "$status" -ne 3 ] || fail "the window is gone after xdotool $*"
    return "$status"
}

# Starts a search the way a person does: a click into the pattern box, then Enter. A search shows
# by the folder list going away or the result list changing. Should Enter not start one, the fault
# is noted and Search is clicked instead, so that the later steps can still be checked.
search_with_enter() {
    local results_before
    click "${pattern_box[@]}"
    results_before=$(look hash "$results_area")
    local signs=("flat:$folders_area" "differs:$results_area:$results_before")
    if ! watch_while "${signs[@]}" -- key Return; then
        fault "Enter in the pattern box did not start $1: after $start_timeout s the folder list still showed and the result list had not changed ($seen); clicking Search instead"
        watch_while "${signs[@]}" -- mousemove --window "$window" "${search_button[@]}" click 1 ||
            fail "clicking Search did not start $1 either ($seen)"
    fi
}

# Waits until a search has ended: the folder list is back.
wait_until_idle() {
    local status=0
    seen=$(look wait "$search_timeout" "notflat:$folders_area") || status=$?
    [ "$status" -ne 3 ] || fail "the window is gone while the end of a search was awaited"
    [ "$status" -eq 0 ] || fail "the search had not ended after $search_timeout s (the folder list was still away: $seen)"
    sleep 0.3 # the last rows and the count reach the window
}

# --- 1. a pattern and Enter -------------------------------------------------------------------
step="step 1, a pattern and Enter"
click "${pattern_box[@]}"
press ctrl+a
xdotool type --delay 20 "$pattern"
sleep 0.1
search_with_enter "a search"
wait_until_idle
screenshot 1-search
# The list read entry by entry: one more Down than there are entries stays on the last one, so
# an entry too many shows too.
for ((i = 0; i <= ${#small_results[@]}; i++)); do
    expected=${small_results[i]:-$last_result}
    # shellcheck disable=SC2046  # one key per word
    seen=$(entry_after $(down_keys "$i"))
    [ "$seen" = "$expected" ] ||
        fault "after a click on the first result and $i x Down, the box under the list shows '$seen', expected '$expected'"
done
note "$step: done"

# --- 2. End -----------------------------------------------------------------------------------
step="step 2, End in the result list"
seen=$(entry_after End)
[ "$seen" = "$last_result" ] || fault "the box under the list shows '$seen', expected the last result '$last_result'"
screenshot 2-end
note "$step: done"

# --- 3. Home ----------------------------------------------------------------------------------
step="step 3, Home in the result list"
seen=$(entry_after Down Down Home)
[ "$seen" = "$first_result" ] || fault "the box under the list shows '$seen', expected the first result '$first_result'"
screenshot 3-home
note "$step: done"

step="step 3, a sort key in the result list"
# The highlight stays on the file it was on; the first row then holds the first by name.
entry_after ctrl+1 >/dev/null
seen=$(entry_after)
[ "$seen" = "$top/a.txt" ] || fault "after Ctrl+1 the first result is '$seen', expected '$top/a.txt', the first by name"
screenshot 3-sorted-by-name
entry_after ctrl+1 >/dev/null
seen=$(entry_after)
[ "$seen" = "$top/Z.txt" ] || fault "after Ctrl+1 again the first result is '$seen', expected '$top/Z.txt', the last by name"
entry_after ctrl+0 >/dev/null
seen=$(entry_after)
[ "$seen" = "$first_result" ] || fault "after Ctrl+0 the first result is '$seen', expected '$first_result', the first found"
note "$step: done"

step="step 3, Delete in the result list"
seen=$(entry_after Delete)
[ "$seen" = "${small_results[1]}" ] ||
    fault "after Delete on the first result the box under the list shows '$seen', expected the next, '${small_results[1]}'"
[ ! -e "$first_result" ] || fault "after Delete '$first_result' is still where it was"
[ -e "$work/data/Trash/files/${first_result##*/}" ] || fault "after Delete '$first_result' is not in the trash"
screenshot 3-deleted
note "$step: done"

# --- 4. Escape during a long search -----------------------------------------------------------
step="step 4, a search of a big tree"
# Tens of thousands of folders: a folder entered costs the walk far more than a file listed.
start_time=$SECONDS
# shellcheck disable=SC2016  # expanded by the inner shell
timeout "$tree_timeout" bash -c '
    cd "$1" && mkdir Bulk && cd Bulk &&
        mkdir -p d{000..299}/e{000..099} &&
        printf "%s\0" d{000..299}/e{000..099}/f.txt | xargs -0 touch' make-tree "$top" ||
    fail "could not make the big tree within $tree_timeout s"
note "made the big tree in $((SECONDS - start_time)) s"
# A whole search first, for the count it ends with.
search_with_enter "a search of the big tree"
wait_until_idle
whole_count=$(look hash "$count_area")
screenshot 4-whole-search
note "$step: done"

step="step 4, Escape during a search"
search_with_enter "a search to stop"
xdotool key Escape
screenshot 4-escape
wait_until_idle
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after Escape"
window_is_there || fail "Escape closed the window"
screenshot 4-stopped
stopped_count=$(look hash "$count_area")
[ "$stopped_count" != "$whole_count" ] ||
    fault "Escape did not stop the search: the count after it looks the same as after the whole search (see e2e-4-stopped.png)"
note "$step: done"

step="step 4, a new search after Escape"
search_with_enter "a new search after Escape"
wait_until_idle
window_is_there || fail "the window is gone after the new search"
screenshot 4-searched-again
seen=$(entry_after)
[[ "$seen" == "$top"/*.txt ]] || fault "after the new search the first result is '$seen', expected a file below '$top'"
note "$step: done"

# --- 6. closing -------------------------------------------------------------------------------
# Closes the window as a window manager does and checks that the program ends with status 0.
close_program() {
    look close || fail "could not send WM_DELETE_WINDOW to window $window"
    local deadline=$((SECONDS + exit_timeout)) status=0
    while kill -0 "$program_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program was still running $exit_timeout s after its window was closed"
        sleep 0.1
    done
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with exit status $status after its window was closed"
}
step="step 6, closing the window"
close_program
note "$step: done"

# --- 7. long names ----------------------------------------------------------------------------
# Started deep down, the folder list shows the current folder; the status label elides a long path
# in its middle and the rows cut its folders from their start, both keeping the name; a control
# character in a name shows as a symbol; the box under the list holds the whole path. The
# screenshots are for a person to look at.
step="step 7, long names deep down"
deep="$work/Long"
for ((level = 0; level < 30; level++)); do deep+="/folder$level"; done
mkdir -p "$deep"
touch "$deep/report-final.txt" "$deep/new"$'\n'"line.txt"
deep=$(realpath -e -- "$deep")
# One folder up, so that the walk goes down into the deep folder and back, which the label shows.
start_program "${deep%/*}"
sleep 0.5
screenshot 7-deep-folder-list
click "${pattern_box[@]}"
press ctrl+a
xdotool type --delay 20 '*.*'
search_with_enter "a search deep down"
wait_until_idle
xdotool mousemove --window "$window" 300 275
sleep 0.3
screenshot 7-long-rows-and-status
seen=$(entry_after Down)
[ "$seen" = "$deep/report-final.txt" ] ||
    fault "the box under the list shows '$seen', expected the whole path '$deep/report-final.txt'"
close_program
note "$step: done"

finish "$output_dir/e2e-*.png"
