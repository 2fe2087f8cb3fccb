# Mounts and unmounts slow_view views (tests/fuse/slow_view.cpp) for shell tests and benchmark
# scripts; source it from bash.
#
#   slow_view_available
#       status 0 when a view can be mounted here; else status 1 and why on stderr
#   slow_view_mount SOURCE MOUNTPOINT [slow_view options...]
#       starts slow_view serving the folder SOURCE on the empty folder MOUNTPOINT, and returns once
#       the view is mounted (status 1 and why on stderr when it is not within 10 s)
#   slow_view_go_dead MOUNTPOINT
#       from now on no request on the view answers, as when its server goes away
#   slow_view_unmount MOUNTPOINT
#       unmounts the view and ends its slow_view within a few seconds, also while requests are
#       stuck on dead folders (it then aborts the FUSE connection, which makes them fail); status 1
#       when the view is still mounted after all
#
# The program is $SLOW_VIEW_PROGRAM, else build/tests/fuse/slow_view in this repository. A view
# mounted here is unmounted from the same shell (or a subshell of it), which knows its slow_view.
# Nothing here waits on a view itself: the mount table tells whether it is mounted, and every
# command that could hang on it runs in the background for a bounded time.

declare -gA slow_view_pids=()
declare -gA slow_view_connections=()
slow_view_default_program="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/tests/fuse/slow_view"

# The kernel's device number of the FUSE mount at MOUNTPOINT (which names its connection in the
# FUSE control file system), from the mount table; status 1 when nothing FUSE is mounted there.
slow_view_device() {
    local escaped=${1//\\/\\134}
    escaped=${escaped// /\\040}
    escaped=${escaped//$'\t'/\\011}
    escaped=${escaped//$'\n'/\\012}
    awk -v where="$escaped" '
        $5 == where {
            for (i = 6; i < NF && $i != "-"; i++);
            if ($(i + 1) ~ /^fuse/) { split($3, numbers, ":"); device = numbers[1] * 1048576 + numbers[2] }
        }
        END { if (device == "") exit 1; print device }' /proc/self/mountinfo
}

# The absolute form of a path, worked out from its text alone (a dead view is never asked).
slow_view_absolute() {
    realpath -s -m -- "$1"
}

# Runs COMMAND... for at most SECONDS; one still running then is killed and its pid added to
# slow_view_stuck, to be reaped once an abort has freed it. Gives COMMAND's status, or 124.
slow_view_stuck=()
slow_view_bounded() {
    local seconds=$1
    shift
    "$@" </dev/null &
    local helper=$! tick
    for ((tick = 0; tick < seconds * 100; tick++)); do
        if ! kill -0 "$helper" 2>/dev/null; then
            wait "$helper"
            return
        fi
        sleep 0.01
    done
    kill -KILL "$helper" 2>/dev/null
    slow_view_stuck+=("$helper")
    return 124
}

# Unmounts MOUNTPOINT once, lazily with -z; fusermount3 where there is one, else umount (which is
# told not to look at the paths it is given).
slow_view_unmount_once() {
    local mountpoint=$1 lazy=${2:-}
    if command -v fusermount3 >/dev/null; then
        slow_view_bounded 1 fusermount3 -u -q ${lazy:+-z} -- "$mountpoint" 2>/dev/null
    else
        slow_view_bounded 1 umount -c ${lazy:+-l} -- "$mountpoint" 2>/dev/null
    fi
}

# Aborts the FUSE connection numbered CONNECTION: its requests fail at once and its slow_view
# ends. Mounts the control file system where it is missing (as root); where that cannot be done,
# ending slow_view aborts the connection all the same.
slow_view_abort() {
    local connections=/sys/fs/fuse/connections
    if [ ! -e "$connections/$1/abort" ]; then
        mount -t fusectl fusectl "$connections" 2>/dev/null
    fi
    if [ -w "$connections/$1/abort" ]; then
        echo 1 >"$connections/$1/abort" 2>/dev/null
    fi
    return 0
}

slow_view_program() {
    echo "${SLOW_VIEW_PROGRAM:-$slow_view_default_program}"
}

slow_view_mount() {
    if [ $# -lt 2 ]; then
        echo "usage: slow_view_mount SOURCE MOUNTPOINT [slow_view options...]" >&2
        return 2
    fi
    local source=$1 mountpoint program device tick
    mountpoint=$(slow_view_absolute "$2")
    shift 2
    program=$(slow_view_program)
    if [ ! -x "$program" ]; then
        echo "slow_view_mount: no slow_view at $program" >&2
        return 1
    fi
    # Its standard output goes to standard error, so that a caller reading ours is not kept waiting.
    "$program" "$source" "$mountpoint" -f "$@" </dev/null >&2 &
    local pid=$!
    for ((tick = 0; tick < 1000; tick++)); do
        if device=$(slow_view_device "$mountpoint"); then
            slow_view_pids[$mountpoint]=$pid
            slow_view_connections[$mountpoint]=$device
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "slow_view_mount: slow_view ended with status $? before $mountpoint was mounted" >&2
            return 1
        fi
        sleep 0.01
    done
    kill -TERM "$pid" 2>/dev/null
    echo "slow_view_mount: $mountpoint was not mounted within 10 s" >&2
    slow_view_pids[$mountpoint]=$pid
    slow_view_unmount "$mountpoint"
    return 1
}

slow_view_go_dead() {
    local mountpoint pid
    mountpoint=$(slow_view_absolute "$1")
    pid=${slow_view_pids[$mountpoint]:-}
    if [ -z "$pid" ] || ! kill -USR1 "$pid" 2>/dev/null; then
        echo "slow_view_go_dead: no slow_view serves $mountpoint" >&2
        return 1
    fi
    # Until the signal has left slow_view's pending set (SIGUSR1 is bit 10), and its handler ran.
    local tick field mask pending
    for ((tick = 0; tick < 200; tick++)); do
        pending=0
        while read -r field mask; do
            if [ "$field" = SigPnd: ] || [ "$field" = ShdPnd: ]; then
                ((16#$mask & 512)) && pending=1
            fi
        done <"/proc/$pid/status"
        [ "$pending" = 1 ] || break
        sleep 0.01
    done
    sleep 0.02
}

slow_view_unmount() {
    local mountpoint pid device tick signal
    mountpoint=$(slow_view_absolute "$1")
    pid=${slow_view_pids[$mountpoint]:-}
    device=${slow_view_connections[$mountpoint]:-}
    if [ -z "$device" ]; then
        device=$(slow_view_device "$mountpoint")
    fi
    if slow_view_device "$mountpoint" >/dev/null; then
        slow_view_unmount_once "$mountpoint"
    fi
    # Requests stuck on the view keep it busy; aborting its connection ends them.
    if slow_view_device "$mountpoint" >/dev/null; then
        if [ -n "$device" ]; then
            slow_view_abort "$device"
        fi
        slow_view_unmount_once "$mountpoint" lazy
    fi
    if [ -n "$pid" ]; then
        for signal in NONE TERM KILL; do
            [ "$signal" = NONE ] || kill -"$signal" "$pid" 2>/dev/null
            for ((tick = 0; tick < 100; tick++)); do
                kill -0 "$pid" 2>/dev/null || break 2
                sleep 0.01
            done
        done
        wait "$pid" 2>/dev/null
    fi
    # A slow_view that was killed leaves its mount behind, no longer connected.
    if slow_view_device "$mountpoint" >/dev/null; then
        slow_view_unmount_once "$mountpoint" lazy
    fi
    local stuck
    for stuck in "${slow_view_stuck[@]}"; do
        for ((tick = 0; tick < 100; tick++)); do
            kill -0 "$stuck" 2>/dev/null || break
            sleep 0.01
        done
        kill -0 "$stuck" 2>/dev/null || wait "$stuck" 2>/dev/null
    done
    slow_view_stuck=()
    unset "slow_view_pids[$mountpoint]" "slow_view_connections[$mountpoint]"
    ! slow_view_device "$mountpoint" >/dev/null
}

slow_view_available() {
    local program probe
    program=$(slow_view_program)
    if [ ! -x "$program" ]; then
        echo "no slow_view at $program (build it; it needs fuse3's development files)" >&2
        return 1
    fi
    if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
        echo "no /dev/fuse to read and write" >&2
        return 1
    fi
    probe=$(mktemp -d) || return 1
    mkdir "$probe/source" "$probe/view"
    if ! slow_view_mount "$probe/source" "$probe/view" 2>/dev/null; then
        echo "cannot mount a FUSE view here" >&2
        rmdir "$probe/source" "$probe/view" "$probe"
        return 1
    fi
    slow_view_unmount "$probe/view"
    rmdir "$probe/source" "$probe/view" "$probe"
}
