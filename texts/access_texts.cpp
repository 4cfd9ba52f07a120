// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/access_texts.h"

namespace vessaro::texts {

std::string Sentence(AccessText text, const AccessTextParams& params) {
    if (text == AccessText::Malformed)
        return "控制字应为 8 位十六进制数字，已按现有字符解释。";
    std::string list;
    int lastBlock = -1;
    for (const AccessTextFlaw& flaw : params.flaws) {
        if (flaw.block != lastBlock) {
            list += (lastBlock < 0 ? "块" : "、块") + std::to_string(flaw.block);
            lastBlock = flaw.block;
        }
        list += " C" + std::to_string(flaw.bit);
    }
    return "控制字无效：取反位与控制位不一致（" + list + "），写入卡片将永久锁死该扇区！";
}

} // namespace vessaro::texts
