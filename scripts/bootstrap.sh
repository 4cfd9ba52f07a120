#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need, and nothing when it is all there.
# Usage: scripts/bootstrap.sh [--ci] [--windows]   (--ci adds clang and its sanitizer and fuzzer
# runtime, the package checkers lintian and appstream, and what --windows installs; --windows adds
# the mingw-w64 cross-compiler, wine, Xvfb and NSIS for building and testing the Windows programs)
set -euo pipefail

missing_of() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$package"
        fi
    done
}

install() {
    local missing
    missing=$(missing_of "$@")
    [[ -z "$missing" ]] && return 0
    echo "Installing: $(echo $missing)"
    local as_root=()
    [[ $(id -u) -ne 0 ]] && as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
        $missing
}

install cmake g++ ninja-build qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk \
    desktop-file-utils libcli11-dev nlohmann-json3-dev dpkg-dev file \
    libpcsclite-dev pcscd vsmartcard-vpcd libtomlplusplus-dev libssl-dev libnfc-dev
# setfacl and setfattr, for the tests that a replaced file keeps its ACL and attributes.
install acl attr

ci=false
windows=false
for option in "$@"; do
    case "$option" in
    --ci) ci=true windows=true ;;
    --windows) windows=true ;;
    *)
        echo "bootstrap.sh: unknown option $option (expected --ci or --windows)" >&2
        exit 64
        ;;
    esac
done

if $windows; then
    # The cross-compiler with POSIX threads (std::thread, std::mutex), its tools (widl, gendef),
    # wine to run the programs and their tests with the fonts it draws window frames in, Xvfb for
    # the windows, NSIS for the installer, and dpkg-dev for `apt-get source` of the Qt that
    # scripts/build-qt-mingw.sh builds.
    install g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine xvfb nsis \
        fonts-noto-cjk dpkg-dev xauth zip
fi

if $ci; then
    install clang lintian appstream
    # The fuzzer and sanitizer runtime that matches the distribution's clang.
    major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    install "libclang-rt-${major}-dev"
fi
