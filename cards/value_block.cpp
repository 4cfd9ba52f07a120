// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/value_block.h"

namespace vessaro::cards {
namespace {

constexpr std::uint8_t Inverted(std::uint8_t byte) {
    return static_cast<std::uint8_t>(~byte);
}

} // namespace

std::array<std::uint8_t, kBlockSize> EncodeValueBlock(const ValueBlock& value) {
    std::array<std::uint8_t, kBlockSize> block{};
    const auto bits = static_cast<std::uint32_t>(value.value);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
        block[i] = byte;
        block[4 + i] = Inverted(byte);
        block[8 + i] = byte;
    }
    block[12] = block[14] = value.address;
    block[13] = block[15] = Inverted(value.address);
    return block;
}

ValueBlockCheck CheckValueBlock(std::span<const std::uint8_t, kBlockSize> block) {
    ValueBlockCheck check{true, true, true};
    for (std::size_t i = 0; i < 4; ++i) {
        check.inverseAgrees = check.inverseAgrees && block[4 + i] == Inverted(block[i]);
        check.copyAgrees = check.copyAgrees && block[8 + i] == block[i];
    }
    check.addressAgrees =
        block[13] == Inverted(block[12]) && block[14] == block[12] && block[15] == block[13];
    return check;
}

std::string ValueBlockCheck::Disagreements() const {
    std::string text;
    const auto add = [&](bool agrees, const char* part) {
        if (!agrees)
            text += (text.empty() ? "" : "、") + std::string(part);
    };
    add(inverseAgrees, "值的反码（字节 4-7）");
    add(copyAgrees, "值的副本（字节 8-11）");
    add(addressAgrees, "地址字节（字节 12-15）");
    return text;
}

std::optional<ValueBlock> DecodeValueBlock(std::span<const std::uint8_t, kBlockSize> block) {
    if (!CheckValueBlock(block).Valid())
        return std::nullopt;
    const std::uint32_t bits =
        block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24;
    return ValueBlock{static_cast<std::int32_t>(bits), block[12]};
}

} // namespace vessaro::cards
