#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, naming each line
# that clang-format would change. The test command runs it as the FormatCheck test.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-$(command -v clang-format || command -v clang-format-14 || true)}
if [ -z "$format" ]; then
    echo "clang-format not found (package clang-format; scripts/install-deps.sh installs it)" >&2
    exit 1
fi
find src tests bench fuzz tools \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
    xargs -0 "$format" --style=file --dry-run --Werror
