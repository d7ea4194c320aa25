#!/usr/bin/env bash
# Runs a command against a Secret Service of its own: a private D-Bus session with a fresh
# home folder and, in it, an unlocked gnome-keyring. The user's own keyring is never touched.
set -euo pipefail

if [ "${QL_PRIVATE_KEYRING:-}" != 1 ]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -m 700 "$home/run"
    # The bus starts the services it activates with its own environment, so the private
    # folders must be in place before the bus starts. A desktop name would make QtKeychain
    # pick that desktop's wallet instead of the Secret Service.
    status=0
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u KDE_SESSION_VERSION \
        -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
        HOME="$home" XDG_RUNTIME_DIR="$home/run" QL_PRIVATE_KEYRING=1 \
        dbus-run-session -- bash "$0" "$@" || status=$?
    exit "$status"
fi

gnome-keyring-daemon --foreground --unlock --components=secrets <<<"private test keyring" \
    >/dev/null &
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true' EXIT

# Ask only once the daemon owns the name (asking earlier would make the bus start a second
# one), and write only once the login collection is unlocked: an early write fails with
# "Cannot create an item in a locked collection".
keyring_ready() {
    local answer
    answer=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null) || return 1
    [[ $answer == *"boolean true"* ]] || return 1
    answer=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null) || return 1
    [[ $answer == *"boolean false"* ]]
}

deadline=$((SECONDS + 30))
until keyring_ready; do
    if ! kill -0 "$keyring" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "with-keyring.sh: gnome-keyring did not come up" >&2
        exit 1
    fi
    sleep 0.1
done

"$@"
