// SPDX-License-Identifier: GPL-3.0-or-later
// The 4096 bit settings of a sector, numbered: bits 3k to 3k+2 of n are block k's C3, C2, C1.
#pragma once

#include "rules/access_tables.h"

namespace vessaro::testing {

inline constexpr int kSettingCount = 4096;

inline SectorBits Setting(int n) {
    SectorBits bits{};
    for (int block = 0; block < 4; ++block) {
        const int triple = (n >> (3 * block)) & 7;
        bits[block] = {std::int16_t((triple >> 2) & 1), std::int16_t((triple >> 1) & 1),
                       std::int16_t(triple & 1)};
    }
    return bits;
}

} // namespace vessaro::testing
