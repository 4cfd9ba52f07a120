// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump.h"

#include <algorithm>
#include <array>

namespace vessaro::cards {
namespace {

constexpr std::string_view kFormatNames[] = {"bin", "eml", "json", "mct", "nfc"};
static_assert(std::size(kFormatNames) == kDumpFormats);

} // namespace

std::string_view FormatName(DumpFormat format) {
    return kFormatNames[static_cast<std::size_t>(format)];
}

std::optional<DumpFormat> FormatNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kFormatNames); ++i) {
        if (kFormatNames[i] == name)
            return static_cast<DumpFormat>(i);
    }
    return std::nullopt;
}

Dump::Dump(DumpFormat format, CardKind card)
    : format_(format), card_(card), bytes_(ByteCount(card), 0), known_(ByteCount(card), 0),
      digits_(ByteCount(card), 0) {}

void Dump::SetBytes(std::size_t offset, std::span<const std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(offset), values.size(), 1);
    std::fill_n(digits_.begin() + static_cast<std::ptrdiff_t>(offset), values.size(), kBothDigits);
}

void Dump::ForgetBytes(std::size_t offset, std::size_t count) {
    const auto start = static_cast<std::ptrdiff_t>(offset);
    std::fill_n(bytes_.begin() + start, count, 0);
    std::fill_n(known_.begin() + start, count, 0);
    std::fill_n(digits_.begin() + start, count, 0);
}

void Dump::SetDigit(std::size_t offset, bool high, std::uint8_t value) {
    const std::uint8_t mask = high ? 0xF0 : 0x0F;
    const std::uint8_t shifted = static_cast<std::uint8_t>(high ? value << 4 : value & 0x0F);
    bytes_[offset] = static_cast<std::uint8_t>((bytes_[offset] & ~mask) | shifted);
    digits_[offset] |= mask;
    known_[offset] = digits_[offset] == kBothDigits ? 1 : 0;
}

std::span<const std::uint8_t, kBlockSize> Dump::Block(int block) const {
    return std::span<const std::uint8_t, kBlockSize>(
        bytes_.data() + static_cast<std::size_t>(block) * kBlockSize, kBlockSize);
}

bool Dump::Known(int block, std::size_t first, std::size_t count) const {
    const auto start = known_.begin() + static_cast<std::ptrdiff_t>(block * kBlockSize + first);
    return std::find(start, start + static_cast<std::ptrdiff_t>(count), 0) ==
           start + static_cast<std::ptrdiff_t>(count);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

} // namespace vessaro::cards
