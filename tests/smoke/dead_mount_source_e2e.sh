#!/usr/bin/env bash
# End-to-end test of a mount whose source names a path into a share that does not answer: a tmpfs
# mounted with the source /dev/../VIEW/dead/x, where VIEW is a FUSE view (tests/fuse/slow_view) in
# which listing "dead" never answers. Anyone who can mount a FUSE file system can set such a source,
# and every program that reads the mount table sees it.
#
#   1. a printed search of a folder on that tmpfs prints its files within print_timeout, well within
#      the wait for a file system, with exit status 0;
#   2. the window, started in that folder, shows within window_timeout, and closing it while its
#      look-up of the source is still stuck ends the program within close_timeout with status 0.
#   (A screenshot of the whole screen once the window shows, OUTPUT_DIR/dead-mount-source.png.)
#
# The tmpfs is mounted in a mount namespace of the test's own, so that no other program on the
# machine sees it. Needs root (for the namespace and the mount) and unshare (util-linux).
#
# Usage: dead_mount_source_e2e.sh PATH_TO_VASTRO OUTPUT_DIR
# Exit status 77 (a skip) where no FUSE view or no mount namespace can be had.
set -euo pipefail

readonly print_timeout=5  # seconds for the printed search: well within the wait for a file system (8 s)
readonly window_timeout=5 # seconds for the window to appear, as well within that wait
readonly close_timeout=2  # seconds for the program to end once its window is closed

test_name=dead_mount_source_e2e
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=checks.sh
source "$here/checks.sh"

if [ $# -ne 2 ] && [ $# -ne 4 ]; then
    echo "usage: $0 PATH_TO_VASTRO OUTPUT_DIR" >&2
    exit 2
fi
program=$(realpath -e -- "$1" 2>/dev/null) || fail "program '$1' does not exist"
mkdir -p -- "$2" || fail "cannot create output folder '$2'"
output_dir=$(realpath -e -- "$2")

# The part run inside the private mount namespace, with the view and Xvfb already up: $3 is the
# test's folder, $4 the display.
if [ $# -eq 4 ]; then
    work=$3
    export DISPLAY=$4
    program_pid=""
    trap 'kill_now "$program_pid"' EXIT
    # shellcheck source=real_x.sh
    source "$here/real_x.sh"
    python_tool=$(pick_tool python3)
    import_tool=$(pick_tool import)

    step="the mount"
    source_path="/dev/..$work/view/dead/x"
    mount -t tmpfs "$source_path" "$work/mnt" || fail "could not mount a tmpfs from $source_path"
    grep -qF "$source_path $work/mnt " /proc/self/mounts || fail "the mount table does not show the source"
    touch "$work/mnt/a.txt" "$work/mnt/b.txt"

    step="1: a printed search"
    status=0
    printed=$(cd "$work" && timeout "$print_timeout" "$program" --print "$work/mnt" '*.txt' 2>"$work/vastro.log") ||
        status=$?
    [ "$status" -ne 124 ] || fail "the printed search had not ended after $print_timeout s"
    [ "$status" -eq 0 ] || fail "the printed search ended with exit status $status"
    [ "$printed" = "$work/mnt/a.txt"$'\n'"$work/mnt/b.txt" ] || fail "the printed search printed: $printed"
    note "the printed search ended at once with its two files"

    step="2: the window"
    (
        cd "$work" &&
            exec env -u LC_ALL QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" "$program" "$work/mnt"
    ) >"$work/vastro.log" 2>&1 &
    program_pid=$!
    window=""
    started=$SECONDS
    while [ -z "$window" ]; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended without showing its window"
        [ $((SECONDS - started)) -lt "$window_timeout" ] || fail "no window appeared within $window_timeout s"
        window=$(xdotool search --onlyvisible --name '^Vastro$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] || sleep 0.1
    done
    note "window $window shown"
    sleep 1
    "$import_tool" -window root "$output_dir/dead-mount-source.png" 2>/dev/null || note "could not take the screenshot"
    "$python_tool" -I -S "$here/look.py" "$window" close || fail "could not close window $window"
    for ((tick = 0; tick < close_timeout * 10; tick++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program was still running $close_timeout s after its window was closed"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the program ended with exit status $status"
    note "ended within $((tick / 10)).$((tick % 10)) s of the close, status 0"
    exit 0
fi

rm -f -- "$output_dir/dead-mount-source.png"
# shellcheck source=../fuse/slow_view.sh
source "$here/../fuse/slow_view.sh"
if ! slow_view_available; then
    echo "$test_name: SKIPPED: no FUSE view can be mounted here"
    exit 77
fi
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null ||
    ! unshare --mount --propagation private true 2>/dev/null; then
    echo "$test_name: SKIPPED: no mount namespace of its own can be had here (it needs root and unshare)"
    exit 77
fi
# shellcheck source=real_x.sh
source "$here/real_x.sh"
for tool in Xvfb xdotool import python3; do
    [ -n "$(pick_tool "$tool")" ] || fail "'$tool' is not installed (Debian: xvfb xdotool imagemagick python3)"
done

begin_work vastro-dead-mount-source
view=""
# The view goes before the rest, so that nothing is left stuck on it.
end_all() {
    [ -z "$view" ] || slow_view_unmount "$view" || true
    end_work
}
trap end_all EXIT

mkdir -p "$work/tree/dead" "$work/view" "$work/mnt" "$work/runtime"
chmod 700 "$work/runtime"
step="the view"
slow_view_mount "$work/tree" "$work/view" --dead dead || fail "could not mount the view"
view="$work/view"
start_xvfb
unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" "$program" "$output_dir" "$work" "$DISPLAY"
note "PASS (screenshot: $output_dir/dead-mount-source.png)"
