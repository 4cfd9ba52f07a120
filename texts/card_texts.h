// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of card data that must not be written: the cards library carries a code
// and its parameters out, and the sentence comes from here, for both front ends and the tests.
#pragma once

#include <string>

namespace vessaro::texts {

// Why a block 0 would leave a card no reader selects.
enum class BlockZeroText {
    BadBcc,  // its BCC is `found`, the XOR of the 4-byte UID is `expected`
    BadSak,  // its SAK is `found`, a `card` card answers `expected`
    BadAtqa, // its ATQA is `found`, a `card` card with a 4-byte UID answers `expected`
};

struct BlockZeroTextParams {
    std::string found{};    // hex, as on the card
    std::string expected{}; // hex
    std::string card{};     // "Mini", "1K", "4K"
};

// What is wrong with a block 0, by its code and parameters.
struct BlockZeroProblem {
    BlockZeroText text = BlockZeroText::BadBcc;
    BlockZeroTextParams params{};
};

std::string Sentence(BlockZeroText text, const BlockZeroTextParams& params);
// The same, with why such a block 0 is refused: the card would be lost.
std::string RefusedBlockZero(BlockZeroText text, const BlockZeroTextParams& params);

// Why a bad block 0 is refused, said after the fault.
inline constexpr const char* kBlockZeroLostText =
    "：写入 UID 可改写卡后，读卡器再也选不中它（gen2 卡无法挽回）";

} // namespace vessaro::texts
