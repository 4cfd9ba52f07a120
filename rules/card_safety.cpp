// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/card_safety.h"

#include <algorithm>

#include "rules/access_rights.h"
#include "rules/access_text.h"
#include "rules/hex.h"
#include "texts/access_texts.h"

namespace vessaro {
namespace {

// Two digits a byte.
constexpr std::size_t kAccessTextLength = 2 * TrailerLayout::kAccessBytes;
constexpr std::size_t kTrailerBlockDigits = 32;
constexpr std::size_t kKeyDigits = 2 * TrailerLayout::kKeyBytes;

// The exact length tells a whole 16-byte trailer from a lone key of 12 digits or an access text of
// 8.
bool IsTrailerBlock(std::u16string_view digits) {
    return digits.size() == kTrailerBlockDigits && IsHexDigits(digits);
}

// Full-width forms (ＦＦ０７) as their ASCII letters and digits, the wide and no-break spaces
// as a blank.
char16_t Narrow(char16_t c) {
    // This range mirrors ASCII 0x21 to 0x7E at a fixed distance: 0xFF26 minus 0xFEE0 is 0x46, the
    // letter F.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFEE0);
    if (c == 0x3000 || c == 0x00A0 || c == 0x202F || c == 0x2007)
        return u' ';
    return c;
}

// What readers and people put between the bytes of a code.
bool IsSeparator(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u':' || c == u'-' ||
           c == u',' || c == u';';
}

bool Bit(int value, int position) {
    return ((value >> position) & 1) != 0;
}

// All eight triples of 0 and 1 have a row, so this fails just for bits holding another value.
bool TrailerBitsLegal(const SectorBits& bits) {
    return TrailerConditionsForBits(BitKey(bits[kTrailerBlock])).has_value();
}

} // namespace

std::string FrozenNote(const SectorBits& bits) {
    // Legality is tested first because bits without a row would otherwise read as frozen.
    if (!TrailerBitsLegal(bits) || !AccessFrozen(bits))
        return {};
    // Trailer bits 010 ("220202") bar writing both keys as well and get the stronger note; 000
    // ("200200") still lets key A write the keys and gets the weaker one.
    if (KeysFrozen(bits))
        return "注意：写入后密码和控制字节都将无法再更改。";
    return "注意：写入后控制字节将无法再更改。";
}

std::string KeyBReadableNote(const SectorBits& bits) {
    if (!TrailerBitsLegal(bits) || !KeyBReadable(bits))
        return {};
    std::string blocks;
    for (int block = 0; block < kTrailerBlock; ++block) {
        const auto conditions = DataConditionsForBits(BitKey(bits[block]));
        // A '1' is a condition for key B alone, which nobody can meet while key B is readable.
        // Blocks with '0' are not listed, since key A still serves them. Data bits 100 ("0122") in
        // block 1 under a trailer of 001 name block 1.
        if (conditions && conditions->find('1') != std::string::npos)
            blocks += (blocks.empty() ? "块" : "、块") + std::to_string(block);
    }
    if (blocks.empty())
        return {};
    return "注意：B密码可读，" + blocks + " 的 KeyB 条件无效。";
}

AccessTextCheck CheckAccessText(std::u16string_view text) {
    // The length is compared before parsing, so text with separators is Malformed unless it was
    // cleaned first.
    const auto bytes = text.size() == kAccessTextLength ? ParseHexArray<4>(text) : std::nullopt;
    if (!bytes)
        return {AccessTextCheck::Verdict::Malformed, {}};
    // Byte 9 had to parse as hexadecimal but is left out of the check, as it holds no access bits.
    return CheckAccessBytes(std::span<const std::uint8_t, 3>(bytes->data(), 3));
}

AccessTextCheck CheckAccessBytes(std::span<const std::uint8_t, 3> bytes) {
    const int byte6 = bytes[0], byte7 = bytes[1], byte8 = bytes[2];
    AccessTextCheck check{AccessTextCheck::Verdict::Valid, {}};
    // A bit agrees when its two copies differ. If byte 6 of FF078069 were FE, C1 of block 0 would
    // be 0 in both places and be recorded as {0, 1}.
    for (int block = 0; block < 4; ++block) {
        // Plain copy, inverted copy: C1 in byte 7 high / byte 6 low, C2 in byte 8 low / byte 6
        // high, C3 in byte 8 high / byte 7 low.
        const bool agree[3] = {Bit(byte7, 4 + block) != Bit(byte6, block),
                               Bit(byte8, block) != Bit(byte6, 4 + block),
                               Bit(byte8, 4 + block) != Bit(byte7, block)};
        // Flaws are added block by block, an order AccessTextWarning needs to name each block
        // once.
        for (int bit = 0; bit < 3; ++bit) {
            if (!agree[bit])
                check.flaws.push_back({block, bit + 1});
        }
    }
    if (!check.flaws.empty())
        check.verdict = AccessTextCheck::Verdict::InversionMismatch;
    return check;
}

std::string AccessTextWarning(const AccessTextCheck& check) {
    switch (check.verdict) {
    case AccessTextCheck::Verdict::Valid:
        return {};
    case AccessTextCheck::Verdict::Malformed:
        return texts::Sentence(texts::AccessText::Malformed, {});
    case AccessTextCheck::Verdict::InversionMismatch:
        break;
    }
    return texts::Sentence(texts::AccessText::InversionMismatch, AccessTextParamsOf(check));
}

texts::AccessTextParams AccessTextParamsOf(const AccessTextCheck& check) {
    texts::AccessTextParams params;
    for (const BitFlaw& flaw : check.flaws)
        params.flaws.push_back({flaw.block, flaw.bit});
    return params;
}

std::vector<std::string> ConfigurationNotes(const SectorBits& bits) {
    std::vector<std::string> notes;
    // The notes are taken by value because the elements of an initializer list are const and could
    // not be moved from. The freezing note comes first.
    for (std::string note : {FrozenNote(bits), KeyBReadableNote(bits)}) {
        if (!note.empty())
            notes.push_back(std::move(note));
    }
    return notes;
}

std::u16string CleanPastedHex(std::u16string_view pasted) {
    std::u16string cleaned;
    bool tokenStart = true;
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        const char16_t c = Narrow(pasted[i]);
        // Separators are dropped but mark the start of a new byte, so "0xFF 0x07" and "FF:07" both
        // become "FF07".
        if (IsSeparator(c)) {
            tokenStart = true;
            continue;
        }
        // A "0x" byte prefix, where a byte begins; no hex digit is an x, so nothing is lost.
        const bool prefix = tokenStart && c == u'0' && i + 1 < pasted.size() &&
                            (Narrow(pasted[i + 1]) | 0x20) == u'x';
        if (prefix) {
            // This steps over the x; the loop's own increment then moves to the digit after it.
            ++i;
        } else {
            // Characters that are neither hex digits nor separators are kept, so the later checks
            // can reject the text instead of reading a silently shortened one.
            cleaned += c;
        }
        tokenStart = prefix;
    }
    return cleaned;
}

std::u16string CleanPastedAccessText(std::u16string_view pasted) {
    const std::u16string cleaned = CleanPastedHex(pasted);
    // From a whole trailer, digits 12 to 19 are taken, which are bytes 6 to 9. Anything else comes
    // back cleaned but unjudged.
    if (IsTrailerBlock(cleaned))
        return cleaned.substr(2 * TrailerLayout::kAccessAt, kAccessTextLength);
    return cleaned;
}

std::u16string CleanPastedKey(std::u16string_view pasted, TrailerKey key) {
    const std::u16string cleaned = CleanPastedHex(pasted);
    // Key A is digits 0 to 11 of a whole trailer and key B digits 20 to 31. Other input is
    // returned at whatever length it has, so IsCompleteKey still has to be asked.
    if (IsTrailerBlock(cleaned))
        return cleaned.substr(
            2 * (key == TrailerKey::A ? TrailerLayout::kKeyAAt : TrailerLayout::kKeyBAt),
            kKeyDigits);
    return cleaned;
}

std::optional<std::vector<std::uint8_t>> ParseTypedHex(std::u16string_view typed, HexBytes count) {
    return ParseHex(CleanPastedHex(typed), count);
}

bool IsCompleteAccessText(std::u16string_view text) {
    // Nothing is cleaned here: "FF 07 80 69" has eleven characters and fails until
    // CleanPastedAccessText has joined it.
    return text.size() == kAccessTextLength && IsHexDigits(text);
}

bool IsCompleteKey(std::u16string_view text) {
    return text.size() == kKeyDigits && IsHexDigits(text);
}

} // namespace vessaro
