#!/usr/bin/env bash
# Builds the program and makes the Debian package from it: build/quillmoor-logger_*.deb.
# Its dependencies are computed from the shared libraries the program links.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target QuillmoorLogger
cd build
cpack --config CPackConfig.cmake
