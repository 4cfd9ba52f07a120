// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/overview_rows.h"

#include <algorithm>
#include <tuple>

#include "cards/report_contents.h"

namespace vessaro {
namespace {

QString OrUnknown(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("未知");
}

// Lower is more severe: a blocked sector before one nobody can judge, before a valid one.
int VerdictRank(cards::Verdict verdict) {
    switch (verdict) {
    case cards::Verdict::Blocked:
        return 0;
    case cards::Verdict::Unknown:
        return 1;
    case cards::Verdict::Valid:
        break;
    }
    return 2;
}

int SeverityRank(cards::Level level) {
    return 2 - static_cast<int>(level);
}

// Known texts in their own order, unknown ones after them.
std::tuple<int, QString> TextKey(const std::optional<std::string>& text) {
    return {text ? 0 : 1, text ? QString::fromStdString(*text) : QString()};
}

constexpr auto kApplication = static_cast<std::size_t>(OverviewColumn::Application);
constexpr auto kFindings = static_cast<std::size_t>(OverviewColumn::Findings);

// The sector's application as the directory lists it: the directory's own sectors by name, a
// free sector as 未登记; nothing where the card has no directory or it does not cover the sector.
QString ApplicationOf(const cards::CardReport& report, int sector) {
    if (!report.mad || report.mad->directories.empty())
        return {};
    for (const cards::MadDirectory& directory : report.mad->directories) {
        if (directory.sector == sector)
            return sector == 0 ? QStringLiteral("应用目录（MAD1）")
                               : QStringLiteral("应用目录（MAD2）");
        for (const cards::MadEntry& entry : directory.entries) {
            if (entry.sector != sector)
                continue;
            if (entry.aid == cards::kFreeAid)
                return QStringLiteral("未登记");
            return QString::fromStdString(cards::AidDescription(entry.aid));
        }
    }
    return {};
}

} // namespace

std::vector<OverviewRow> OverviewRows(const cards::CardReport& report) {
    std::vector<OverviewRow> rows(report.sectors.size());
    for (std::size_t at = 0; at < rows.size(); ++at)
        rows[at].sector = report.sectors[at].sector;
    std::vector<QStringList> said(rows.size());
    for (const cards::Finding& finding : report.findings) {
        if (!finding.sector || static_cast<std::size_t>(*finding.sector) >= rows.size())
            continue;
        const auto at = static_cast<std::size_t>(*finding.sector);
        said[at] << Utf8ToQString(cards::LevelLabel(finding.level)) + u' ' +
                        QString::fromStdString(finding.message);
        rows[at].highest = std::max(rows[at].highest, finding.level);
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const cards::SectorReport& sector = report.sectors[at];
        OverviewRow& row = rows[at];
        row.cells[0] = QString::number(sector.sector);
        row.cells[1] =
            QStringLiteral("%1–%2").arg(cards::FirstBlock(sector.sector)).arg(sector.trailerBlock);
        row.cells[2] = OrUnknown(sector.access);
        row.cells[3] = Utf8ToQString(cards::VerdictLabel(sector.verdict));
        row.cells[4] = OrUnknown(sector.keyA);
        row.cells[5] = OrUnknown(sector.keyB);
        row.cells[kApplication] = ApplicationOf(report, sector.sector);
        row.cells[kFindings] = said[at].join(u' ');
        row.findingLines = said[at].join(u'\n');
    }
    return rows;
}

std::vector<std::size_t> SortedRows(const std::vector<OverviewRow>& rows,
                                    const cards::CardReport& report, OverviewColumn column,
                                    bool descending) {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t at = 0; at < order.size(); ++at)
        order[at] = at;
    const auto less = [&](std::size_t a, std::size_t b) {
        const cards::SectorReport& x = report.sectors[a];
        const cards::SectorReport& y = report.sectors[b];
        switch (column) {
        case OverviewColumn::Access:
            return TextKey(x.access) < TextKey(y.access);
        case OverviewColumn::Verdict:
            return std::tuple(SeverityRank(rows[a].highest), VerdictRank(x.verdict)) <
                   std::tuple(SeverityRank(rows[b].highest), VerdictRank(y.verdict));
        case OverviewColumn::KeyA:
            return TextKey(x.keyA) < TextKey(y.keyA);
        case OverviewColumn::KeyB:
            return TextKey(x.keyB) < TextKey(y.keyB);
        case OverviewColumn::Findings:
            return std::tuple(SeverityRank(rows[a].highest), rows[a].cells[kFindings]) <
                   std::tuple(SeverityRank(rows[b].highest), rows[b].cells[kFindings]);
        case OverviewColumn::Application: // listed sectors first, in their applications' order
            return std::tuple(rows[a].cells[kApplication].isEmpty(), rows[a].cells[kApplication]) <
                   std::tuple(rows[b].cells[kApplication].isEmpty(), rows[b].cells[kApplication]);
        case OverviewColumn::Sector:
        case OverviewColumn::Blocks:
        case OverviewColumn::Count:
            break;
        }
        return x.sector < y.sector;
    };
    // Rows the column ranks alike stay in sector order either way.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return descending ? less(b, a) : less(a, b);
    });
    return order;
}

} // namespace vessaro
