// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/card_texts.h"

namespace vessaro::texts {

std::string Sentence(BlockZeroText text, const BlockZeroTextParams& p) {
    switch (text) {
    case BlockZeroText::BadBcc:
        return "块 0 的 BCC 为 " + p.found + "，应为 " + p.expected + "（4 字节 UID 的异或）";
    case BlockZeroText::BadSak:
        return "块 0 的 SAK 为 " + p.found + "，M1 " + p.card + " 卡应为 " + p.expected;
    case BlockZeroText::BadAtqa:
        return "块 0 的 ATQA 为 " + p.found + "，M1 " + p.card + " 卡（4 字节 UID）应为 " +
               p.expected;
    }
    return {};
}

std::string RefusedBlockZero(BlockZeroText text, const BlockZeroTextParams& params) {
    return Sentence(text, params) + kBlockZeroLostText;
}

} // namespace vessaro::texts
