// SPDX-License-Identifier: GPL-3.0-or-later
// What one card is to hold, as a dump whose known bytes are exactly what will be written: the
// profile's sectors for this card's UID and number, or transport settings for a card returned.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "cards/dump.h"
#include "issuing/card_profile.h"

namespace vessaro::issuing {

struct CardPlan {
    cards::Dump dump;
    std::set<int> sectors; // those the dump knows something of
};

// The profile's data blocks and trailers, keys derived for `uid`, and the card number in its
// block when the profile has one.
CardPlan PlanCard(const Profile& profile, cards::CardKind kind, std::span<const std::uint8_t> uid,
                  std::optional<std::uint64_t> serial);

// Transport settings in the sectors (every sector of the card when empty): data blocks 00
// (block 0 left alone), trailers FFFFFFFFFFFF FF078069 FFFFFFFFFFFF.
CardPlan PlanTransport(cards::CardKind kind, const std::set<int>& sectors);

} // namespace vessaro::issuing
