#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Vastro and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target vastro
exec ./build/vastro "$@"
