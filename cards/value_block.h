// SPDX-License-Identifier: GPL-3.0-or-later
// A value block: a signed 32-bit value stored three times (as is, inverted, as is, least
// significant byte first) and an address byte four times (as is, inverted, as is, inverted).
// The card's increment, decrement, restore and transfer refuse a block whose copies disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cards/card_kind.h"

namespace vessaro::cards {

struct ValueBlock {
    std::int32_t value = 0;
    std::uint8_t address = 0;
    friend bool operator==(const ValueBlock&, const ValueBlock&) = default;
};

std::array<std::uint8_t, kBlockSize> EncodeValueBlock(const ValueBlock& block);

// Which parts of a block laid out as a value block agree with its first copy of the value.
struct ValueBlockCheck {
    bool inverseAgrees = false; // bytes 4-7 are bytes 0-3 inverted
    bool copyAgrees = false;    // bytes 8-11 are bytes 0-3
    bool addressAgrees = false; // bytes 12-15 are A, ~A, A, ~A
    bool Valid() const { return inverseAgrees && copyAgrees && addressAgrees; }
    // What disagrees, as people read it ("值的反码、地址字节"); empty for a valid block.
    std::string Disagreements() const;
};

ValueBlockCheck CheckValueBlock(std::span<const std::uint8_t, kBlockSize> block);
// The value and address of a valid value block; nullopt for any other block.
std::optional<ValueBlock> DecodeValueBlock(std::span<const std::uint8_t, kBlockSize> block);

} // namespace vessaro::cards
