// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/issuing_texts.h"

namespace vessaro::texts {

std::string Sentence(LogText text, const LogTextParams& p) {
    switch (text) {
    case LogText::BadLine:
        return p.name + ":" + std::to_string(p.line) + ": " + p.expected;
    case LogText::CannotRead:
        return p.name + ": 无法读取发卡记录：" + p.reason;
    case LogText::CannotOpen:
        return p.name + ": 无法打开发卡记录：" + p.reason;
    case LogText::CannotWrite:
        return p.name + ": 无法写入发卡记录：" + p.reason;
    case LogText::NotRegular:
        return p.name + ": 发卡记录应为普通文件";
    case LogText::TornNotSet:
        return p.name + ": 无法移开发卡记录中不完整的最后一行：" + p.reason;
    case LogText::ReadOnly:
        return p.name + ": 发卡记录只读打开，不写入";
    case LogText::CannotLock:
        return p.name + ": 无法锁定发卡记录：" + p.reason;
    case LogText::Stopped:
        return p.name + ": 已按要求停止";
    case LogText::WriteFailed:
        break;
    }
    return p.reason;
}

std::string Sentence(CryptoText text, const CryptoTextParams& p) {
    if (text == CryptoText::FunctionMissing)
        return p.library + "（OpenSSL）中没有 " + p.function + "：" + p.detail;
    return "无法载入 " + p.library + "（OpenSSL，派生密码与配置摘要要用）：" + p.detail +
           "；请安装 libssl3";
}

} // namespace vessaro::texts
