// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to format detection, every dump reader and the sector report, and
// checks what must hold for every file: an error names a line or a byte, a dump is reported
// sector by sector, and every hex digit reported is upper case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dump_readers.h"
#include "cards/sector_report.h"
#include "dump_input.h"
#include "require.h"

namespace {

using namespace vessaro::cards;
using vessaro::fuzz::Require;

bool UpperHex(const std::optional<std::string>& text, std::size_t digits) {
    return !text || (text->size() == digits &&
                     text->find_first_not_of("0123456789ABCDEF") == std::string::npos);
}

void CheckReport(const Dump& dump) {
    const CardReport report = ReportDump(dump);
    Require(static_cast<int>(report.sectors.size()) == SectorCount(dump.Card()),
            "one report a sector");
    for (const SectorReport& sector : report.sectors) {
        Require(sector.trailerBlock == TrailerBlock(sector.sector), "trailer block of a sector");
        Require(UpperHex(sector.access, 8) && UpperHex(sector.keyA, 12) &&
                    UpperHex(sector.keyB, 12),
                "upper-case hex of the right length");
        Require((sector.verdict == Verdict::Valid) == !sector.groups.empty(),
                "groups exactly for valid sectors");
        Require((sector.verdict == Verdict::Blocked) == !sector.flaws.empty(),
                "flaws exactly for blocked sectors");
    }
    for (const Finding& finding : report.findings)
        Require(!finding.message.empty() && !FindingCodeName(finding.code).empty(),
                "findings say something");
    Require(UpperHex(report.uid, report.uid ? report.uid->size() : 0), "upper-case UID");
}

void CheckRead(std::string_view content, std::optional<DumpFormat> format) {
    const ReadResult result = ReadDump(content, format);
    if (const auto* error = std::get_if<ReadError>(&result)) {
        const std::optional<std::size_t>& line = error->params.line;
        const std::optional<std::size_t>& offset = error->params.offset;
        Require(line.has_value() != offset.has_value(), "a line or a byte, not both");
        Require(!vessaro::texts::Sentence(error->text, error->params).empty(),
                "an error says what was expected");
        Require(!line || *line >= 1, "lines count from 1");
        return;
    }
    const Dump& dump = std::get<Dump>(result);
    Require(!format || dump.Format() == *format, "a forced format is kept");
    CheckReport(dump);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses detection or one of the five readers.
    const std::string_view content = vessaro::fuzz::FileContent(data, size);
    const std::optional<DumpFormat> format = vessaro::fuzz::ChosenFormat(data[0]);
    if (!format)
        DetectFormat(content);
    CheckRead(content, format);
    return 0;
}
