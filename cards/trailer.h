// SPDX-License-Identifier: GPL-3.0-or-later
// A sector trailer, the block that guards its sector: key A in bytes 0 to 5, the four access
// bytes in 6 to 9 (6 to 8 hold the access bits, 9 is free), key B in 10 to 15. A dump may know
// only some of its bytes; a trailer says what it knows of each part.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "cards/card_kind.h"
#include "rules/access_text.h"

namespace vessaro::cards {

class Dump;

inline constexpr std::size_t kKeySize = TrailerLayout::kKeyBytes;
inline constexpr std::size_t kAccessSize = TrailerLayout::kAccessBytes;
using Key = std::array<std::uint8_t, kKeySize>;
using AccessBytes = std::array<std::uint8_t, kAccessSize>;
using BlockBytes = std::array<std::uint8_t, kBlockSize>;

class Trailer {
public:
    // Nothing known.
    Trailer() = default;
    // A trailer to write: the access bytes, and the keys that are given.
    Trailer(const std::optional<Key>& keyA, const AccessBytes& access,
            const std::optional<Key>& keyB);
    // Every byte known, as a card holds it.
    static Trailer OfBlock(std::span<const std::uint8_t, kBlockSize> block);
    // Known where `known` says so (non-zero).
    template <typename Flag>
    static Trailer OfBlock(std::span<const std::uint8_t, kBlockSize> block,
                           std::span<const Flag, kBlockSize> known) {
        Trailer trailer;
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            trailer.bytes_[i] = block[i];
            trailer.known_[i] = known[i] != Flag{};
        }
        return trailer;
    }
    static Trailer InDump(const Dump& dump, int sector);

    std::optional<Key> KeyA() const;
    std::optional<AccessBytes> Access() const;
    std::optional<Key> KeyB() const;
    // Bytes 6 to 8, which hold every access bit and its inverted copy.
    std::optional<std::array<std::uint8_t, TrailerLayout::kAccessBitBytes>> AccessBitBytes() const;

    void SetKeyA(const Key& key);
    void SetAccess(const AccessBytes& access);
    // Bytes 6 to 8 alone; byte 9 stays as it is.
    void SetAccessBits(const std::array<std::uint8_t, TrailerLayout::kAccessBitBytes>& bytes);
    void SetKeyB(const Key& key);
    // Every byte `change` knows replaces this trailer's; the others stay as they are.
    void Apply(const Trailer& change);

    // Sets the bytes this trailer knows in the sector's trailer block; the others stay as the
    // dump has them.
    void StoreIn(Dump& dump, int sector) const;

    // The block; an unknown byte reads as 0.
    const BlockBytes& Block() const { return bytes_; }
    const std::array<bool, kBlockSize>& Known() const { return known_; }
    bool FullyKnown() const;

    friend bool operator==(const Trailer&, const Trailer&) = default;

private:
    template <std::size_t N> std::optional<std::array<std::uint8_t, N>> Part(std::size_t at) const;
    void SetPart(std::size_t at, std::span<const std::uint8_t> bytes);

    BlockBytes bytes_{};
    std::array<bool, kBlockSize> known_{};
};

} // namespace vessaro::cards
