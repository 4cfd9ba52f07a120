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

std::optional<std::string> BlockZeroFault(const std::array<std::uint8_t, kBlockSize>& block0,
                                          CardKind kind) {
    const std::uint8_t bcc = block0[0] ^ block0[1] ^ block0[2] ^ block0[3];
    if (block0[kBccAt] != bcc)
        return "块 0 的 BCC 为 " + HexOf(block0[kBccAt]) + "，应为 " + HexOf(bcc) +
               "（4 字节 UID 的异或）";
    const std::vector<std::uint8_t> saks = SaksOfCard(kind);
    const std::uint8_t sak = block0[kSakAt];
    if (std::find(saks.begin(), saks.end(), sak) == saks.end())
        return "块 0 的 SAK 为 " + HexOf(sak) + "，M1 " + std::string(CardName(kind)) + " 卡应为 " +
               HexOf(saks.front());
    const std::uint8_t atqaLow = AtqaLowOf(kind);
    if (block0[kAtqaAt] != atqaLow || block0[kAtqaAt + 1] != 0x00)
        return "块 0 的 ATQA 为 " + HexText(std::span(block0).subspan(kAtqaAt, 2)) + "，M1 " +
               std::string(CardName(kind)) + " 卡（4 字节 UID）应为 " + HexOf(atqaLow) + "00";
    return std::nullopt;
}

} // namespace vessaro::cards
