#!/usr/bin/env bash
# Runs a command on a desktop of its own: an Xvfb server on a free display with the openbox
# window manager, so that windows get real frames, places and window-manager hints.
# QL_SCREEN gives the screen size (default 1600x1000).
set -euo pipefail

screen=${QL_SCREEN:-1600x1000}
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number once it accepts clients; the
# pipe ends early should it stop before.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r -t 30 display <"$work/display"; then
    echo "with-desktop.sh: Xvfb did not come up" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

# A configuration of its own keeps the user's openbox settings out of the test. Openbox runs
# its start-up command once it manages the screen; it holds the pipe's other end, so that
# the wait ends early should it stop before.
mkdir -p "$work/config"
mkfifo "$work/openbox"
XDG_CONFIG_HOME="$work/config" openbox --sm-disable --startup "sh -c 'echo >\"$work/openbox\"'" \
    4>"$work/openbox" >"$work/openbox.log" 2>&1 &
wm=$!
if ! read -r -t 30 _ <"$work/openbox"; then
    echo "with-desktop.sh: openbox did not come up" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
