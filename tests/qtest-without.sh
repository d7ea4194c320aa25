#!/usr/bin/env bash
# Runs a Qt Test program without some of its test functions:
#   qtest-without.sh PROGRAM FUNCTION...
# The sanitizer build uses it to leave out the cases of known faults that are being mended
# elsewhere. A name that is no test function of the program is an error, so the list cannot
# outlive the cases it names unnoticed.
set -euo pipefail
program=$1
shift
mapfile -t functions < <("$program" -functions 2>/dev/null | sed -n 's/()$//p')
for skipped in "$@"; do
    found=0
    for function in "${functions[@]}"; do
        [ "$function" = "$skipped" ] && found=1
    done
    if [ "$found" -eq 0 ]; then
        echo "No test function $skipped in $program" >&2
        exit 1
    fi
    echo "Left out as a known fault: $skipped"
done
kept=()
for function in "${functions[@]}"; do
    keep=1
    for skipped in "$@"; do
        [ "$function" = "$skipped" ] && keep=0
    done
    [ "$keep" -eq 1 ] && kept+=("$function")
done
[ ${#kept[@]} -eq 0 ] && exit 0
exec "$program" "${kept[@]}"
