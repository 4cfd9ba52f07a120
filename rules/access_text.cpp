// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/access_text.h"

#include <array>
#include <cstdio>

#include "rules/hex.h"

namespace vessaro {
namespace {

constexpr int kBitsPerByte = 8;
constexpr std::int32_t kLargestBinDigitValue = 1023; // 1111111111, ten digits

// Bit 7 first, as the byte layout lists them.
using ByteDigits = std::array<std::int16_t, kBitsPerByte>;

// Folding any non-zero value to 1 keeps each bit a single character when ByteText spells the byte
// out.
std::int16_t PlainBit(std::int16_t x) {
    return x != 0 ? 1 : 0;
}

// Bits 7 to 4 hold `high` of blocks 3, 2, 1, 0; bits 3 to 0 hold `low` of blocks 3, 2, 1, 0.
template <typename High, typename Low>
ByteDigits PackByte(const SectorBits& bits, High high, Low low) {
    ByteDigits digits{};
    for (int block = 0; block < 4; ++block) {
        // Index 0 is bit 7, so block 0 lands on index 3 (bit 4) in the high half and index 7 (bit
        // 0) in the low half.
        digits[3 - block] = high(bits[block]);
        digits[7 - block] = low(bits[block]);
    }
    return digits;
}

std::string ByteText(const ByteDigits& digits) {
    std::string spelled;
    for (std::int16_t digit : digits)
        spelled += std::to_string(digit);
    // std::stoi drops leading zeros, which changes nothing because the digits are weighted from
    // the right: "00000111" becomes 111, then 7.
    const std::int32_t value = BinDigitsToValue(std::stoi(spelled));
    char hex[16];
    // The two zeros in front guarantee that two characters can be cut from the end: 7 gives "007"
    // and then "07", 255 gives "00FF" and then "FF".
    std::snprintf(hex, sizeof hex, "00%X", static_cast<unsigned>(value));
    const std::string padded = hex;
    return padded.substr(padded.size() - 2);
}

// The value of the leading hexadecimal digits of the two-character piece starting at `start`
// (from 0); 0 where there are none.
int PieceValue(std::u16string_view text, std::size_t start) {
    // substr throws when the start lies beyond the end, so short text is answered here.
    if (start >= text.size())
        return 0;
    const std::u16string_view piece = text.substr(start, 2);
    int value = 0;
    // The value is built from the digits found, without padding: "7G" gives 7, and a lone "F"
    // gives 15, not 240.
    for (char16_t c : piece) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

// The value's binary digits with the "00000000" pattern: character 0 is bit 7.
std::string EightBinDigits(int value) {
    // A piece is at most 0xFF, whose digits are 11111111, so the text has exactly eight characters
    // and the indices 0 to 7 used by InterpretAccessText exist.
    char text[16];
    std::snprintf(text, sizeof text, "%08d", static_cast<int>(ValueToBinDigits(value)));
    return text;
}

std::int16_t DigitBit(char c) {
    return c == '1' ? 1 : 0;
}

} // namespace

std::int32_t BinDigitsToValue(std::int32_t n) {
    const std::string digits = std::to_string(n);
    std::int64_t acc = 0; // ten decimal digits stay far below the 64-bit range
    // Each pass adds a digit and doubles; the last digit is added after the loop because it has
    // weight 1. For 111 the sum goes 2, 6, and then 7.
    for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
        const int digit = digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0;
        acc = (digit + acc) * 2;
    }
    return static_cast<std::int32_t>(digits.back() - '0' + acc);
}

std::int32_t ValueToBinDigits(std::int32_t v) {
    // 1024 would need eleven digits, more than std::stoi can return in a 32-bit int.
    if (v < 0 || v > kLargestBinDigitValue)
        return -1;
    std::string spelled;
    // Remainders go in front, lowest bit first, and the final quotient becomes the leading digit:
    // 5 gives "1", "01", "101". For 0 and 1 that quotient is an extra zero, which std::stoi drops.
    do {
        spelled.insert(spelled.begin(), static_cast<char>('0' + v % 2));
        v /= 2;
    } while (v >= 2);
    spelled.insert(spelled.begin(), static_cast<char>('0' + v));
    return std::stoi(spelled);
}

// This treats non-zero values as PlainBit does, so the plain and inverted copies of a bit stay
// opposite even when it holds 2.
std::int16_t InvertBit(std::int16_t x) {
    return x == 0 ? 1 : 0;
}

std::string GenerateAccessText(const SectorBits& bits) {
    const auto c1 = [](const AccessBits& b) { return PlainBit(b.C1); };
    const auto c2 = [](const AccessBits& b) { return PlainBit(b.C2); };
    const auto c3 = [](const AccessBits& b) { return PlainBit(b.C3); };
    const auto notC1 = [](const AccessBits& b) { return InvertBit(b.C1); };
    const auto notC2 = [](const AccessBits& b) { return InvertBit(b.C2); };
    const auto notC3 = [](const AccessBits& b) { return InvertBit(b.C3); };
    // Each plain half has its inverted copy in another half, as CheckAccessBytes expects. With the
    // data blocks at 000 and the trailer at 001, the bytes are FF, 07 and 80.
    return ByteText(PackByte(bits, notC2, notC1)) + ByteText(PackByte(bits, c1, notC3)) +
           ByteText(PackByte(bits, c3, c2)) + "69";
}

SectorBits InterpretAccessText(std::u16string_view text) {
    const std::string digits7 = EightBinDigits(PieceValue(text, 2));
    const std::string digits8 = EightBinDigits(PieceValue(text, 4));
    SectorBits bits{};
    // This undoes PackByte's placement, using the plain copies alone. "FF078069" gives 10000000
    // for byte 8, whose first digit is C3 of block 3. Disagreeing inverted copies go unnoticed
    // here; CheckAccessText finds them.
    for (int block = 0; block < 4; ++block) {
        bits[block].C1 = DigitBit(digits7[3 - block]);
        bits[block].C2 = DigitBit(digits8[7 - block]);
        bits[block].C3 = DigitBit(digits8[3 - block]);
    }
    return bits;
}

SectorBits AccessBitsOfBytes(std::span<const std::uint8_t, 3> bytes) {
    const auto bit = [](std::uint8_t byte, int position) {
        return static_cast<std::int16_t>((byte >> position) & 1);
    };
    SectorBits bits{};
    // These are the same positions as in InterpretAccessText, counted from bit 0 instead of from
    // the left. bytes[0] holds inverted copies alone and is not read.
    for (int block = 0; block < 4; ++block) {
        bits[block].C1 = bit(bytes[1], 4 + block);
        bits[block].C2 = bit(bytes[2], block);
        bits[block].C3 = bit(bytes[2], 4 + block);
    }
    return bits;
}

} // namespace vessaro
