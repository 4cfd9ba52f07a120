// SPDX-License-Identifier: GPL-3.0-or-later
// The access text: trailer bytes 6, 7, 8 and 9 as eight hexadecimal digits ("FF078069"), and the
// conversion between it and the twelve access bits of a sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/access_tables.h"

namespace vessaro {

// Where a sector trailer's parts stand: key A in bytes 0 to 5, the access bytes in 6 to 9 (the
// access bits in 6 to 8, byte 9 free), key B in 10 to 15. cards::Trailer reads and writes them.
struct TrailerLayout {
    static constexpr std::size_t kKeyAAt = 0, kAccessAt = 6, kKeyBAt = 10;
    static constexpr std::size_t kKeyBytes = 6, kAccessBytes = 4, kAccessBitBytes = 3;
};

// A byte's bits travel as a number whose decimal digits are its binary digits, most significant
// first: 0x07 travels as 111, 0x80 as 10000000.

// The value spelled in base 2 by the decimal digits of n (n >= 0, digits 0 and 1).
std::int32_t BinDigitsToValue(std::int32_t n);

// The binary-digit number of v, for 0 <= v <= 1023 (larger values have more binary digits than a
// 32-bit number holds); -1 outside that range.
std::int32_t ValueToBinDigits(std::int32_t v);

// 1 when x is 0, otherwise 0.
std::int16_t InvertBit(std::int16_t x);

// Always 8 uppercase hexadecimal digits, the free byte 9 written as "69". A bit other than 0 or 1
// counts as set.
std::string GenerateAccessText(const SectorBits& bits);

// Any text at all turns into twelve bits: the pieces at positions 1, 3 and 5 (UTF-16 code units,
// from 1) are read by their leading hexadecimal digits, anything else counts as 0. Byte 6, the low
// half of byte 7 and byte 9 are not consulted.
SectorBits InterpretAccessText(std::u16string_view text);

// The bits the trailer's bytes 6, 7 and 8 hold, read from their plain copies.
SectorBits AccessBitsOfBytes(std::span<const std::uint8_t, 3> bytes);

} // namespace vessaro
