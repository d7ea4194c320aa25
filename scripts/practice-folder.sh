#!/usr/bin/env bash
# Prepares the practice folder: puts the newly built program and the shipped zones file in it,
# and the shipped host data file only when the folder has none yet, since a merge there moves
# the practice kills into it. While a program runs on the folder nothing is copied: its files
# are its own until it ends. Exits with 3 in that case.
#
# practice-folder.sh <practice folder> <program> <folder of the shipped data files>
set -euo pipefail
practice=$1
program=$2
shipped=$3

# The running program's lock names its process on its first line.
lock="$practice/QuillmoorLogger.lock"
if [ -f "$lock" ]; then
    pid=$(head -n 1 "$lock" 2>/dev/null || true)
    if [[ "$pid" =~ ^[0-9]+$ ]] && [ -d "/proc/$pid" ]; then
        echo "A program runs on $practice (process $pid): nothing is copied." >&2
        exit 3
    fi
fi

# Into place whole: a copy cut short never stands in for the file.
copy() {
    cp "$1" "$2.practice-copy"
    mv -f "$2.practice-copy" "$2"
}

mkdir -p "$practice"
copy "$program" "$practice/QuillmoorLogger"
copy "$shipped/QuillmoorLogger_Zones.ini" "$practice/QuillmoorLogger_Zones.ini"
if [ ! -e "$practice/QuillmoorLogger_Data.ini" ]; then
    copy "$shipped/QuillmoorLogger_Data.ini" "$practice/QuillmoorLogger_Data.ini"
fi
