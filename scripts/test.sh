#!/usr/bin/env bash
# Builds everything (program, practice site, tests, benchmarks) and runs every test. With
# clang, the tests are also built with the sanitizers and the fuzz targets are built, in
# build folders of their own; each of those two runs is one test of the main run, so its
# summary covers them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/clang-builds.sh
if clang_compiler > /dev/null; then
    configure_sanitize_build
    cmake --build build-sanitize
    configure_fuzz_build
    cmake --build build-fuzz --target fuzzers
    suites=(-DQUILLMOOR_SANITIZER_SUITE_DIR="$PWD/build-sanitize"
        -DQUILLMOOR_FUZZ_SUITE_DIR="$PWD/build-fuzz")
else
    echo "No clang: the sanitizer and fuzzing runs are left out." >&2
    suites=(-DQUILLMOOR_SANITIZER_SUITE_DIR= -DQUILLMOOR_FUZZ_SUITE_DIR=)
fi
cmake -S . -B build -G Ninja -DQUILLMOOR_BUILD_TESTS=ON "${suites[@]}"
cmake --build build
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cd build
ctest --output-on-failure -j "$jobs"
