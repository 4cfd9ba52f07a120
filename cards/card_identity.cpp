// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/card_identity.h"

#include <algorithm>

namespace vessaro::cards {
namespace {

struct SakRow {
    std::uint8_t sak;
    std::vector<CardKind> cards; // the likeliest first
    MagicHint hint;
};

// The SAKs of the MIFARE Classic family. The order matters to the block 0 check: a card kind's
// first SAK here is the one it expects.
const std::vector<SakRow>& SakTable() {
    static const std::vector<SakRow> table = {
        // MIFARE Classic 1K data sheet (MF1S50); MIFARE Plus 2K at security level 1 answers
        // the same, so a dump alone cannot tell the two sizes apart.
        {0x08, {CardKind::OneK, CardKind::TwoK}, MagicHint::None},
        // MIFARE Mini data sheet (MF1 IC S20).
        {0x09, {CardKind::Mini}, MagicHint::None},
        // MIFARE Classic 4K data sheet (MF1S70); MIFARE Plus 4K at security level 1.
        {0x18, {CardKind::FourK}, MagicHint::None},
        // MIFARE Classic 2K, as NXP's type identification note lists it.
        {0x19, {CardKind::TwoK}, MagicHint::None},
        // SmartMX controllers emulating a Classic 1K (the type identification note).
        {0x28, {CardKind::OneK}, MagicHint::None},
        // SmartMX controllers emulating a Classic 4K.
        {0x38, {CardKind::FourK}, MagicHint::None},
        // Infineon's Classic 1K-compatible chips set bit 7; clones copying them do too.
        {0x88, {CardKind::OneK, CardKind::TwoK}, MagicHint::ClonesOften},
        // A Mini with bit 7 set: no data sheet's, met on clones.
        {0x89, {CardKind::Mini}, MagicHint::ClonesOften},
        // A 4K with bit 7 set: Gemplus' 4K-compatible chips, and clones.
        {0x98, {CardKind::FourK}, MagicHint::ClonesOften},
    };
    return table;
}

const SakRow* RowOf(std::uint8_t sak) {
    const auto& table = SakTable();
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const SakRow& r) { return r.sak == sak; });
    return row == table.end() ? nullptr : &*row;
}

// PC/SC part 3's ATR of a storage card: the registered application id of the standard, then
// the card name (two bytes) and four bytes for future use, then the check byte.
constexpr std::array<std::uint8_t, 14> kStorageAtrHead = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C,
                                                          0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0x00};
constexpr std::size_t kCardNameAt = 14, kStorageAtrLength = 20;

// The card names part 3 gives the Classics (its second byte; the first is 00).
struct CardNameRow {
    std::uint8_t name;
    CardKind card;
};
constexpr std::array<CardNameRow, 3> kCardNames = {
    {{0x01, CardKind::OneK}, {0x02, CardKind::FourK}, {0x26, CardKind::Mini}}};

} // namespace

std::vector<CardKind> CardsOfSak(std::uint8_t sak) {
    const SakRow* row = RowOf(sak);
    return row ? row->cards : std::vector<CardKind>{};
}

MagicHint MagicHintOfSak(std::uint8_t sak) {
    const SakRow* row = RowOf(sak);
    return row ? row->hint : MagicHint::None;
}

std::optional<CardKind> ReadableCardOfSak(std::uint8_t sak) {
    const SakRow* row = RowOf(sak);
    if (!row || row->cards.front() == CardKind::TwoK)
        return std::nullopt;
    return row->cards.front();
}

std::vector<std::uint8_t> SaksOfCard(CardKind card) {
    std::vector<std::uint8_t> saks;
    for (const SakRow& row : SakTable()) {
        if (std::find(row.cards.begin(), row.cards.end(), card) != row.cards.end())
            saks.push_back(row.sak);
    }
    return saks;
}

bool IsDoubleSizeAtqa(std::uint8_t low, std::uint8_t high) {
    return (low & 0xC0) == 0x40 && high == 0x00;
}

std::optional<CardKind> ClassicKindOfAtr(std::span<const std::uint8_t> atr) {
    if (atr.size() != kStorageAtrLength ||
        !std::equal(kStorageAtrHead.begin(), kStorageAtrHead.end(), atr.begin()))
        return std::nullopt;
    // The check byte makes every byte after the first XOR to zero.
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < atr.size(); ++i)
        check ^= atr[i];
    if (check != 0)
        return std::nullopt;
    for (const CardNameRow& row : kCardNames) {
        if (atr[kCardNameAt] == row.name)
            return row.card;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> StorageCardAtr(std::optional<CardKind> kind) {
    // Sized once: growing it trips GCC 12's bounds warnings at -O3.
    std::vector<std::uint8_t> atr(kStorageAtrLength, 0x00);
    std::copy(kStorageAtrHead.begin(), kStorageAtrHead.end(), atr.begin());
    for (const CardNameRow& row : kCardNames) {
        if (kind == row.card)
            atr[kCardNameAt] = row.name;
    }
    std::uint8_t check = 0;
    for (std::size_t i = 1; i + 1 < atr.size(); ++i)
        check ^= atr[i];
    atr.back() = check;
    return atr;
}

} // namespace vessaro::cards
