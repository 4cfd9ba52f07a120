// SPDX-License-Identifier: GPL-3.0-or-later
// Phone-app text: every sector under its "+Sector: N" header, "-" for an unknown digit. A sector
// nothing is known of is written as dashes rather than left out, so that the file keeps the
// card's size.
#include "cards/writer_parts.h"

namespace vessaro::cards::detail {

std::string WriteMct(const Dump& dump, CardKind card) {
    std::string out;
    out.reserve(static_cast<std::size_t>(BlockCount(card)) * (2 * kBlockSize + 1) +
                static_cast<std::size_t>(SectorCount(card)) * 13);
    for (int sector = 0; sector < SectorCount(card); ++sector) {
        out += "+Sector: " + std::to_string(sector) + '\n';
        for (int block = FirstBlock(sector); block <= TrailerBlock(sector); ++block) {
            AppendBlockDigits(out, dump, block);
            out += '\n';
        }
    }
    return out;
}

} // namespace vessaro::cards::detail
