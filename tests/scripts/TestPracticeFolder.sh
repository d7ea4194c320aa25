#!/usr/bin/env bash
# The practice folder keeps what the player made there: the shipped host data file only goes
# in when the folder has none, and nothing is copied while a program runs on the folder.
# Argument: the script under test.
set -uo pipefail
script=$1

work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
check() { # description, command...
    local description=$1
    shift
    if "$@"; then
        echo "PASS   : $description"
    else
        echo "FAIL!  : $description"
        failures=$((failures + 1))
    fi
}
holds() { # file, expected content
    [ "$(cat "$1" 2>/dev/null)" = "$2" ]
}

mkdir "$work/shipped"
echo "new program" >"$work/program"
echo "[Crypt]" >"$work/shipped/QuillmoorLogger_Zones.ini"
echo "[Crypt] Rat=1" >"$work/shipped/QuillmoorLogger_Data.ini"
practice="$work/practice"

# A fresh folder gets everything.
"$script" "$practice" "$work/program" "$work/shipped"
check "fresh folder: ends well" [ $? -eq 0 ]
check "fresh folder: program" holds "$practice/QuillmoorLogger" "new program"
check "fresh folder: zones" holds "$practice/QuillmoorLogger_Zones.ini" "[Crypt]"
check "fresh folder: host data" holds "$practice/QuillmoorLogger_Data.ini" "[Crypt] Rat=1"

# After a merge the host file holds the practice kills: a next start keeps them.
echo "[Crypt] Rat=26" >"$practice/QuillmoorLogger_Data.ini"
echo "newer program" >"$work/program"
echo "[Crypt] Bat=1" >"$work/shipped/QuillmoorLogger_Data.ini"
"$script" "$practice" "$work/program" "$work/shipped"
check "merged folder: ends well" [ $? -eq 0 ]
check "merged folder: host data kept" holds "$practice/QuillmoorLogger_Data.ini" "[Crypt] Rat=26"
check "merged folder: program refreshed" holds "$practice/QuillmoorLogger" "newer program"

# A program runs there, holding its lock: nothing is copied, not even a missing file.
rm "$practice/QuillmoorLogger_Data.ini"
sleep 600 &
holder=$!
printf '%s\nQuillmoorLogger\n%s\n' "$holder" "$(hostname)" >"$practice/QuillmoorLogger.lock"
echo "newest program" >"$work/program"
"$script" "$practice" "$work/program" "$work/shipped" 2>"$work/told"
check "while running: tells it with exit code 3" [ $? -eq 3 ]
check "while running: says so" grep -q "A program runs on $practice" "$work/told"
check "while running: program untouched" holds "$practice/QuillmoorLogger" "newer program"
check "while running: no host data copied" [ ! -e "$practice/QuillmoorLogger_Data.ini" ]
check "while running: nothing else made" \
    [ "$(ls -A "$practice" | sort | tr '\n' ' ')" = \
    "QuillmoorLogger QuillmoorLogger.lock QuillmoorLogger_Zones.ini " ]

# The lock of a program that has ended holds nothing.
kill "$holder"
wait "$holder" 2>/dev/null
holder=
"$script" "$practice" "$work/program" "$work/shipped"
check "after it ended: ends well" [ $? -eq 0 ]
check "after it ended: program refreshed" holds "$practice/QuillmoorLogger" "newest program"
check "after it ended: missing host data copied" \
    holds "$practice/QuillmoorLogger_Data.ini" "[Crypt] Bat=1"

echo "Totals: $failures failed"
[ "$failures" -eq 0 ]
