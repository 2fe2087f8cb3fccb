#!/usr/bin/env bash
# Formats every C++ source of the tree with the project's .clang-format; with --check, changes
# nothing and fails when a file is not formatted so.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
if [ "${1:-}" = "--check" ]; then
    mode=(--dry-run -Werror)
fi
find engine forms fslists search window resources tests bench main.cpp \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format "${mode[@]}"
