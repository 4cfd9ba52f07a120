// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_edit.h"

#include <set>
#include <utility>

namespace vessaro::cards {
namespace {

using DangerKey = std::pair<FindingCode, int>;

// Reduces a report to code and sector pairs, so two reports can be compared whatever their
// messages say; findings without a sector share -1, which no real sector uses.
std::set<DangerKey> DangersOf(const CardReport& report) {
    std::set<DangerKey> dangers;
    for (const Finding& finding : report.findings) {
        if (finding.level == Level::Danger)
            dangers.emplace(finding.code, finding.sector.value_or(-1));
    }
    return dangers;
}

} // namespace

std::optional<std::string> BlockingChange(const Dump& dump, int sector,
                                          const TrailerChange& change) {
    // Applied to a copy of the sector's trailer, so whatever the change leaves out is judged as
    // the dump holds it.
    Trailer changed = Trailer::InDump(dump, sector);
    changed.Apply(change);
    const std::vector<Finding> findings = ReportTrailer(changed, false).findings;
    if (const Finding* blocked = FirstFinding(findings, FindingCode::Blocked))
        return blocked->message;
    return std::nullopt;
}

void SetTrailer(Dump& dump, int sector, const TrailerChange& change) {
    change.StoreIn(dump, sector);
}

std::variant<PreparedSave, WriteError> PrepareSave(const Dump& dump, const SaveRequest& request) {
    std::optional<Dump> filled;
    if (request.fill)
        filled = FilledDump(dump, *request.fill);
    const Dump& saved = filled ? *filled : dump;
    PreparedSave prepared;
    // Must come before the writing, which takes its card from this report.
    prepared.report = ReportDump(saved);
    // Any requested fill rules out patching, even one that finds no unknown byte to replace.
    const bool inPlace = request.replacing && !filled && request.format == dump.Format();
    WriteResult written =
        inPlace ? PatchedContent(*request.replacing, dump)
                : WriteDump(saved, request.format, {std::nullopt, prepared.report.card});
    if (auto* error = std::get_if<WriteError>(&written))
        return std::move(*error);
    prepared.bytes = std::move(std::get<std::string>(written));
    if (filled) {
        // Compared with the unfilled dump's dangers: a code already raised for sector 3 is left
        // out, the same code newly raised for sector 5 is listed.
        const std::set<DangerKey> before = DangersOf(ReportDump(dump));
        for (const Finding& finding : prepared.report.findings) {
            if (finding.level == Level::Danger &&
                !before.contains({finding.code, finding.sector.value_or(-1)}))
                prepared.fillDangers.push_back(finding);
        }
    }
    return prepared;
}

} // namespace vessaro::cards
