// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/profile_export.h"

#include <cstdio>

#include "cards/sector_report.h"
#include "cards/trailer.h"

namespace vessaro::issuing {
namespace {

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string TomlString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string SectorName(int sector) {
    return "扇区 " + std::to_string(sector);
}

// The card kinds that have every sector chosen.
std::string KindsLine(int highest) {
    if (highest >= cards::SectorCount(cards::CardKind::OneK))
        return "card = [\"4k\"]\n";
    if (highest >= cards::SectorCount(cards::CardKind::Mini))
        return "card = [\"1k\", \"4k\"]\n";
    return "";
}

std::string DataLines(const cards::Dump& dump, int sector) {
    std::string entries;
    const int first = cards::FirstBlock(sector);
    for (int block = first; block < cards::TrailerBlock(sector); ++block) {
        if (block == 0 || !dump.Known(block))
            continue;
        entries += (entries.empty() ? "" : ", ") + std::to_string(block - first) + " = \"" +
                   cards::HexText(dump.Block(block)) + "\"";
    }
    return entries.empty() ? "" : "blocks = { " + entries + " }\n";
}

} // namespace

ProfileExport ExportProfile(const cards::Dump& dump, const std::set<int>& sectors, bool withData,
                            const std::string& name) {
    ProfileExport result;
    std::string body;
    int highest = -1;
    for (int sector : sectors) {
        if (sector >= cards::SectorCount(dump.Card()))
            continue;
        const cards::Trailer trailer = cards::Trailer::InDump(dump, sector);
        if (!trailer.FullyKnown()) {
            result.leftOut.push_back(SectorName(sector) + "：密码块不全（密码或控制字未知）");
            continue;
        }
        const cards::TrailerReport report = cards::ReportTrailer(trailer, true);
        bool blocks = false;
        for (const cards::Finding& finding : report.findings)
            blocks |= finding.code == cards::FindingCode::Blocked;
        if (blocks) {
            result.leftOut.push_back(SectorName(sector) + "：控制字会锁死扇区");
            continue;
        }
        highest = std::max(highest, sector);
        body += "\n[[sector]]\nnumber = " + std::to_string(sector) + "\naccess = \"" +
                cards::HexText(*trailer.Access()) + "\"\nkey_a = \"" +
                cards::HexText(*trailer.KeyA()) + "\"\nkey_b = \"" +
                cards::HexText(*trailer.KeyB()) + "\"\n";
        if (withData)
            body += DataLines(dump, sector);
    }
    result.text = "name = " + TomlString(name) + "\n" + KindsLine(highest) + body;
    return result;
}

} // namespace vessaro::issuing
