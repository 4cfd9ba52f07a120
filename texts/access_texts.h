// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings said of an access-bits text (the trailer's bytes 6 to 9 as typed or read): the
// rules library's check carries the verdict and the flawed bits, and the sentence comes from here.
#pragma once

#include <string>
#include <vector>

namespace vessaro::texts {

enum class AccessText {
    Malformed,         // not 8 hex digits; read as far as it goes
    InversionMismatch, // inverted copies that disagree at `flaws`: the sector would be blocked
};

struct AccessTextFlaw {
    int block; // 0 to 3
    int bit;   // 1, 2, 3 for C1, C2, C3
};

struct AccessTextParams {
    std::vector<AccessTextFlaw> flaws{}; // in block order, then C1, C2, C3
};

std::string Sentence(AccessText text, const AccessTextParams& params);

} // namespace vessaro::texts
