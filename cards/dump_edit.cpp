// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_edit.h"

#include <set>
#include <utility>

namespace vessaro::cards {
namespace {

std::size_t TrailerOffset(int sector) {
    return static_cast<std::size_t>(TrailerBlock(sector)) * kBlockSize;
}

using DangerKey = std::pair<std::string, int>;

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
    std::array<std::uint8_t, kBlockSize> bytes{};
    std::array<bool, kBlockSize> known{};
    const int trailer = TrailerBlock(sector);
    const auto old = dump.Block(trailer);
    const auto oldKnown = dump.KnownFlags(trailer);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        bytes[i] = change.set[i] ? change.bytes[i] : old[i];
        known[i] = change.set[i] || oldKnown[i] != 0;
    }
    for (const Finding& finding : ReportTrailer(bytes, known, false).findings) {
        if (finding.code == "blocked")
            return finding.message;
    }
    return std::nullopt;
}

void SetTrailer(Dump& dump, int sector, const TrailerChange& change) {
    const std::size_t trailer = TrailerOffset(sector);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        if (change.set[i])
            dump.SetByte(trailer + i, change.bytes[i]);
    }
}

std::variant<PreparedSave, WriteError> PrepareSave(const Dump& dump, const SaveRequest& request) {
    std::optional<Dump> filled;
    if (request.fill)
        filled = FilledDump(dump, *request.fill);
    const Dump& saved = filled ? *filled : dump;
    PreparedSave prepared;
    prepared.report = ReportDump(saved);
    WriteResult written = WriteDump(saved, request.format, {std::nullopt, prepared.report.card});
    if (auto* error = std::get_if<WriteError>(&written))
        return std::move(*error);
    prepared.bytes = std::move(std::get<std::string>(written));
    if (filled) {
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
