#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer under wine: made by cpack, at most 25 MB, installs silently with the programs,
# the DLLs they need (they run with no other path), the Start-menu entry and no file
# associations (off unless asked for), and uninstalls leaving nothing.
# Usage: installer.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
cd "$build"
cpack -G NSIS >/dev/null
setup=$build/vessaro-$version-win64-setup.exe
size=$(stat -c %s "$setup")
echo "installer: $((size / 1024)) KiB"
if ((size > 25 * 1024 * 1024)); then
    echo "the installer is over 25 MB"
    exit 1
fi
drive_c=$WINEPREFIX/drive_c
folder=$drive_c/VessaroTest
rm -rf "$folder"
fail() {
    echo "$1"
    exit 1
}
wine "$setup" /S '/D=C:\VessaroTest'
for file in vessaro.exe vessaro-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll Uninstall.exe; do
    [[ -f "$folder/$file" ]] || fail "not installed: $file"
done
version_line=$(WINEPATH= wine 'C:\VessaroTest\vessaro-cli.exe' --version | tr -d '\r')
[[ "$version_line" == "vessaro-cli $version" ]] || fail "the installed vessaro-cli says: $version_line"
find "$drive_c" -path '*Start Menu*' -name 'Vessaro.lnk' | grep -q . || fail "no Start-menu entry"
if wine reg query 'HKLM\Software\Classes\.mct' >/dev/null 2>&1; then
    fail "a silent install associated .mct files"
fi
wine 'C:\VessaroTest\Uninstall.exe' /S
# The uninstaller runs from a copy of itself and comes back at once.
for _ in $(seq 1 100); do
    [[ -e "$folder/vessaro.exe" ]] || break
    sleep 0.2
done
[[ ! -e "$folder/vessaro.exe" ]] || fail "vessaro.exe is still there after uninstalling"
[[ ! -e "$folder/Qt6Core.dll" ]] || fail "the DLLs are still there after uninstalling"
echo "installed and uninstalled"
