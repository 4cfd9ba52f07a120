// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_readers.h"

#include <algorithm>

#include "cards/reader_parts.h"

namespace vessaro::cards {
namespace {

using detail::ContentLines;
using detail::Line;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Control characters other than tab and line ends never appear in a text dump.
bool LooksLikeText(std::string_view content) {
    return std::none_of(content.begin(), content.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
    });
}

std::optional<DumpFormat> DetectText(std::string_view content) {
    const std::vector<Line> lines = ContentLines(content);
    if (lines.empty())
        return std::nullopt;
    const std::string_view first = lines.front().text;
    if (first.starts_with("Filetype: Flipper"))
        return DumpFormat::Nfc;
    if (first.starts_with("{"))
        return DumpFormat::Json;
    if (first.starts_with("+Sector:"))
        return DumpFormat::Mct;
    // Emulator text: the first block decides, so that a bad line further down is reported as
    // such rather than as no dump at all.
    const bool hexLine = std::all_of(first.begin(), first.end(), [](char c) {
        return detail::HexNibble(c) >= 0 || c == ' ' || c == '\t';
    });
    return hexLine ? std::optional(DumpFormat::Eml) : std::nullopt;
}

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.starts_with(kUtf8Mark))
        content.remove_prefix(kUtf8Mark.size());
    return content;
}

} // namespace

std::string DescribeReadError(std::string_view file, const ReadError& error) {
    std::string where(file);
    if (error.line)
        where += ":" + std::to_string(*error.line);
    else if (error.offset)
        where += ": 字节 " + std::to_string(*error.offset);
    return where + ": " + error.message;
}

std::optional<DumpFormat> DetectFormat(std::string_view content) {
    const bool cardSized = CardWithBytes(content.size()).has_value();
    if (!LooksLikeText(content))
        return cardSized ? std::optional(DumpFormat::Bin) : std::nullopt;
    if (auto text = DetectText(WithoutByteOrderMark(content)))
        return text;
    return cardSized ? std::optional(DumpFormat::Bin) : std::nullopt;
}

ReadResult ReadDump(std::string_view content, std::optional<DumpFormat> format) {
    if (!format)
        format = DetectFormat(content);
    if (!format) {
        if (!LooksLikeText(content))
            return detail::ReadBin(content);
        return detail::LineError(1, "不是卡片数据：应为原始二进制（320、1024、2048 或 4096 "
                                    "字节）、.eml、JSON、.mct 或 .nfc 文件");
    }
    // A byte-order mark is text's; a binary keeps every byte.
    const std::string_view text = WithoutByteOrderMark(content);
    switch (*format) {
    case DumpFormat::Eml:
        return detail::ReadEml(text);
    case DumpFormat::Json:
        return detail::ReadJson(text);
    case DumpFormat::Mct:
        return detail::ReadMct(text);
    case DumpFormat::Nfc:
        return detail::ReadNfc(text);
    case DumpFormat::Bin:
        break;
    }
    return detail::ReadBin(content);
}

} // namespace vessaro::cards
