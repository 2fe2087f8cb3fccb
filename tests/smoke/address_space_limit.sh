#!/usr/bin/env bash
# A printed search of a tree of some tens of thousands of files under small address-space limits, as
# `ulimit -v` sets them, a few runs at each: every run either prints exactly the tree's files with
# status 0, or prints some of them and ends with status 1 and lines of its own on standard error
# (running out of memory stops the search, naming how many files it found); from 384 MiB on, every
# run lists the whole tree. No run ends on a signal, as when the C library, with no memory left to
# note a thread's destructors, ended the program.
#
# A chain of 3,000 folders is listed whole under 384 MiB too, however much room its walk may reserve,
# and a folder of 100,000 files read side by side stops saying why under 96 to 160 MiB, if it must.
#
# Usage: address_space_limit.sh PATH_TO_VASTRO PATH_TO_GEN_TREE PATH_TO_DEEP_CHAIN_PY
set -uo pipefail

program=$1
gen_tree=$2
deep_chain=$3
faults=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
if ! "$gen_tree" --files 40000 "$tree" >/dev/null; then
    echo "address_space_limit: FAIL: the tree could not be made" >&2
    exit 1
fi
find "$tree" -type f -print0 | sort -z >"$work/expected"

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# search LIMIT: a printed search of every file of the tree, under an address-space limit of LIMIT
# KiB ("unlimited" for none), with its output in "$work/out" and "$work/err"; returns its status.
search() {
    (ulimit -v "$1" && exec "${no_display[@]}" "$program" --print --hidden --null "$tree" '*') \
        >"$work/out" 2>"$work/err"
}

fail() {
    echo "address_space_limit: FAIL ($1): $2; standard error:" >&2
    head -5 "$work/err" >&2
    faults=$((faults + 1))
}

search unlimited
status=$?
if [ "$status" -ne 0 ] || ! sort -z "$work/out" | cmp -s - "$work/expected"; then
    fail "no limit" "status $status, or not every file of the tree listed"
fi

whole=0
stopped=0
# judge NAME STATUS ROOM: the run just made ended whole, or stopped short saying why in its own words;
# ROOM is "room" where the limit leaves room for the whole tree.
judge() {
    local name=$1 status=$2 room=$3 printed
    printed=$(tr -cd '\0' <"$work/out" | wc -c)
    if grep -q 'Fatal glibc error' "$work/err" || [ "$status" -ge 128 ]; then
        fail "$name" "ended by signal or by the C library, status $status"
    elif [ "$status" -eq 0 ]; then
        if sort -z "$work/out" | cmp -s - "$work/expected"; then
            whole=$((whole + 1))
        else
            fail "$name" "status 0 with $printed files listed, not the tree's"
        fi
    elif [ "$room" = room ]; then
        # The search needs a fraction of this; the allocator's arenas once reserved the rest.
        fail "$name" "status $status with $printed files listed, where there is room for the tree"
    elif [ "$status" -ne 1 ] || [ ! -s "$work/err" ] || grep -vq '^vastro: ' "$work/err"; then
        fail "$name" "status $status without the program's own words for it"
    elif [ -n "$(sort -z "$work/out" | comm -z -23 - "$work/expected" | head -c 1)" ]; then
        fail "$name" "files listed that the tree does not hold"
    elif grep -q '^vastro: Out of memory: the search stopped after ' "$work/err" &&
        ! grep -Fxq "vastro: Out of memory: the search stopped after $printed files." "$work/err"; then
        fail "$name" "$printed files listed, another count told"
    else
        stopped=$((stopped + 1))
    fi
}

for mib in 192 256 384 512; do
    for run in 1 2 3 4 5; do
        search $((mib * 1024))
        status=$?
        judge "$mib MiB, run $run" "$status" "$([ "$mib" -ge 384 ] && echo room)"
    done
done
# Limits this large leave most searches room to finish.
if [ "$whole" -eq 0 ]; then
    fail "every limit" "no search under a limit listed the whole tree"
fi

# A tree of 150,000 files needs some 200 MiB: under 512 MiB it is listed whole, where eight arenas of
# the allocator, 64 MiB of address space each, once left too little and the search stopped short.
big="$work/big"
if ! "$gen_tree" --files 150000 "$big" >/dev/null; then
    fail "150,000 files" "the tree could not be made"
else
    find "$big" -type f -print0 | sort -z >"$work/expected"
    tree=$big
    for run in 1 2 3; do
        search $((512 * 1024))
        status=$?
        if [ "$status" -ne 0 ] || ! sort -z "$work/out" | cmp -s - "$work/expected"; then
            fail "150,000 files, 512 MiB, run $run" "status $status, or not every file of the tree listed"
        fi
    done
fi

# The walk's own stack, reserved whole, once took 256 MiB of the 384 and left the search too little.
chain="$work/chain"
if ! python3 "$deep_chain" --depth 3000 "$chain" >/dev/null; then
    fail "3,000 levels" "the chain could not be made"
else
    find "$chain" -type f -print0 | sort -z >"$work/expected"
    tree=$chain
    for run in 1 2 3 4 5; do
        search $((384 * 1024))
        status=$?
        if [ "$status" -ne 0 ] || ! sort -z "$work/out" | cmp -s - "$work/expected"; then
            fail "3,000 levels, 384 MiB, run $run" "status $status, or not every file of the chain listed"
        fi
    done
fi

# A folder of 100,000 files is read in parts side by side, each part on a thread of its own: a part
# that ran out of memory there ended the program, under limits that leave the search little room.
huge="$work/huge"
if ! "$gen_tree" --files 100000 --shape huge-folder "$huge" >/dev/null; then
    fail "one huge folder" "the folder could not be made"
else
    find "$huge" -type f -print0 | sort -z >"$work/expected"
    tree=$huge
    for mib in 96 112 128 144 160; do
        for run in 1 2 3; do
            search $((mib * 1024))
            status=$?
            judge "one huge folder, $mib MiB, run $run" "$status" ""
        done
    done
fi

echo "address_space_limit: $whole searches listed the whole tree, $stopped stopped short saying why"
[ "$faults" -eq 0 ] && echo "address_space_limit: all cases passed"
exit $((faults > 0))
