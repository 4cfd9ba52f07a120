// SPDX-License-Identifier: GPL-3.0-or-later
// How every harness states a rule that must hold for every input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vessaro::fuzz {

// Aborts, so that libFuzzer keeps the input that broke the rule and prints it.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace vessaro::fuzz
