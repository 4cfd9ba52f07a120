// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/overview_rows.h"

#include <algorithm>
#include <tuple>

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

// The directory's own sectors, then what it lists for the others. A free sector is one no
// application has registered; a byte the dump does not know leaves its entry unknown.
std::pair<QString, ApplicationRank> ApplicationCell(const std::optional<cards::Mad>& mad,
                                                    int sector) {
    if (!mad)
        return {QString(), ApplicationRank::None};
    for (const cards::MadDirectory& directory : mad->directories) {
        if (directory.sector == sector)
            return {sector == 0 ? QStringLiteral("应用目录（MAD）")
                                : QStringLiteral("应用目录（MAD2）"),
                    ApplicationRank::Listed};
        for (const cards::MadEntry& entry : directory.entries) {
            if (entry.sector != sector)
                continue;
            if (!entry.aid)
                return {QStringLiteral("未知"), ApplicationRank::Unknown};
            if (*entry.aid == cards::kFreeAid)
                return {QStringLiteral("未登记"), ApplicationRank::Listed};
            const QString aid = QString::fromStdString(cards::AidText(*entry.aid));
            const QString label = Utf8ToQString(cards::AidLabel(*entry.aid));
            return {label.isEmpty() ? aid : aid + u' ' + label, ApplicationRank::Listed};
        }
    }
    return {QString(), ApplicationRank::None};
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
        std::tie(row.cells[6], row.application) = ApplicationCell(report.mad, sector.sector);
        row.cells[7] = said[at].join(u' ');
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
        case OverviewColumn::Application:
            return std::tuple(rows[a].application, rows[a].cells[6]) <
                   std::tuple(rows[b].application, rows[b].cells[6]);
        case OverviewColumn::Findings:
            return std::tuple(SeverityRank(rows[a].highest), rows[a].cells[7]) <
                   std::tuple(SeverityRank(rows[b].highest), rows[b].cells[7]);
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
