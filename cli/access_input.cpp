// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/access_input.h"

#include "cards/display_text.h"
#include "cards/dump.h"
#include "rules/presets.h"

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
    input.byte9Given = digits->size() == 8;
    const std::string access = input.byte9Given ? *digits : *digits + "69";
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

namespace {

void OverrideKey(AccessInput& input, const std::optional<std::string>& hex, std::size_t offset) {
    if (!hex)
        return;
    const auto key = ParseKey(*hex).value();
    for (std::size_t i = 0; i < key.size(); ++i) {
        input.trailer[offset + i] = key[i];
        input.known[offset + i] = true;
    }
}

} // namespace

std::variant<AccessInput, std::string> TrailerOf(const TrailerArguments& arguments) {
    std::optional<AccessInput> input;
    if (arguments.preset)
        input = ParseAccessInput(PresetAccessText(*FindPreset(*arguments.preset)));
    else
        input = ParseAccessInput(arguments.access ? *arguments.access : *arguments.trailer);
    if (!input || (arguments.trailer && !input->wholeTrailer)) {
        return std::string(arguments.trailer ? std::string_view("TRAILER32 应为 32 位完整密码块")
                                             : kAccessInputExpected) +
               "，实为 " + cards::Quoted(arguments.access ? *arguments.access : *arguments.trailer);
    }
    OverrideKey(*input, arguments.keyA, 0);
    OverrideKey(*input, arguments.keyB, 10);
    return *input;
}

} // namespace vessaro::cli
