#!/usr/bin/env bash
# Checks the habits a review would otherwise have to: one format for the tree, no include that
# climbs out of its folder (which would get round the layers the build keeps), and no clang-tidy
# finding in the program's layers, its tests or its benchmarks. Takes the build folder whose compile
# commands tidy reads.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/format.sh --check

if grep -rnE '#include "([^"]*/)?\.\./' engine forms fslists search window tests bench main.cpp; then
    echo "An include above climbs out of its folder; include a layer's header by its layer's name." >&2
    exit 1
fi

# clang-tidy counts the warnings it suppressed in system headers on every file; only findings are shown.
# Two folders of tests are left out: tests/fuzz is built only in the fuzz configuration, so this
# build has no compile command for it, and tests/layers holds the one source the layer tests expect
# not to compile.
find engine forms fslists search window tests bench \( -path tests/fuzz -o -path tests/layers \) -prune -o \
    -name '*.cpp' -print0 |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>&1 |
    { grep -v '^[0-9]* warnings\? generated\.$' || true; }
