// SPDX-License-Identifier: GPL-3.0-or-later
// The access text as the commands read it from their arguments: 8 hex digits (bytes 6 to 9),
// 6 (bytes 6 to 8, byte 9 taken as 69, as the window generates it, unless the command keeps what
// byte 9 holds) or a whole 32-digit trailer.
// Blanks, ':' and '-' between the digits are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cards/trailer.h"

namespace vessaro::cli {

struct AccessInput {
    cards::Trailer trailer; // the keys only when a whole trailer or a key option gave them
    bool wholeTrailer = false;
    bool byte9Given = true; // false for six digits: byte 9 is the 69 the window would write
};

std::optional<AccessInput> ParseAccessInput(std::string_view text);

// What ParseAccessInput expects, for messages.
inline constexpr std::string_view kAccessInputExpected =
    "应为 8 位十六进制控制字（字节 6–9）、6 位（字节 6–8）或 32 位完整密码块";

// How the commands that set a trailer are given it: a preset, an access text or a whole 32-digit
// trailer (one of the three, as the command line allows), and keys that override the trailer's.
// Keys and preset names have been checked by the command line.
struct TrailerArguments {
    const std::optional<std::string>& preset;
    const std::optional<std::string>& access;
    const std::optional<std::string>& trailer;
    const std::optional<std::string>& keyA;
    const std::optional<std::string>& keyB;
};

// The trailer the arguments give, a key known where a whole trailer or a key option gives it;
// or, for text that is no access text, what was expected and what was found.
std::variant<AccessInput, std::string> TrailerOf(const TrailerArguments& arguments);

} // namespace vessaro::cli
