#!/usr/bin/env bash
# Installs what building, running and testing need, and nothing when it is all there.
# Usage: scripts/bootstrap.sh [--ci]   (--ci adds the sanitizer and fuzzer tool chain)
set -euo pipefail

packages=(cmake g++ ninja-build qt6-base-dev qt6-qpa-plugins fonts-noto-cjk desktop-file-utils)
if [[ "${1:-}" == "--ci" ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
