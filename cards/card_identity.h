// SPDX-License-Identifier: GPL-3.0-or-later
// What a card says of itself before any key: its ATQA and SAK (as a libnfc device reports them,
// and as block 0 stores them) and the card name of a PC/SC storage-card ATR. One table of SAKs
// says which MIFARE Classic each may be and whether UID-changeable clones are known to answer
// with it; the reader backends, the block 0 check and the dump report all ask it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cards/card_kind.h"

namespace vessaro::cards {

// What a SAK hints about UID-changeable cards. A hint only: nothing but the card's answer to
// the unlock, or to a write of block 0, tells one.
enum class MagicHint {
    None,        // the data sheets' own value, answered by genuine cards and clones alike
    ClonesOften, // rare on genuine cards, common on clones that copy another card's block 0
};

// The MIFARE Classic cards a SAK may stand for, the likeliest first (08 is a 1K or a 2K);
// empty for a SAK no Classic answers with.
std::vector<CardKind> CardsOfSak(std::uint8_t sak);
MagicHint MagicHintOfSak(std::uint8_t sak);
// The SAKs a card of this kind answers with, the one it is expected to answer with first.
std::vector<std::uint8_t> SaksOfCard(CardKind card);

// The card a reader treats a card answering with `sak` as: the likeliest of CardsOfSak, when
// the card commands can read it (Mini, 1K and 4K); nullopt otherwise.
std::optional<CardKind> ReadableCardOfSak(std::uint8_t sak);

// Whether an ATQA, low byte first as block 0 stores it, announces a double-size (7-byte) UID:
// bits 7-6 of its low byte are 01 (ISO/IEC 14443-3).
bool IsDoubleSizeAtqa(std::uint8_t low, std::uint8_t high);

// The card a PC/SC part 3 storage-card ATR names, nullopt for any other ATR or card name.
std::optional<CardKind> ClassicKindOfAtr(std::span<const std::uint8_t> atr);
// The storage-card ATR a PC/SC reader makes up for a card of this kind, check byte included;
// card name 0000 for a card the readers do not read as a Classic (a 2K has no card name).
std::vector<std::uint8_t> StorageCardAtr(std::optional<CardKind> kind);

} // namespace vessaro::cards
