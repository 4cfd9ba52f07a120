#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `check --json` and `check` of every real dump give the same bytes and exit code from the
# Windows program under wine as from the Linux build.
# Usage: same_as_linux.sh LINUX_CLI WINDOWS_CLI DUMPS
set -uo pipefail
linux=$1 windows=$2 dumps=$3
if [[ ! -x "$linux" ]]; then
    echo "SKIPPED: no Linux build at $linux (./test.sh builds it)"
    exit 77
fi
if [[ ! -d "$dumps" ]]; then
    echo "SKIPPED: no real dumps at $dumps"
    exit 77
fi
cd "$dumps" || exit 1
checked=0 differ=0
for file in *; do
    [[ -f "$file" && "$file" != *.md ]] || continue
    for json in --json ""; do
        # shellcheck disable=SC2086
        expected=$("$linux" check $json "$file" 2>&1; echo "exit $?")
        # shellcheck disable=SC2086
        got=$(wine "$windows" check $json "$file" 2>&1; echo "exit $?")
        checked=$((checked + 1))
        if [[ "$expected" != "$got" ]]; then
            differ=$((differ + 1))
            echo "differs: check $json $file"
            diff <(echo "$expected") <(echo "$got") | head -n 20
        fi
    done
done
echo "$checked checks of real dumps, $differ differ"
[[ $checked -gt 0 && $differ -eq 0 ]]
