#!/usr/bin/env bash
# Checks what search_bench lists on a tree against two independent sources: the same entries in
# the same order as bench/walk_order.py, and as a set the same files as find with the equivalent
# filter (hidden names left out, folders and links to folders not listed).
#
# usage: check_walk_order.sh SEARCH_BENCH TREE [PATTERN]   (PATTERN: "*.*" or one simple glob)
set -euo pipefail

bench=$1
tree=$(realpath "$2")
pattern=${3:-*.*}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --folder "$tree" --pattern "$pattern" --null >"$work/vastro" 2>"$work/stats"
python3 "$here/walk_order.py" "$tree" "$pattern" >"$work/expected"
if [ "$pattern" = "*.*" ]; then
    name_filter=()
else
    name_filter=(-iname "$pattern")
fi
find "$tree" -mindepth 1 -name '.*' -prune -o \( -type f -o \( -type l ! -xtype d \) \) "${name_filter[@]}" -print0 |
    sort -z >"$work/find"

tail -n 1 "$work/stats"
cmp "$work/vastro" "$work/expected" && echo "order: same entries in the same order as the walk order"
sort -z "$work/vastro" | cmp - "$work/find" && echo "set: same files as find"
echo "entries: $(tr -cd '\0' <"$work/vastro" | wc -c)"
