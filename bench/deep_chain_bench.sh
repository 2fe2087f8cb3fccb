#!/usr/bin/env bash
# Times a search of a chain of nested folders beside bfs (and find with --find), printed and through
# the window, with each whole process's time and peak memory.
#
# deep_chain_bench.sh [--depth N] [--runs R] [--cores LIST] [--find] BUILD_DIR [CHAIN_DIR]
#
# CHAIN_DIR (default /tmp/chainN) is made with deep_chain.py when it is missing. --cores pins every
# tool to the processors in LIST with taskset (for example 0,1). Prints one line a run:
# tool=T depth=N seconds=S peak_mb=M results=F. Not a test: a chain 100,000 deep takes minutes
# to make and, for GNU find, to walk.
set -euo pipefail

depth=100000
runs=1
cores=""
with_find=0
while [ $# -gt 0 ]; do
    case "$1" in
        --depth) depth="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --cores) cores="$2"; shift 2 ;;
        --find) with_find=1; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if [ $# -lt 1 ]; then
    echo "usage: deep_chain_bench.sh [--depth N] [--runs R] [--cores LIST] [--find] BUILD_DIR [CHAIN_DIR]" >&2
    exit 2
fi
build="$1"
chain="${2:-/tmp/chain$depth}"
here="$(cd "$(dirname "$0")" && pwd)"

command -v bfs >/dev/null || { echo "bfs is missing (apt-get install bfs)" >&2; exit 1; }
for program in "$build/vastro" "$build/bench/search_bench"; do
    [ -x "$program" ] || { echo "$program is missing: build it in $build first" >&2; exit 1; }
done
if [ ! -d "$chain" ]; then
    python3 "$here/deep_chain.py" --depth "$depth" "$chain" >&2
fi

pin=()
if [ -n "$cores" ]; then
    pin=(taskset -c "$cores")
fi

# Runs one tool; its results go to a file so that they can be counted, its figures to stdout.
measure() {
    local tool="$1"
    shift
    local out figures
    out="$(mktemp)"
    figures="$(mktemp)"
    /usr/bin/time -f '%e %M' -o "$figures" "${pin[@]}" "$@" >"$out" 2>/dev/null || true
    # time puts a line of its own before its figures when the command fails.
    read -r seconds peak_kb < <(tail -n 1 "$figures")
    echo "tool=$tool depth=$depth seconds=$seconds peak_mb=$((peak_kb / 1024)) results=$(grep -c '' "$out")"
    rm -f "$out" "$figures"
}

for _ in $(seq "$runs"); do
    measure bfs bfs "$chain" -type f
    measure print "$build/vastro" --print "$chain" '*'
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" measure window "$build/bench/search_bench" --folder "$chain" --pattern '*'
    if [ "$with_find" = 1 ]; then
        measure find find "$chain" -type f
    fi
done
