#!/usr/bin/env bash
# Runs one fuzz target over its kept corpus: run-fuzzer.sh TARGET CORPUS WORK [libFuzzer options]
# New inputs go to WORK/new (emptied first), crash and property reproducers to WORK/, so the
# kept corpus only changes by hand.
set -euo pipefail
target=$1 corpus=$2 work=$3
shift 3
rm -rf "$work/new"
mkdir -p "$work/new"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
exec "$target" -artifact_prefix="$work/" -timeout=10 -rss_limit_mb=2048 "$@" "$work/new" "$corpus"
