#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows programs and their tests (scripts/build-windows.sh) and runs the tests under
# wine, in a wine prefix of their own (build-windows/wine-prefix, made once), with one wine server
# kept running for the whole run: a server started afresh for each program costs seconds.
# Extra arguments go to ctest (-R NAME, say).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --windows
scripts/build-windows.sh

export WINEPREFIX=${VESSARO_WINEPREFIX:-$PWD/build-windows/wine-prefix}
export WINEDEBUG=-all
# The prefix is made without a display: with one, wineboot would ask to install wine's .NET
# and HTML parts, and wait for an answer.
unset DISPLAY
wineserver -k 2>/dev/null || true
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot -i >/dev/null 2>&1
    # Without a window manager wine waits two seconds whenever a window closes, unless it draws
    # the frames itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fi
wineserver -w
# The glyphs wine draws a window's caption buttons with (the main window's picture shows its
# close button): Debian's fonts-wine has them, but this wine looks for them in the prefix's own
# Fonts folder.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [[ ! -f $fonts/marlett.ttf && -f /usr/share/wine/fonts/marlett.ttf ]]; then
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi
# The main window's tests draw through Windows' own platform, which wine shows on an X display:
# a screen of their own, the size of the desktop the other tests get from Qt's offscreen one.
# The prefix's desktop is made on it by the first program of the server, so it comes first.
display_number=$(mktemp /tmp/vessaro-xvfb-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$display_number" \
    >/dev/null 2>&1 &
xvfb=$!
stop() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -f "$display_number"
}
trap stop EXIT
for _ in $(seq 200); do
    [[ -s $display_number ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "test-windows.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY=:$(head -n 1 "$display_number")
# One server for the run, and the prefix's own services (started by the first program) started
# here: started by a test, they would hold its output open and ctest would wait for them.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest --test-dir build-windows --output-on-failure -j "${VESSARO_TEST_JOBS:-4}" "$@"
