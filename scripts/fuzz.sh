#!/usr/bin/env bash
# Fuzzes the wildcard matcher against the simple matcher of the tests for SECONDS (60 unless
# given), in a clang build in build-fuzz/ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; installs clang and libFuzzer first when missing (with sudo when not
# root). Fails on a difference or a crash and prints the input that shows it.
#
#   bash scripts/fuzz.sh          one minute, as the test run does
#   bash scripts/fuzz.sh 3600     an hour
#
# The inputs found to reach new code are kept in build-fuzz/corpus/ from run to run. An input that
# failed is fixed by changing the matcher; then copy it into tests/fuzz/corpus/ under a name that
# says what it holds, so that every later run tries it first (tests/fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi

# libclang-rt-dev holds libFuzzer and the sanitizer runtimes for Debian's default clang.
bash scripts/setup.sh clang libclang-rt-dev cmake ninja-build qt6-base-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASTRO_WERROR=ON \
    -DVASTRO_FUZZ=ON
cmake --build build-fuzz --target matcher_fuzz

corpus=build-fuzz/corpus
artifacts=build-fuzz/artifacts
mkdir -p "$corpus"
cp tests/fuzz/corpus/* "$corpus/"
rm -rf "$artifacts"
mkdir -p "$artifacts"

# One process, so that it fits a machine of two cores; inputs are short, as names are, and each
# must finish within seconds, so that a matcher gone slow shows as a failure too.
status=0
build-fuzz/tests/fuzz/matcher_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=256 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" || status=$?

found=$(find "$artifacts" -type f | head -n 1)
if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    echo "The matcher fuzzer failed (exit status $status)." >&2
    if [ -n "$found" ]; then
        echo "Input that shows it: $found" >&2
        echo "Run it again with: build-fuzz/tests/fuzz/matcher_fuzz $found" >&2
    fi
    exit 1
fi
