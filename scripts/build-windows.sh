#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds vessaro.exe and vessaro-cli.exe for 64-bit Windows with mingw-w64, against the Qt that
# scripts/build-qt-mingw.sh builds (once per machine), in build-windows/. Extra arguments go to
# the build (a target, say).
#   VESSARO_JOBS  parallel jobs (default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
qt=$(scripts/build-qt-mingw.sh | tail -n 1)
cmake -S . -B build-windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVESSARO_WERROR=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DBUILD_TESTING=ON >/dev/null
cmake --build build-windows --parallel "${VESSARO_JOBS:-8}" "$@"
