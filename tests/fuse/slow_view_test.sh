#!/usr/bin/env bash
# The shell helper for slow_view views, as a benchmark script uses it: a view lists what its source
# lists, a dead folder's listing never answers while its sibling's does, a whole mount goes dead on
# request, and each time the unmount ends within a few seconds while a lister is stuck, leaving no
# mount and no slow_view behind and the stuck lister ended. Also slow_view's answer to a bad option.
# Status 77 (a skip) where no view can be mounted.
#
# Usage: slow_view_test.sh PATH_TO_SLOW_VIEW (empty where it was not built)
set -uo pipefail

if [ -z "${1:-}" ]; then
    echo "slow_view_test: skipped: slow_view was not built (pkg-config found no fuse3)"
    exit 77
fi
export SLOW_VIEW_PROGRAM=$1
source "$(dirname "$0")/slow_view.sh"
if ! why=$(slow_view_available 2>&1); then
    echo "slow_view_test: skipped: $why"
    exit 77
fi

faults=0
fail() {
    echo "slow_view_test: FAIL: $*" >&2
    faults=$((faults + 1))
}

work=$(mktemp -d)
view=$work/view
mkdir -p "$work/source/alive" "$work/source/dead/below" "$view"
touch "$work/source/alive/a.txt" "$work/source/dead/b.txt" "$work/source/top name.txt"
cleanup() {
    if slow_view_unmount "$view"; then
        rm -rf "$work"
    else
        echo "slow_view_test: $view is still mounted" >&2
    fi
}
trap cleanup EXIT

milliseconds() {
    echo $(($(date +%s%N) / 1000000))
}

# end_view: unmounts the view while LISTER is stuck on it; all must end within a few seconds.
end_view() {
    local lister=$1 server=${slow_view_pids[$view]:-} start took tick
    start=$(milliseconds)
    slow_view_unmount "$view" || fail "slow_view_unmount says the view is still mounted"
    took=$(($(milliseconds) - start))
    [ "$took" -lt 5000 ] || fail "the unmount took $took ms"
    grep -q " $view fuse" /proc/mounts && fail "the view is still in the mount table"
    [ -n "$server" ] && kill -0 "$server" 2>/dev/null && fail "slow_view $server is still running"
    for ((tick = 0; tick < 200; tick++)); do
        kill -0 "$lister" 2>/dev/null || break
        sleep 0.01
    done
    if kill -0 "$lister" 2>/dev/null; then
        fail "the lister stuck on the view did not end"
        kill -KILL "$lister"
    fi
    wait "$lister" 2>/dev/null
}

# A dead folder among live ones.
if slow_view_mount "$work/source" "$view" --delay-ms 1 --dead dead; then
    [ "$(ls "$view" | tr '\n' '/')" = "alive/dead/top name.txt/" ] || fail "the view lists: $(ls "$view")"
    [ "$(ls "$view/alive")" = a.txt ] || fail "alive lists: $(ls "$view/alive")"
    [ -d "$view/dead" ] || fail "the dead folder's own attributes do not answer"
    ls "$view/dead" >/dev/null 2>&1 &
    lister=$!
    sleep 1
    kill -0 "$lister" 2>/dev/null || fail "the dead folder's listing answered"
    end_view "$lister"
else
    fail "slow_view_mount did not mount the view"
fi

# A whole mount that goes dead once it is mounted.
if slow_view_mount "$work/source" "$view"; then
    [ -f "$view/alive/a.txt" ] || fail "a live view does not answer"
    slow_view_go_dead "$view"
    stat "$view/alive" >/dev/null 2>&1 &
    lister=$!
    sleep 1
    kill -0 "$lister" 2>/dev/null || fail "the view answered after it went dead"
    end_view "$lister"
else
    fail "slow_view_mount did not mount the view again"
fi

output=$("$SLOW_VIEW_PROGRAM" "$work/source" "$view" --delay-ops some 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a bad --delay-ops ended with status $status"
grep -q "delay-ops is all or listings" <<<"$output" || fail "a bad --delay-ops says: $output"

[ "$faults" -eq 0 ] && echo "slow_view_test: all cases passed"
exit $((faults > 0))
