// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/hex.h"

#include <algorithm>

namespace vessaro {
namespace {

template <typename Char>
std::optional<std::vector<std::uint8_t>> ParseDigits(std::basic_string_view<Char> text,
                                                     HexBytes count) {
    if (text.size() % 2 != 0 || text.size() / 2 < count.fewest || text.size() / 2 > count.most)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

} // namespace

int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, HexBytes count) {
    return ParseDigits(text, count);
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::u16string_view text, HexBytes count) {
    return ParseDigits(text, count);
}

bool IsHexDigits(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return HexDigitValue(c) >= 0; });
}

} // namespace vessaro
