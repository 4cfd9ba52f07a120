// SPDX-License-Identifier: GPL-3.0-or-later
// Per-card keys: a master key diversified over what tells one card and one key from another, as
// NXP's AN10922 does it for AES-128 (an AES-CMAC over 0x01 and the diversification input), so
// that one card's keys, once known, open no other card.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/classic_card.h"

namespace vessaro::issuing {

using AesKey = std::array<std::uint8_t, 16>;

// The diversified AES-128 key for the input M (1 to 31 bytes): the last AES-CMAC block of
// 0x01 ‖ M, padded to 32 bytes.
AesKey DiversifyAes128(const AesKey& master, std::span<const std::uint8_t> input);

// The input M of a sector key: UID ‖ sector ‖ 0x0A (key A) or 0x0B (key B) ‖ system.
std::vector<std::uint8_t> SectorKeyInput(std::span<const std::uint8_t> uid, int sector,
                                         reader::KeyKind kind,
                                         std::span<const std::uint8_t> system);

// The first six bytes of the diversified key: a card's key for one sector and kind.
reader::Key DeriveSectorKey(const AesKey& master, std::span<const std::uint8_t> uid, int sector,
                            reader::KeyKind kind, std::span<const std::uint8_t> system);

} // namespace vessaro::issuing
