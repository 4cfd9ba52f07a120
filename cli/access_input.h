// SPDX-License-Identifier: GPL-3.0-or-later
// The access text as the commands read it from their arguments: 8 hex digits (bytes 6 to 9),
// 6 (bytes 6 to 8, byte 9 taken as 69, as the window generates it) or a whole 32-digit trailer.
// Blanks, ':' and '-' between the digits are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cards/card_kind.h"

namespace vessaro::cli {

struct AccessInput {
    std::array<std::uint8_t, cards::kBlockSize> trailer{};
    std::array<bool, cards::kBlockSize> known{}; // the keys only when a trailer was given
    bool wholeTrailer = false;
};

std::optional<AccessInput> ParseAccessInput(std::string_view text);

// What ParseAccessInput expects, for messages.
inline constexpr std::string_view kAccessInputExpected =
    "应为 8 位十六进制控制字（字节 6–9）、6 位（字节 6–8）或 32 位完整密码块";

// Twelve hexadecimal digits, either case; nullopt otherwise.
std::optional<std::array<std::uint8_t, 6>> ParseKey(std::string_view text);

} // namespace vessaro::cli
