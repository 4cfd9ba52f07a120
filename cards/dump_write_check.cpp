// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_write_check.h"

#include <algorithm>

#include "cards/block_zero.h"

namespace vessaro::cards {

DumpWriteCheck CheckDumpWrite(const CardReport& report, const Dump& dump,
                              const std::set<int>& sectors, bool block0) {
    const auto chosen = [&](std::optional<int> sector) {
        return sector && (sectors.empty() || sectors.contains(*sector));
    };
    DumpWriteCheck check;
    for (const Finding& finding : report.findings) {
        if (finding.level == Level::Warning)
            check.warned |= chosen(finding.sector);
        if (finding.level != Level::Danger)
            continue;
        const bool touched =
            finding.code == FindingCode::Bcc ? block0 && chosen(0) : chosen(finding.sector);
        check.dangers.push_back({&finding, touched});
        if (!touched)
            continue;
        const int sector = finding.sector.value_or(0);
        if (check.refusedSectors.empty() || check.refusedSectors.back() != sector)
            check.refusedSectors.push_back(sector);
    }
    if (block0 && chosen(0) && dump.Known(0) && !check.Refused()) {
        BlockBytes block{};
        const auto bytes = dump.Block(0);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        if ((check.blockZeroProblem = CheckBlockZero(block, dump.Card())))
            check.refusedSectors.push_back(0);
    }
    return check;
}

} // namespace vessaro::cards
