// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes, taken as UTF-16 code units, to everything that reads text a user can
// type or paste, and checks what must hold for every input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "require.h"
#include "rules/access_tables.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace {

using vessaro::fuzz::Require;

// Widens char by char, which is right only for ASCII; the generated texts passed here are checked
// to be hex first.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The round trip compares bits, not texts, because the input may be any text at all, while the
// generated one has a fixed form.
void CheckCodec(std::u16string_view text) {
    const vessaro::SectorBits bits = vessaro::InterpretAccessText(text);
    for (const vessaro::AccessBits& block : bits)
        for (std::int16_t bit : {block.C1, block.C2, block.C3})
            Require(bit == 0 || bit == 1, "every interpreted bit is 0 or 1");
    const std::string generated = vessaro::GenerateAccessText(bits);
    Require(generated.size() == 8, "a generated text has 8 characters");
    for (char c : generated)
        Require(IsUpperHex(c), "a generated text is uppercase hex");
    // Relies on the length check above, since substr(6) throws on a text shorter than six
    // characters.
    Require(generated.substr(6) == "69", "a generated text ends in 69");
    Require(vessaro::InterpretAccessText(Wide(generated)) == bits, "generate then interpret");
    Require(vessaro::CheckAccessText(Wide(generated)).verdict ==
                vessaro::AccessTextCheck::Verdict::Valid,
            "a generated text passes the check");
    // The result is dropped; the call only has to survive every combination of bits.
    vessaro::ConfigurationNotes(bits);
}

void CheckTextCheck(std::u16string_view text) {
    const vessaro::AccessTextCheck check = vessaro::CheckAccessText(text);
    const bool valid = check.verdict == vessaro::AccessTextCheck::Verdict::Valid;
    // Comparing the two bools tests both directions: no warning on a valid text, and no invalid
    // text without one.
    Require(vessaro::AccessTextWarning(check).empty() == valid, "a warning exactly when invalid");
    // Blocks count from 0 but bits from 1, to match C1 to C3.
    for (const vessaro::BitFlaw& flaw : check.flaws)
        Require(flaw.block >= 0 && flaw.block < 4 && flaw.bit >= 1 && flaw.bit <= 3,
                "flaws name a block and a bit");
    const std::u16string cleaned = vessaro::CleanPastedAccessText(text);
    Require(cleaned.size() <= text.size(), "cleaning never adds characters");
    // The range 0xFF01 to 0xFF5E holds the fullwidth forms of ASCII, such as 0xFF1A for the colon,
    // and 0x3000 is the ideographic space.
    for (char16_t c : cleaned)
        Require(c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u':' && c != u'-' &&
                    c != u',' && c != u';' && c != 0x3000 && (c < 0xFF01 || c > 0xFF5E),
                "cleaned text has no separators");
    CheckCodec(cleaned);
}

// Bytes as list indices -1, 0, 1, 2, the way the window builds its keys.
void CheckKeys(const std::uint8_t* data, std::size_t size) {
    std::vector<int> indices;
    // The byte is promoted to int, so the subtraction can reach -1: 4 gives -1 and 7 gives 2.
    for (std::size_t i = 0; i < size && i < 6; ++i)
        indices.push_back(data[i] % 4 - 1);
    const std::string key = vessaro::KeyFromListIndices(indices);
    // A key that matches no row yields no bits and skips the comparison.
    if (const auto bits = vessaro::DataBitsForConditions(key))
        Require(vessaro::DataConditionsForBits(*bits) == key, "data rows answer both ways");
    if (const auto bits = vessaro::TrailerBitsForConditions(key))
        Require(vessaro::TrailerConditionsForBits(*bits) == key, "trailer rows answer both ways");
    // Here the key stands in for the bits, to try lookups with text that need not be a row.
    vessaro::DataConditionsForBits(key);
    vessaro::TrailerConditionsForBits(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    // Low byte first, so 0x41 0x30 becomes 0x3041. An odd last byte is left out, and fewer than
    // two bytes give an empty text, which is still checked.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    CheckCodec(text);
    CheckTextCheck(text);
    CheckKeys(data, size);
    return 0;
}
