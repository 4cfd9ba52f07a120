// SPDX-License-Identifier: GPL-3.0-or-later
// What the overview's rows say of each sector, and the order its columns sort them in.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "cards/sector_report.h"
#include "ui/platform/utf8.h"

namespace vessaro {

enum class OverviewColumn {
    Sector,
    Blocks,
    Access,
    Verdict,
    KeyA,
    KeyB,
    Application,
    Findings,
    Count
};
inline constexpr int kOverviewColumns = static_cast<int>(OverviewColumn::Count);

struct OverviewRow {
    int sector = 0;
    QString cells[kOverviewColumns];
    QString findingLines; // one finding a line, for the tooltip
    cards::Level highest = cards::Level::Info;
};

std::vector<OverviewRow> OverviewRows(const cards::CardReport& report);

// Indices into `rows` in the order of the column, sector number breaking ties. Ascending puts
// the worst first for 状态 and 说明, and unknown texts last.
std::vector<std::size_t> SortedRows(const std::vector<OverviewRow>& rows,
                                    const cards::CardReport& report, OverviewColumn column,
                                    bool descending);

} // namespace vessaro
