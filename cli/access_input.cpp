// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/access_input.h"

#include "cards/dump.h"

#include <algorithm>

namespace vessaro::cli {
namespace {

using cards::HexNibble;

std::optional<std::string> HexDigits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ':' || c == '-')
            continue;
        if (HexNibble(c) < 0)
            return std::nullopt;
        digits += c;
    }
    return digits;
}

std::uint8_t ByteAt(const std::string& digits, std::size_t byte) {
    return static_cast<std::uint8_t>(HexNibble(digits[2 * byte]) * 16 +
                                     HexNibble(digits[2 * byte + 1]));
}

constexpr std::size_t kAccessOffset = 6;

} // namespace

std::optional<AccessInput> ParseAccessInput(std::string_view text) {
    const std::optional<std::string> digits = HexDigits(text);
    if (!digits)
        return std::nullopt;
    AccessInput input;
    if (digits->size() == 2 * cards::kBlockSize) {
        for (std::size_t i = 0; i < cards::kBlockSize; ++i)
            input.trailer[i] = ByteAt(*digits, i);
        input.known.fill(true);
        input.wholeTrailer = true;
        return input;
    }
    if (digits->size() != 8 && digits->size() != 6)
        return std::nullopt;
    const std::string access = digits->size() == 8 ? *digits : *digits + "69";
    for (std::size_t i = 0; i < 4; ++i) {
        input.trailer[kAccessOffset + i] = ByteAt(access, i);
        input.known[kAccessOffset + i] = true;
    }
    return input;
}

std::optional<std::array<std::uint8_t, 6>> ParseKey(std::string_view text) {
    if (text.size() != 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return HexNibble(c) >= 0; }))
        return std::nullopt;
    std::array<std::uint8_t, 6> key{};
    const std::string digits(text);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = ByteAt(digits, i);
    return key;
}

} // namespace vessaro::cli
