// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal as every field and argument of the program takes it: ASCII digits 0-9, a-f and
// A-F, two a byte, nothing between them. What people paste (blanks, "0x", full-width digits)
// is cleaned before it gets here, by whoever takes the paste.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vessaro {

// The value of an ASCII hex digit of either case, -1 for any other character (a full-width
// digit included).
int HexDigitValue(char32_t c);

// How many bytes a text may spell.
struct HexBytes {
    std::size_t fewest, most;
    static constexpr HexBytes Exactly(std::size_t count) { return {count, count}; }
};

// The bytes spelled by the text, when it is hex digits only, two a byte, and the byte count is
// within `count`; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text, HexBytes count);
std::optional<std::vector<std::uint8_t>> ParseHex(std::u16string_view text, HexBytes count);

// Exactly N bytes.
template <std::size_t N, typename Text>
std::optional<std::array<std::uint8_t, N>> ParseHexArray(const Text& text) {
    const auto bytes = ParseHex(text, HexBytes::Exactly(N));
    if (!bytes)
        return std::nullopt;
    std::array<std::uint8_t, N> fixed{};
    for (std::size_t i = 0; i < N; ++i)
        fixed[i] = (*bytes)[i];
    return fixed;
}

// Whether the text is hex digits only (an even count or not).
bool IsHexDigits(std::u16string_view text);

} // namespace vessaro
