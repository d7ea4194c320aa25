#!/usr/bin/env bash
# Builds everything (program, practice site, tests, benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQUILLMOOR_BUILD_TESTS=ON
cmake --build build
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cd build
ctest --output-on-failure -j "$jobs"
