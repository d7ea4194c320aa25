#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, but only the
# ones that are missing, so a machine that already has them is left alone.
set -euo pipefail

packages=(
    cmake ninja-build g++
    qt6-base-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev qtkeychain-qt6-dev
    libbenchmark-dev
    gnome-keyring dbus-x11 dbus at-spi2-core python3-pyatspi
    xvfb xauth fonts-dejavu-core openbox xdotool x11-utils imagemagick fonts-wine fonts-liberation
    libxcb1-dev
    clang libclang-rt-14-dev
    libqt6sql6-sqlite qt6-charts-dev qt6-svg-dev libqt6svg6 librsvg2-bin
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
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
