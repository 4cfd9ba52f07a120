// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/block_zero.h"

#include <algorithm>
#include <vector>

#include "cards/card_identity.h"
#include "cards/dump.h"

namespace vessaro::cards {
namespace {

// A 4-byte UID's block 0: UID, BCC, SAK, then the ATQA low byte first.
constexpr std::size_t kBccAt = 4, kSakAt = 5, kAtqaAt = 6;

// The ATQA's low byte a 4-byte-UID Classic answers with (its high byte is 00).
std::uint8_t AtqaLowOf(CardKind kind) {
    return kind == CardKind::FourK ? 0x02 : 0x04;
}

std::string HexOf(std::uint8_t byte) {
    return HexText(std::span(&byte, 1));
}

} // namespace

std::optional<BlockZeroProblem> CheckBlockZero(const std::array<std::uint8_t, kBlockSize>& block0,
                                               CardKind kind) {
    using texts::BlockZeroText;
    const std::uint8_t bcc = block0[0] ^ block0[1] ^ block0[2] ^ block0[3];
    if (block0[kBccAt] != bcc)
        return BlockZeroProblem{BlockZeroText::BadBcc,
                                {.found = HexOf(block0[kBccAt]), .expected = HexOf(bcc)}};
    const std::vector<std::uint8_t> saks = SaksOfCard(kind);
    const std::uint8_t sak = block0[kSakAt];
    const std::string card(CardName(kind));
    if (std::find(saks.begin(), saks.end(), sak) == saks.end())
        return BlockZeroProblem{
            BlockZeroText::BadSak,
            {.found = HexOf(sak), .expected = HexOf(saks.front()), .card = card}};
    const std::uint8_t atqaLow = AtqaLowOf(kind);
    if (block0[kAtqaAt] != atqaLow || block0[kAtqaAt + 1] != 0x00)
        return BlockZeroProblem{BlockZeroText::BadAtqa,
                                {.found = HexText(std::span(block0).subspan(kAtqaAt, 2)),
                                 .expected = HexOf(atqaLow) + "00",
                                 .card = card}};
    return std::nullopt;
}

} // namespace vessaro::cards
