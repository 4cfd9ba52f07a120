#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need, and nothing when it is all there.
# Usage: scripts/bootstrap.sh [--ci]   (--ci adds clang and its sanitizer and fuzzer runtime, and
# the package checkers lintian and appstream)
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

if [[ "${1:-}" == "--ci" ]]; then
    install clang lintian appstream
    # The fuzzer and sanitizer runtime that matches the distribution's clang.
    major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    install "libclang-rt-${major}-dev"
fi
