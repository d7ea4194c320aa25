#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, but only the
# ones that are missing, so a machine that already has them is left alone.
set -euo pipefail

packages=(
    cmake ninja-build g++
    qt6-base-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev qtkeychain-qt6-dev
    libbenchmark-dev libsqlite3-dev
    gnome-keyring dbus-x11 dbus at-spi2-core python3-pyatspi
    xvfb xauth fonts-dejavu-core openbox xdotool x11-utils imagemagick fonts-wine fonts-liberation
    libxcb1-dev
    clang libclang-rt-14-dev clang-format
    libqt6sql6-sqlite qt6-charts-dev qt6-svg-dev libqt6svg6 librsvg2-bin zlib1g-dev
    desktop-file-utils appstream lintian dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another program (an unattended upgrade, a second terminal) may hold the package manager's
# lock for a while; waiting for it beats failing a first build for that program's reason.
lock_limit=300
lock_wait=(-o "DPkg::Lock::Timeout=$lock_limit")

# apt-get update takes no such timeout for the package lists' own lock: it is tried again while
# another program holds that lock.
update_lists() {
    local waited=0 output
    until output=$("${as_root[@]}" apt-get "${lock_wait[@]}" update -q 2>&1); do
        if ! grep -q "Could not get lock" <<<"$output" || [ "$waited" -ge "$lock_limit" ]; then
            printf '%s\n' "$output" >&2
            return 1
        fi
        if [ "$waited" -eq 0 ]; then
            echo "Waiting up to $lock_limit s for another program to let go of the package lists:"
            grep -m1 "Could not get lock" <<<"$output"
        fi
        sleep 5
        waited=$((waited + 5))
    done
    printf '%s\n' "$output"
}

update_lists
# Says itself what it waits for ("Waiting for cache lock: ... held by process ...").
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
