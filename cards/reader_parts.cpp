// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/reader_parts.h"

#include <algorithm>

namespace vessaro::cards::detail {

// Shared steps of the text readers: cutting content into numbered lines, checking digits, building
// errors and writing one block into a Dump. Lines are views into the content, valid only as long
// as it is, and keep their original numbers after blanks and comments are dropped, so errors point
// at the real line. A final newline starts no further line.
std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t number = 1;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view text = content.substr(0, end);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        lines.push_back({number++, text});
        // Without this stop, end + 1 would wrap to 0 and the loop would never finish.
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<Line> ContentLines(std::string_view content) {
    std::vector<Line> lines;
    for (Line line : SplitLines(content)) {
        // Trimmed before the test, so an indented '#' line is a comment too.
        line.text = Trim(line.text);
        if (!line.text.empty() && line.text.front() != '#')
            lines.push_back(line);
    }
    return lines;
}

// True for empty text, so callers check the length themselves.
bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

ReadError LineError(std::size_t line, ReadText text, ReadTextParams params) {
    params.line = line;
    return {text, std::move(params)};
}

ReadError ByteError(std::size_t offset, ReadText text, ReadTextParams params) {
    params.offset = offset;
    return {text, std::move(params)};
}

// The block must exist on the card; it is not checked here. The two digits of a byte are set
// apart: "A-" writes 10 as the high digit and leaves the low one alone. When a bad digit returns
// false, earlier digits are already written.
bool SetBlockFromDigits(Dump& dump, int block, std::string_view digits) {
    if (digits.size() != 2 * kBlockSize)
        return false;
    const std::size_t base = static_cast<std::size_t>(block) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const char high = digits[2 * i], low = digits[2 * i + 1];
        const int h = HexDigitValue(high), l = HexDigitValue(low);
        if ((h < 0 && high != '-') || (l < 0 && low != '-'))
            return false;
        if (h >= 0)
            dump.SetDigit(base + i, true, static_cast<std::uint8_t>(h));
        if (l >= 0)
            dump.SetDigit(base + i, false, static_cast<std::uint8_t>(l));
    }
    return true;
}

// Counts blank and comment lines too, unlike ContentLines.
std::size_t LastLine(std::string_view content) {
    const std::vector<Line> lines = SplitLines(content);
    return lines.empty() ? 1 : lines.back().number;
}

} // namespace vessaro::cards::detail
