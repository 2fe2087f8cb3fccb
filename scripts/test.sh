#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Vastro with its tests and runs every test: once in a
# normal build (warnings are errors), once under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the engine's tests once more under ThreadSanitizer; last the matcher is fuzzed for a minute.
# Between the two it checks the tree's format, runs clang-tidy over the program's layers, its tests
# and its benchmarks, and makes the Debian package of the normal build and checks it.
# With --quick, it sets up and makes the normal build alone, and runs only the tests labelled unit
# there: no X server, no FUSE view, no checks, no package, no sanitizer build and no fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
--quick) quick=true ;;
"") ;;
*)
    echo "usage: bash scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASTRO_WERROR=ON
cmake --build build -j "$jobs"
if [ "$quick" = true ]; then
    exec ctest --test-dir build --output-on-failure -j "$jobs" -L '^unit$'
fi
ctest --test-dir build --output-on-failure -j "$jobs"
bash scripts/check_habits.sh build
bash scripts/check_package.sh build

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVASTRO_WERROR=ON -DVASTRO_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/sanitizer/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The read-ahead's threads under ThreadSanitizer: the engine's tests, which drive them.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASTRO_WERROR=ON -DVASTRO_TSAN=ON
cmake --build build-tsan --target engine_tests -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 LANG=C.UTF-8 build-tsan/tests/engine_tests

# The wildcard matcher against a simple one of the tests' own, fuzzed for a minute (clang, libFuzzer).
bash scripts/fuzz.sh 60
