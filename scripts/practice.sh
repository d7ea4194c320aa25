#!/usr/bin/env bash
# Practice mode: builds the program and the practice site, starts the site on a free
# loopback port, and runs a copy of the program from practice/ pointed at that site.
# The site stops when the program exits. Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target QuillmoorLogger QuillmoorPracticeSite

# The practice folder keeps its settings and kill data between runs; the program and the
# zones are refreshed every time. A program already running there keeps its files and its
# site: this start only brings its window to the front.
practice="$root/practice"
set +e
scripts/practice-folder.sh "$practice" build/src/QuillmoorLogger data
prepared=$?
set -e
if [ "$prepared" -eq 3 ]; then
    cd "$practice"
    exec ./QuillmoorLogger "$@"
fi
[ "$prepared" -eq 0 ] || exit "$prepared"

site_pid=
stop_site() {
    if [ -n "$site_pid" ]; then
        kill "$site_pid" 2>/dev/null || true
        wait "$site_pid" 2>/dev/null || true
        site_pid=
    fi
}
trap stop_site EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

exec 3< <(exec build/tools/practice-site/QuillmoorPracticeSite \
    --zones "$practice/QuillmoorLogger_Zones.ini")
site_pid=$!

site_url=
forums_url=
for _ in 1 2; do
    if ! IFS= read -r -t 60 -u 3 line; then
        echo "The practice site did not start." >&2
        exit 1
    fi
    case "$line" in
    SiteBaseURL=*) site_url=${line#SiteBaseURL=} ;;
    ForumsBaseURL=*) forums_url=${line#ForumsBaseURL=} ;;
    esac
done
exec 3<&-
if [ -z "$site_url" ] || [ -z "$forums_url" ]; then
    echo "The practice site did not tell where it listens." >&2
    exit 1
fi
echo "Practice site: $site_url (forums: $forums_url)"

# Point the settings at the site: only the two URL lines of [Globals] are rewritten (a
# missing one is added right below the section header); every other line stays as it is.
ini="$practice/QuillmoorLogger.ini"
touch "$ini"
awk -v site="$site_url" -v forums="$forums_url" '
    { lines[NR] = $0 }
    END {
        for (i = 1; i <= NR; i++) {
            text = lines[i]
            eol[i] = sub(/\r$/, "", text) ? "\r" : ""
            if (text ~ /^[ \t]*\[.*\][ \t]*$/) {
                name = text
                gsub(/^[ \t]*\[[ \t]*|[ \t]*\][ \t]*$/, "", name)
                inside = (tolower(name) == "globals" && !header)
                if (inside) header = i
            } else if (inside && index(text, "=") > 0) {
                key = tolower(substr(text, 1, index(text, "=") - 1))
                gsub(/^[ \t]+|[ \t]+$/, "", key)
                if (key == "sitebaseurl" && !siteLine) siteLine = i
                if (key == "forumsbaseurl" && !forumsLine) forumsLine = i
            }
        }
        if (!header) {
            for (i = 1; i <= NR; i++) print lines[i]
            print "[Globals]"
            print "SiteBaseURL=" site
            print "ForumsBaseURL=" forums
            exit
        }
        for (i = 1; i <= NR; i++) {
            if (i == siteLine) print "SiteBaseURL=" site eol[i]
            else if (i == forumsLine) print "ForumsBaseURL=" forums eol[i]
            else print lines[i]
            if (i == header) {
                if (!siteLine) print "SiteBaseURL=" site eol[i]
                if (!forumsLine) print "ForumsBaseURL=" forums eol[i]
            }
        }
    }
' "$ini" >"$ini.new"
mv "$ini.new" "$ini"

cd "$practice"
set +e
./QuillmoorLogger "$@"
status=$?
set -e
exit "$status"
