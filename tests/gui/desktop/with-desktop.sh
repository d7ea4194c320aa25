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

# The server picks a free display itself and writes its number once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
deadline=$((SECONDS + 30))
until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "with-desktop.sh: Xvfb did not come up" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"

# A configuration of its own keeps the user's openbox settings out of the test.
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
deadline=$((SECONDS + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "with-desktop.sh: openbox did not come up" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.1
done

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
