#!/usr/bin/env bash
# Makes the Debian package from the build, unpacks it and checks it as a distribution would:
# its files, its dependencies, lintian, the desktop entry and the AppStream metadata.
# Arguments: cpack, the build folder, the list of files the package must hold, and ON when
# the build carries the hardening flags (the sanitizer build does not).
set -euo pipefail
cpack=$1
build=$2
expected=$3
hardened=${4:-ON}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = quillmoor-logger_1.0.9_amd64.deb ] || { echo "package named $deb"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f | LC_ALL=C sort) >"$work/files"
LC_ALL=C sort "$expected" | diff -u - "$work/files"

# The dependencies come from the shared libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6webenginewidgets6 libqt6widgets6 libqt6keychain1 libc6; do
    grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; exit 1; }
done
file "$work/root/usr/bin/QuillmoorLogger" | grep -q ', stripped' ||
    { echo "the program is not stripped"; exit 1; }

lintian --fail-on error --display-info "$deb" | tee "$work/lintian.log"
# Built with the distribution's hardening flags: lintian names none missing.
if [ "$hardened" = ON ] && grep -q ': hardening-' "$work/lintian.log"; then
    echo "the program lacks hardening flags"
    exit 1
fi
desktop-file-validate "$work/root/usr/share/applications/io.github.quillmoor.QuillmoorLogger.desktop"
appstreamcli validate --no-net \
    "$work/root/usr/share/metainfo/io.github.quillmoor.QuillmoorLogger.metainfo.xml"
# The metadata, the desktop entry and the icon name one another.
appstreamcli validate-tree --no-net "$work/root"
echo "package checked: $(basename "$deb")"
