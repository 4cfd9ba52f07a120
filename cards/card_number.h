// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers controllers and card registers print for a UID. Readers hand the UID on in card
// order (as the anticollision gives it) or reversed, so every form comes in both orders, each
// named. A UID longer than four bytes gives its hex as it is and the other forms of its last
// four bytes, as four-byte readers see such a card.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vessaro::cards {

enum class ByteOrder { Card, Reversed };
std::string_view ByteOrderName(ByteOrder order); // "card", "reversed"

struct CardNumber {
    std::string form;  // "hex", "hex-reversed", "dec10", …, "w34-reversed"
    std::string value; // "A1B2C3D4", "2712847316", "178,50132", …
    ByteOrder order = ByteOrder::Card;
    std::string bytes; // the bytes the form is of, in the order it reads them ("B2C3D4")
    std::string label; // the form as people know it, in Chinese ("十位十进制（8H10D）")
};

// Every form, hex first. An empty UID gives none.
std::vector<CardNumber> CardNumbers(std::span<const std::uint8_t> uid);
// Whether the forms past hex are of the UID's last four bytes only.
bool NumbersOfLastBytes(std::span<const std::uint8_t> uid);

} // namespace vessaro::cards
