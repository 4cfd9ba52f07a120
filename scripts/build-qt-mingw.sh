#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt's base modules (Core, Gui, Widgets, Test, the windows platform plugin and the
# windowsvista style) for 64-bit Windows with mingw-w64, from Debian's own qt6-base source of the
# very version the build machine's Qt is, so that its moc, rcc and uic serve as the host tools.
# Once per machine: the result is kept in a cache folder outside the source tree and reused.
#
# Usage: scripts/build-qt-mingw.sh [--print-prefix]
#   VESSARO_QT_MINGW  the cache folder (default ${XDG_CACHE_HOME:-~/.cache}/vessaro/qt-mingw-VERSION)
#   VESSARO_JOBS      parallel build jobs (default 8)
# Prints the installed prefix on its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
    echo "build-qt-mingw.sh: qt6-base-dev is not installed (scripts/bootstrap.sh installs it)" >&2
    exit 1
}
upstream=${host_version%%+*}
cache=${VESSARO_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/vessaro/qt-mingw-$upstream}
prefix=$cache/prefix
stamp=$prefix/.vessaro-built-from

if [[ -f "$stamp" && "$(cat "$stamp")" == "qt6-base $host_version" ]]; then
    echo "$prefix"
    exit 0
fi
if [[ "${1:-}" == "--print-prefix" ]]; then
    exit 1
fi

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)

# The source package comes through apt, which checks it against the archive's signed indexes.
# Debian 12 ships binary entries only: add the matching source entries once.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx 'Sources'; then
    echo "Adding Debian's source entries (deb-src) beside the binary ones"
    "${as_root[@]}" tee /etc/apt/sources.list.d/vessaro-deb-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${as_root[@]}" apt-get update -qq
fi

mkdir -p "$cache"
src_parent=$cache/source
src=$(find "$src_parent" -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -n 1 || true)
if [[ -z "$src" || ! -x "$src/configure" ]]; then
    rm -rf "$src_parent"
    mkdir -p "$src_parent"
    (cd "$src_parent" && apt-get source -qq "qt6-base=$host_version")
    src=$(find "$src_parent" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
fi

build=$cache/build
rm -rf "$build" "$prefix"
mkdir -p "$build"
cd "$build"
started=$SECONDS
# Debian's source leaves out the Wacom tablet headers, hence no tablet events; Direct2D stays on,
# as the windows plugin does not link without it in this version.
"$src/configure" -prefix "$prefix" -qt-host-path /usr -release -shared \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-icu \
    -qt-zlib -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
    -no-feature-sql -no-feature-network -no-feature-printsupport \
    -no-feature-tabletevent -no-feature-androiddeployqt \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 || {
    tail -n 40 configure.log >&2
    exit 1
}
cmake --build . --parallel "${VESSARO_JOBS:-8}" >build.log 2>&1 || {
    tail -n 40 build.log >&2
    exit 1
}
cmake --install . >install.log 2>&1
echo "qt6-base $host_version" >"$stamp"
echo "Qt for mingw built in $((SECONDS - started)) s" >&2
cd "$cache"
rm -rf "$build"
echo "$prefix"
