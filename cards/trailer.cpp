// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/trailer.h"

#include <algorithm>

#include "cards/dump.h"

namespace vessaro::cards {
namespace {

// Keeps a sector trailer as sixteen bytes with a parallel flag for each saying whether it is
// known. The setters and Apply write bytes and raise their flags together, and the getters go
// through Part, which yields a value only when its whole range is known. InDump takes a copy of a
// dump's trailer block, so changes reach a dump only through StoreIn, which writes the known bytes
// alone.
constexpr std::size_t kKeyAAt = TrailerLayout::kKeyAAt, kAccessAt = TrailerLayout::kAccessAt,
                      kKeyBAt = TrailerLayout::kKeyBAt;

} // namespace

Trailer::Trailer(const std::optional<Key>& keyA, const AccessBytes& access,
                 const std::optional<Key>& keyB) {
    // A key left out stays unknown, so StoreIn will not overwrite the one in the dump.
    if (keyA)
        SetKeyA(*keyA);
    SetAccess(access);
    if (keyB)
        SetKeyB(*keyB);
}

Trailer Trailer::OfBlock(std::span<const std::uint8_t, kBlockSize> block) {
    Trailer trailer;
    std::copy(block.begin(), block.end(), trailer.bytes_.begin());
    trailer.known_.fill(true);
    return trailer;
}

Trailer Trailer::InDump(const Dump& dump, int sector) {
    const int block = TrailerBlock(sector);
    return OfBlock(dump.Block(block), dump.KnownFlags(block));
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> Trailer::Part(std::size_t at) const {
    // One unknown byte withholds the whole part; otherwise its placeholder 0 would pass for a real
    // key or access byte.
    if (!std::all_of(known_.begin() + static_cast<std::ptrdiff_t>(at),
                     known_.begin() + static_cast<std::ptrdiff_t>(at + N),
                     [](bool k) { return k; }))
        return std::nullopt;
    std::array<std::uint8_t, N> part{};
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), N, part.begin());
    return part;
}

std::optional<Key> Trailer::KeyA() const {
    return Part<kKeySize>(kKeyAAt);
}

std::optional<AccessBytes> Trailer::Access() const {
    return Part<kAccessSize>(kAccessAt);
}

std::optional<Key> Trailer::KeyB() const {
    return Part<kKeySize>(kKeyBAt);
}

std::optional<std::array<std::uint8_t, TrailerLayout::kAccessBitBytes>>
Trailer::AccessBitBytes() const {
    return Part<TrailerLayout::kAccessBitBytes>(kAccessAt);
}

// The caller must keep at + bytes.size() within the block: key B, for example, starts at 10 and
// its six bytes end exactly at 16.
void Trailer::SetPart(std::size_t at, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(), true);
}

void Trailer::SetKeyA(const Key& key) {
    SetPart(kKeyAAt, key);
}

void Trailer::SetAccess(const AccessBytes& access) {
    SetPart(kAccessAt, access);
}

void Trailer::SetAccessBits(const std::array<std::uint8_t, TrailerLayout::kAccessBitBytes>& bytes) {
    SetPart(kAccessAt, bytes);
}

void Trailer::SetKeyB(const Key& key) {
    SetPart(kKeyBAt, key);
}

void Trailer::Apply(const Trailer& change) {
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        // Known bytes never become unknown here, and where both trailers know a byte, the change
        // wins.
        if (change.known_[i]) {
            bytes_[i] = change.bytes_[i];
            known_[i] = true;
        }
    }
}

void Trailer::StoreIn(Dump& dump, int sector) const {
    // SetByte counts from the start of the dump: sector 1 has trailer block 7, so base is 112 and
    // key B begins at 122.
    const std::size_t base = static_cast<std::size_t>(TrailerBlock(sector)) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        if (known_[i])
            dump.SetByte(base + i, bytes_[i]);
    }
}

bool Trailer::FullyKnown() const {
    return std::all_of(known_.begin(), known_.end(), [](bool k) { return k; });
}

} // namespace vessaro::cards
