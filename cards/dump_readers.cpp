// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_readers.h"

#include <algorithm>

#include "cards/reader_parts.h"

namespace vessaro::cards {
namespace {

using detail::ContentLines;
using detail::Line;
using texts::ReadText;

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
        return HexDigitValue(c) >= 0 || c == ' ' || c == '\t';
    });
    return hexLine ? std::optional(DumpFormat::Eml) : std::nullopt;
}

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.starts_with(kUtf8Mark))
        content.remove_prefix(kUtf8Mark.size());
    return content;
}

// Text saved as UTF-16 by an editor: a byte-order mark, or ASCII with every other byte zero.
std::optional<std::string_view> Utf16Encoding(std::string_view content) {
    if (content.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (content.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    const std::string_view start = content.substr(0, 64 & ~std::size_t{1});
    if (start.size() < 8)
        return std::nullopt;
    const auto asciiAt = [&](std::size_t parity) {
        for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
            const auto ascii = static_cast<unsigned char>(start[i + parity]);
            if (start[i + 1 - parity] != '\0' || ascii == 0 || ascii >= 0x80)
                return false;
        }
        return true;
    };
    if (asciiAt(0))
        return "UTF-16LE";
    if (asciiAt(1))
        return "UTF-16BE";
    return std::nullopt;
}

// Where a text dump holds a byte no text has: the file is text up to there, in a format of its
// own, and a binary of the wrong size it is not.
std::optional<ReadError> StrayByteInText(std::string_view content) {
    const auto stray = std::find_if(content.begin(), content.end(),
                                    [](char c) { return !LooksLikeText(std::string_view(&c, 1)); });
    const auto offset = static_cast<std::size_t>(stray - content.begin());
    const std::string_view before = content.substr(0, offset);
    // A whole line at least, or a header no binary starts with by chance.
    const std::optional<DumpFormat> text = DetectText(WithoutByteOrderMark(before));
    const bool strong = text == DumpFormat::Nfc || text == DumpFormat::Mct;
    if (!text || (!strong && before.find('\n') == std::string_view::npos))
        return std::nullopt;
    const std::size_t lineStart =
        before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    return detail::LineError(line, ReadText::ControlCharacter,
                             {.column = offset - lineStart + 1,
                              .at = offset,
                              .byte = static_cast<unsigned char>(*stray)});
}

} // namespace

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
        if (!LooksLikeText(content)) {
            if (auto encoding = Utf16Encoding(content))
                return detail::LineError(1, ReadText::Utf16, {.detail = std::string(*encoding)});
            if (auto stray = StrayByteInText(content))
                return *stray;
            return detail::ReadBin(content);
        }
        return detail::LineError(1, ReadText::NotADump);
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

std::span<const std::string_view> DumpFileExtensions() {
    static constexpr std::string_view kExtensions[] = {"bin", "mfd",  "mfc", "dump", "raw",
                                                       "eml", "json", "mct", "nfc",  "txt"};
    return kExtensions;
}

} // namespace vessaro::cards
