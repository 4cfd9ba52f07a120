// SPDX-License-Identifier: GPL-3.0-or-later
// Which findings of a dump's report refuse writing it to a card: a danger in a sector to be
// written (or a bad BCC where block 0 is written) refuses the whole writing; a danger elsewhere
// is only said. The command line and the windows ask this, then the write service.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/block_zero.h"
#include "cards/dump.h"
#include "cards/sector_report.h"

namespace vessaro::cards {

struct DumpWriteCheck {
    struct Danger {
        const Finding* finding;
        bool refuses; // in what would be written; else outside it, only said
    };
    std::vector<Danger> dangers; // in the report's order
    // Block 0 to be written and no Classic's of the dump's card, with no danger before it.
    std::optional<BlockZeroProblem> blockZeroProblem;
    std::vector<int> refusedSectors; // in the report's order, each once
    bool warned = false;             // a warning in a sector to be written

    bool Refused() const { return !refusedSectors.empty(); }
};

// `sectors` empty: every sector; `block0`: block 0 is written too.
DumpWriteCheck CheckDumpWrite(const CardReport& report, const Dump& dump,
                              const std::set<int>& sectors, bool block0);

} // namespace vessaro::cards
