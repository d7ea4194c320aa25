#!/usr/bin/env bash
# A longer run of one fuzz target than the test command's:
#   scripts/fuzz.sh TARGET [seconds] [libFuzzer options]
# TARGET is one of fuzz/fuzz_*.cpp, with or without the fuzz_ prefix (location_page,
# inventory_page, html_serializer, ini_file); seconds default to 600. New inputs and any
# reproducer land in build-fuzz/fuzz/TARGET.long/; copy a reproducer into
# fuzz/corpus/TARGET/ to keep it once its fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    echo "usage: scripts/fuzz.sh TARGET [seconds] [libFuzzer options]" >&2
    exit 2
fi
target=fuzz_${1#fuzz_}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
scripts/install-deps.sh
. scripts/clang-builds.sh
configure_fuzz_build > /dev/null
cmake --build build-fuzz --target "$target"
exec bash fuzz/run-fuzzer.sh "build-fuzz/fuzz/$target" "fuzz/corpus/$target" \
    "build-fuzz/fuzz/$target.long" -max_total_time="$seconds" "$@"
