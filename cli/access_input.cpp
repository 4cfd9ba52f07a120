// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/access_input.h"

#include "cards/display_text.h"
#include "cli/validators.h"
#include "rules/hex.h"
#include "rules/presets.h"

namespace vessaro::cli {
namespace {

// The digits without the blanks, ':' and '-' people put between bytes.
std::string WithoutSeparators(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != ':' && c != '-')
            digits += c;
    }
    return digits;
}

constexpr std::size_t kAccessWithoutByte9 = 3;
constexpr std::uint8_t kGeneratedByte9 = 0x69;

} // namespace

std::optional<AccessInput> ParseAccessInput(std::string_view text) {
    const auto bytes = ParseHex(WithoutSeparators(text), {kAccessWithoutByte9, cards::kBlockSize});
    if (!bytes)
        return std::nullopt;
    AccessInput input;
    if (bytes->size() == cards::kBlockSize) {
        input.trailer = cards::Trailer::OfBlock(
            std::span<const std::uint8_t, cards::kBlockSize>(bytes->data(), cards::kBlockSize));
        input.wholeTrailer = true;
        return input;
    }
    if (bytes->size() != cards::kAccessSize && bytes->size() != kAccessWithoutByte9)
        return std::nullopt;
    input.byte9Given = bytes->size() == cards::kAccessSize;
    cards::AccessBytes access{0, 0, 0, kGeneratedByte9};
    std::copy(bytes->begin(), bytes->end(), access.begin());
    input.trailer.SetAccess(access);
    return input;
}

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
    // The command line has checked the keys.
    if (arguments.keyA)
        input->trailer.SetKeyA(
            Validated(ParseHexArray<cards::kKeySize>(*arguments.keyA), "--key-a"));
    if (arguments.keyB)
        input->trailer.SetKeyB(
            Validated(ParseHexArray<cards::kKeySize>(*arguments.keyB), "--key-b"));
    return *input;
}

} // namespace vessaro::cli
