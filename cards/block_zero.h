// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a block 0 may be written to a UID-changeable card: a card left with a block 0 its
// reader cannot select with is lost (for good on a "gen2" card, which keeps no backdoor).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cards/card_kind.h"
#include "texts/card_texts.h"

namespace vessaro::cards {

// What is wrong with a block 0, by its code and parameters (texts/card_texts.h says it).
using texts::BlockZeroProblem;

// Why `block0` must not be written to a Classic card of `kind`, nullopt when it may: its BCC
// must be the XOR of a 4-byte UID, and its SAK and ATQA ones such a card answers with.
std::optional<BlockZeroProblem> CheckBlockZero(const std::array<std::uint8_t, kBlockSize>& block0,
                                               CardKind kind);

} // namespace vessaro::cards
