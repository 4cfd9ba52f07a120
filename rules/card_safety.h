// SPDX-License-Identifier: GPL-3.0-or-later
// What a card programmer must hear before writing a trailer: whether an access text would
// block its sector (the card checks every inverted copy), and what a configuration locks for
// good. Messages are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/access_tables.h"
#include "rules/hex.h"
#include "texts/access_texts.h"

namespace vessaro {

// A bit whose inverted copy in the access text does not invert it.
struct BitFlaw {
    int block; // 0 to 3
    int bit;   // 1, 2, 3 for C1, C2, C3
    friend bool operator==(const BitFlaw&, const BitFlaw&) = default;
};

struct AccessTextCheck {
    enum class Verdict {
        Valid,             // 8 hex digits whose inverted copies agree
        Malformed,         // not 8 characters, or a character that is no hex digit
        InversionMismatch, // well formed, but a card would block the sector
    };
    Verdict verdict;
    std::vector<BitFlaw> flaws; // in block order, then C1, C2, C3
};

AccessTextCheck CheckAccessText(std::u16string_view text);

// The same check on the trailer's bytes 6, 7 and 8 (byte 9 is free); never Malformed.
AccessTextCheck CheckAccessBytes(std::span<const std::uint8_t, 3> bytes);

// The warning for a check, empty for a valid text; its sentence is texts/access_texts.h's.
std::string AccessTextWarning(const AccessTextCheck& check);
// The check's flaws, as that sentence takes them.
texts::AccessTextParams AccessTextParamsOf(const AccessTextCheck& check);

// What writing these bits freezes for good (the access bits, and the keys too where they can no
// longer be written); empty while the access bits stay writable.
std::string FrozenNote(const SectorBits& bits);

// Which data blocks' KeyB conditions are void because key B is readable (a readable key B cannot
// authenticate); empty when none.
std::string KeyBReadableNote(const SectorBits& bits);

// The two notes above that apply, in the order shown.
std::vector<std::string> ConfigurationNotes(const SectorBits& bits);

// Pasted text without the separators readers and people print (blanks of every width, line
// breaks, ':', '-', ',', ';' and "0x" byte prefixes), full-width letters and digits as ASCII.
std::u16string CleanPastedHex(std::u16string_view pasted);

// Cleaned as above; a whole trailer block of 32 hex digits becomes its bytes 6 to 9.
std::u16string CleanPastedAccessText(std::u16string_view pasted);

enum class TrailerKey { A, B };

// Cleaned as above; a whole trailer block becomes the key it holds, bytes 0 to 5 or 10 to 15.
std::u16string CleanPastedKey(std::u16string_view pasted, TrailerKey key);

// What a person typed or pasted into a hex field, cleaned as above and then read by the one
// hex parser: a full-width digit counts as its ASCII digit, anything else not hex refuses it.
std::optional<std::vector<std::uint8_t>> ParseTypedHex(std::u16string_view typed, HexBytes count);

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ParseTypedHexArray(std::u16string_view typed) {
    return ParseHexArray<N>(CleanPastedHex(typed));
}

// Exactly 8 hex digits: a whole access text.
bool IsCompleteAccessText(std::u16string_view text);

// Exactly 12 hex digits: a whole key.
bool IsCompleteKey(std::u16string_view text);

} // namespace vessaro
