// SPDX-License-Identifier: GPL-3.0-or-later
// A card's contents as a reader wrote them: sixteen bytes a block, and for every byte whether
// the file knew it. Readers that cannot read a sector leave placeholders, and a placeholder is
// not data: it must never be written to a card as if it were.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_kind.h"

namespace vessaro::cards {

enum class DumpFormat { Bin, Eml, Json, Mct, Nfc };
// The number of formats, for the tables of their names: one past the last.
inline constexpr std::size_t kDumpFormats = static_cast<std::size_t>(DumpFormat::Nfc) + 1;

// Where the bytes came from: a file some tool wrote, or a card this program read. An unknown
// byte is the file's placeholder in one and what the reading could not read in the other.
enum class DumpOrigin { File, Card };

std::string_view FormatName(DumpFormat format); // "bin", "eml", "json", "mct", "nfc"
std::optional<DumpFormat> FormatNamed(std::string_view name);

class Dump {
public:
    static constexpr std::uint8_t kBothDigits = 0xFF;

    Dump(DumpFormat format, CardKind card);

    DumpFormat Format() const { return format_; }
    CardKind Card() const { return card_; }
    DumpOrigin Origin() const { return origin_; }
    void SetOrigin(DumpOrigin origin) { origin_ = origin; }

    // Only the UID as the file itself states it; most formats have none.
    const std::optional<std::vector<std::uint8_t>>& StatedUid() const { return uid_; }
    void SetStatedUid(std::vector<std::uint8_t> uid) { uid_ = std::move(uid); }
    // ATQA and SAK as the file states them, ATQA in block 0's order (04 00 for a 1K card).
    const std::optional<std::array<std::uint8_t, 2>>& StatedAtqa() const { return atqa_; }
    void SetStatedAtqa(std::array<std::uint8_t, 2> atqa) { atqa_ = atqa; }
    const std::optional<std::uint8_t>& StatedSak() const { return sak_; }
    void SetStatedSak(std::uint8_t sak) { sak_ = sak; }

    void SetByte(std::size_t offset, std::uint8_t value) {
        bytes_[offset] = value;
        known_[offset] = 1;
        digits_[offset] = kBothDigits;
    }
    // One hexadecimal digit of a byte (`high` for the first), as the phone-app text marks each
    // digit known or not. The byte counts as known once both of its digits are.
    void SetDigit(std::size_t offset, bool high, std::uint8_t value);
    // Which digits of the byte are known: 0xF0 the first, 0x0F the second, 0xFF both.
    std::uint8_t KnownDigits(std::size_t offset) const { return digits_[offset]; }
    // Every byte from `offset` on, all known.
    void SetBytes(std::size_t offset, std::span<const std::uint8_t> values);
    // `count` bytes from `offset` on become unknown again (a card write whose outcome is not
    // known); their old values are not to be trusted.
    void ForgetBytes(std::size_t offset, std::size_t count);
    std::span<const std::uint8_t, kBlockSize> Block(int block) const;
    // One flag a byte of the block, 1 where it is known.
    std::span<const std::uint8_t, kBlockSize> KnownFlags(int block) const {
        return std::span<const std::uint8_t, kBlockSize>(
            known_.data() + static_cast<std::size_t>(block) * kBlockSize, kBlockSize);
    }
    // Whether every byte in [first, first + count) of the block is known.
    bool Known(int block, std::size_t first = 0, std::size_t count = kBlockSize) const;

private:
    DumpFormat format_;
    CardKind card_;
    DumpOrigin origin_ = DumpOrigin::File;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> known_;  // 1 for a known byte
    std::vector<std::uint8_t> digits_; // a mask of the known digits, as KnownDigits gives it
    std::optional<std::vector<std::uint8_t>> uid_;
    std::optional<std::array<std::uint8_t, 2>> atqa_;
    std::optional<std::uint8_t> sak_;
};

// Upper-case hexadecimal, two digits a byte.
std::string HexText(std::span<const std::uint8_t> bytes);

} // namespace vessaro::cards
