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
# The tests need no display: the windows draw through Qt's offscreen platform.
unset DISPLAY
wineserver -k 2>/dev/null || true
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot -i >/dev/null 2>&1
    # Without a window manager wine waits two seconds whenever a window closes, unless it draws
    # the frames itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fi
wineserver -w
# One server for the run, and the prefix's own services (started by the first program) started
# here: started by a test, they would hold its output open and ctest would wait for them.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir build-windows --output-on-failure -j "${VESSARO_TEST_JOBS:-4}" "$@"
