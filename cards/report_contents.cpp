// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/report_contents.h"

#include <sstream>

#include "cards/display_text.h"
#include "cards/report_text.h"

namespace vessaro::cards {
namespace {

std::string HexByte(std::uint8_t byte) {
    return HexText(std::span(&byte, 1));
}

Json OptionalHex(const std::optional<std::uint8_t>& byte) {
    return byte ? Json(HexByte(*byte)) : Json(nullptr);
}

Json DirectoryJson(const MadDirectory& directory) {
    Json applications = Json::array();
    for (const MadEntry& entry : directory.entries) {
        Json name = nullptr;
        if (entry.aid && !AidName(*entry.aid).empty())
            name = AidName(*entry.aid);
        applications.push_back({{"sector", entry.sector},
                                {"aid", entry.aid ? Json(AidText(*entry.aid)) : Json(nullptr)},
                                {"name", name}});
    }
    return {{"sector", directory.sector},
            {"state", DirectoryStateName(directory.state)},
            {"crc", OptionalHex(directory.crc)},
            {"expected_crc", OptionalHex(directory.expectedCrc)},
            {"info", OptionalHex(directory.info)},
            {"publisher_sector",
             directory.publisherSector ? Json(*directory.publisherSector) : Json(nullptr)},
            {"applications", std::move(applications)}};
}

std::string DirectoryLine(const MadDirectory& directory) {
    std::string line = directory.sector == 0 ? "MAD1（扇区 0）" : "MAD2（扇区 16）";
    switch (directory.state) {
    case DirectoryState::Valid:
        line += "，CRC " + HexByte(*directory.crc) + " 正确";
        break;
    case DirectoryState::CrcMismatch:
        line += "，CRC " + HexByte(*directory.crc) + " 不符（应为 " +
                HexByte(*directory.expectedCrc) + "）";
        break;
    case DirectoryState::Unknown:
        line += "，有字节未知，无法校验 CRC";
        break;
    }
    if (directory.publisherSector)
        line += "，发卡方扇区 " + std::to_string(*directory.publisherSector);
    return line;
}

void PrintMad(std::ostream& out, const Mad& mad) {
    out << "\n应用目录（MAD）：";
    if (mad.gpb)
        out << "字节 9 为 " << HexByte(mad.gpb->byte) << "（"
            << (mad.gpb->DirectoryPresent() ? "有目录" : "无目录") << "，"
            << (mad.gpb->MultiApplication() ? "多应用" : "单应用") << "，版本 "
            << mad.gpb->Version() << "）\n";
    else
        out << "字节 9 未知\n";
    for (const MadDirectory& directory : mad.directories) {
        out << "  " << DirectoryLine(directory) << '\n';
        int free = 0;
        for (const MadEntry& entry : directory.entries) {
            if (entry.aid == kFreeAid)
                ++free;
            else
                out << "    扇区 " << entry.sector << "  " << AidDescription(entry.aid) << '\n';
        }
        if (free > 0)
            out << "    " << (free == static_cast<int>(directory.entries.size()) ? "" : "其余 ")
                << free << " 个扇区空闲（未登记）\n";
    }
}

void PrintNdef(std::ostream& out, const NdefContents& ndef) {
    out << "\nNDEF（扇区 ";
    for (std::size_t i = 0; i < ndef.sectors.size(); ++i)
        out << (i ? "、" : "") << ndef.sectors[i];
    out << "）：";
    if (ndef.messages.empty()) {
        out << "没有 NDEF 消息\n";
        return;
    }
    out << ndef.messages.size() << " 条消息\n";
    for (std::size_t m = 0; m < ndef.messages.size(); ++m) {
        const NdefMessage& message = ndef.messages[m];
        out << "  消息 " << m + 1 << "（块 " << message.block << "，" << message.length << " 字节"
            << (message.complete ? "" : "，不完整") << "）\n";
        for (std::size_t r = 0; r < message.records.size(); ++r)
            out << "    记录 " << r + 1 << "  " << NdefRecordText(message.records[r]) << '\n';
    }
}

void PrintValueBlocks(std::ostream& out, const std::vector<ValueBlockEntry>& entries) {
    out << "\n值块：\n";
    for (const ValueBlockEntry& entry : entries) {
        out << "  块 " << entry.block << "  ";
        if (!entry.known)
            out << "数据未知\n";
        else if (entry.value)
            out << "值 " << entry.value->value << "，地址 " << HexByte(entry.value->address)
                << '\n';
        else
            out << "无效（" << entry.disagreements << "与值不符）\n";
    }
}

} // namespace

std::string AidDescription(const std::optional<std::uint16_t>& aid) {
    if (!aid)
        return "未知";
    const std::string_view label = AidLabel(*aid);
    return AidText(*aid) + (label.empty() ? "" : "（" + std::string(label) + "）");
}

Json MadJson(const Mad& mad) {
    Json directories = Json::array();
    for (const MadDirectory& directory : mad.directories)
        directories.push_back(DirectoryJson(directory));
    const auto& gpb = mad.gpb;
    return {{"gpb", gpb ? Json(HexByte(gpb->byte)) : Json(nullptr)},
            {"present", gpb ? Json(gpb->DirectoryPresent()) : Json(nullptr)},
            {"multi_application", gpb ? Json(gpb->MultiApplication()) : Json(nullptr)},
            {"version", gpb ? Json(gpb->Version()) : Json(nullptr)},
            {"directories", std::move(directories)}};
}

Json NdefRecordJson(const NdefRecord& record) {
    Json json = {{"tnf", TnfName(record.tnf)},
                 {"type", EscapedName(record.type)},
                 {"id", record.hasId ? Json(EscapedName(record.id)) : Json(nullptr)},
                 {"payload_length", record.payloadLength},
                 {"complete", record.complete},
                 {"chunked", record.chunked}};
    if (record.uri)
        json["uri"] = *record.uri;
    if (record.text) {
        json["text"] = *record.text;
        json["language"] = *record.language;
        json["encoding"] = *record.encoding;
    }
    return json;
}

std::string ContentsJsonFields(const CardReport& report) {
    // Most cards have neither a directory nor NDEF; what every card has (its numbers, its
    // value blocks) holds only digits and upper-case hex, and is written as text: building a
    // document tree for it cost more than the rest of a dump's report.
    std::string text = "\"mad\":";
    text += report.mad ? JsonLine(MadJson(*report.mad)) : "null";
    Json sectors = Json::array(), records = Json::array();
    if (report.ndef) {
        sectors = report.ndef->sectors;
        for (std::size_t m = 0; m < report.ndef->messages.size(); ++m) {
            for (const NdefRecord& record : report.ndef->messages[m].records) {
                Json entry = {{"message", m}, {"block", report.ndef->messages[m].block}};
                entry.update(NdefRecordJson(record));
                records.push_back(std::move(entry));
            }
        }
    }
    text += ",\"ndef_sectors\":" + JsonLine(sectors) + ",\"ndef\":" + JsonLine(records);
    text += ",\"value_blocks\":[";
    for (std::size_t i = 0; i < report.valueBlocks.size(); ++i) {
        const ValueBlockEntry& entry = report.valueBlocks[i];
        text +=
            (i ? ",{\"sector\":" : "{\"sector\":") + std::to_string(entry.sector) +
            ",\"block\":" + std::to_string(entry.block) +
            ",\"value\":" + (entry.value ? std::to_string(entry.value->value) : "null") +
            ",\"address\":" + (entry.value ? "\"" + HexByte(entry.value->address) + "\"" : "null") +
            ",\"valid\":" +
            (!entry.known  ? "null"
             : entry.value ? "true"
                           : "false") +
            "}";
    }
    text += "],\"card_numbers\":[";
    for (std::size_t i = 0; i < report.cardNumbers.size(); ++i) {
        const CardNumber& number = report.cardNumbers[i];
        text += (i ? ",{\"form\":\"" : "{\"form\":\"") + number.form + "\",\"value\":\"" +
                number.value + "\",\"order\":\"" + std::string(ByteOrderName(number.order)) +
                "\",\"bytes\":\"" + number.bytes + "\",\"label\":\"" + number.label + "\"}";
    }
    return text + "]";
}

std::string NdefRecordText(const NdefRecord& record) {
    std::string text;
    if (record.uri)
        text = "URI " + EscapedName(*record.uri);
    else if (record.text)
        text = "文本（" + EscapedName(*record.language) + "，" + *record.encoding + "）：" +
               EscapedName(*record.text);
    else if (record.tnf == Tnf::Media)
        text = "MIME 类型 " + EscapedName(record.type) + "，" +
               std::to_string(record.payloadLength) + " 字节";
    else if (record.tnf == Tnf::Empty)
        text = "空记录";
    else
        text = std::string(TnfName(record.tnf)) + " 类型 " + EscapedName(record.type) + "，" +
               std::to_string(record.payloadLength) + " 字节";
    if (!record.complete)
        text += "（不完整：只有 " + std::to_string(record.payload.size()) + " 字节）";
    if (record.chunked)
        text += "（分块）";
    return text;
}

std::string CardNumbersTable(const std::vector<CardNumber>& numbers, std::string_view indent) {
    static constexpr std::pair<std::string_view, std::string_view> kForms[] = {
        {"hex", "十六进制"},
        {"dec10", "十位十进制（8H10D）"},
        {"dec8", "八位十进制（6H8D）"},
        {"w26", "韦根 26"},
        {"w34", "韦根 34"}};
    std::vector<std::vector<std::string_view>> rows{{"", "卡片顺序", "反序"}};
    const auto valueOf = [&](std::string_view form) -> std::string_view {
        for (const CardNumber& number : numbers) {
            if (number.form == form)
                return number.value;
        }
        return {};
    };
    std::vector<std::string> reversed;
    reversed.reserve(std::size(kForms));
    for (const auto& [form, label] : kForms) {
        reversed.push_back(std::string(form) + "-reversed");
        const std::string_view inOrder = valueOf(form);
        if (!inOrder.empty())
            rows.push_back({label, inOrder, valueOf(reversed.back())});
    }
    std::ostringstream out;
    PrintTable(out, rows, indent);
    return out.str();
}

void PrintContents(std::ostream& out, const CardReport& report) {
    if (report.mad)
        PrintMad(out, *report.mad);
    if (report.ndef)
        PrintNdef(out, *report.ndef);
    if (!report.valueBlocks.empty())
        PrintValueBlocks(out, report.valueBlocks);
    if (!report.cardNumbers.empty()) {
        out << "\n卡号（UID " << report.cardNumbers.front().value
            << (report.cardNumbers.front().value.size() > 8 ? "，十进制与韦根取后 4 字节" : "")
            << "）：\n"
            << CardNumbersTable(report.cardNumbers, "  ");
    }
}

} // namespace vessaro::cards
