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

std::string KeyText(const cards::Key& key, KeyExport how) {
    return how == KeyExport::Derive ? std::string("derive") : cards::HexText(key);
}

std::string DeriveTable() {
    return std::string(
               "\n# 按卡派生的密码：主密钥文件（32 位十六进制数字的 AES-128 密钥，只许本人读写，\n"
               "# chmod 600），相对于本文件；system 是可选的系统标识（0 到 20 "
               "字节的十六进制数字）\n"
               "[derive]\nmaster = \"") +
           kExportedMasterFile + "\"\n# system = \"\"\n";
}

std::string SerialTable(const SerialExport& serial) {
    return "\n# 卡号：每发一张卡加一，大端写在块的前 bytes 个字节\n[serial]\nsector = " +
           std::to_string(serial.sector) + "\nblock = " + std::to_string(serial.block) +
           "\nstart = " + std::to_string(serial.start) +
           "\nbytes = " + std::to_string(serial.bytes) + "\n";
}

} // namespace

std::optional<std::string> WhyNotExportable(const cards::Dump& dump, int sector) {
    const cards::Trailer trailer = cards::Trailer::InDump(dump, sector);
    if (!trailer.FullyKnown())
        return "密码块不全（密码或控制字未知）";
    const cards::TrailerReport report = cards::ReportTrailer(trailer, true);
    for (const cards::Finding& finding : report.findings) {
        if (finding.code == cards::FindingCode::Blocked)
            return "控制字 " + cards::HexText(*trailer.Access()) + " 会锁死扇区";
    }
    return std::nullopt;
}

ProfileExport ExportProfile(const cards::Dump& dump, const ExportChoice& choice,
                            const std::string& name) {
    ProfileExport result;
    std::string body;
    int highest = -1;
    bool derives = false;
    bool serialIn = false;
    for (const SectorExport& chosen : choice.sectors) {
        const int sector = chosen.sector;
        if (sector < 0 || sector >= cards::SectorCount(dump.Card()))
            continue;
        if (const auto why = WhyNotExportable(dump, sector)) {
            result.leftOut.push_back(SectorName(sector) + "：" + *why);
            continue;
        }
        const cards::Trailer trailer = cards::Trailer::InDump(dump, sector);
        highest = std::max(highest, sector);
        derives |= chosen.keyA == KeyExport::Derive || chosen.keyB == KeyExport::Derive;
        serialIn |= choice.serial && choice.serial->sector == sector;
        body += "\n[[sector]]\nnumber = " + std::to_string(sector) + "\naccess = \"" +
                cards::HexText(*trailer.Access()) + "\"\nkey_a = \"" +
                KeyText(*trailer.KeyA(), chosen.keyA) + "\"\nkey_b = \"" +
                KeyText(*trailer.KeyB(), chosen.keyB) + "\"\n";
        if (choice.withData)
            body += DataLines(dump, sector);
    }
    if (derives)
        body += DeriveTable();
    if (serialIn)
        body += SerialTable(*choice.serial);
    result.text = "name = " + TomlString(name) + "\n" + KindsLine(highest) + body;
    return result;
}

ProfileExport ExportProfile(const cards::Dump& dump, const std::set<int>& sectors, bool withData,
                            const std::string& name) {
    ExportChoice choice;
    choice.withData = withData;
    for (const int sector : sectors)
        choice.sectors.push_back({sector, KeyExport::AsWritten, KeyExport::AsWritten});
    return ExportProfile(dump, choice, name);
}

} // namespace vessaro::issuing
