// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/issuing_texts.h"

#include "texts/system_error_texts.h"

namespace vessaro::texts {

std::string Sentence(const LogLineFault& fault) {
    switch (fault.text) {
    case LogLineText::NotAnEntry:
        break;
    case LogLineText::SerialNegative:
        return "卡号 serial 应为不小于 0 的整数，实为 " + fault.given;
    case LogLineText::SerialNotInteger:
        return "卡号 serial 应为整数，实为 " + fault.given;
    case LogLineText::SerialPast64Bits:
        return "卡号 serial 超出 64 位整数的范围";
    case LogLineText::SerialMistyped:
        return "卡号 serial 应为不小于 0 的整数";
    case LogLineText::SerialPastProfile:
        return "卡号 " + std::to_string(fault.serial) + " 超出配置的卡号字节能存的范围（最大 " +
               std::to_string(fault.highest) + "）";
    }
    return "应为发卡记录的一行 JSON（含 uid、result，serial 可缺）";
}

std::string Sentence(LogText text, const LogTextParams& p) {
    switch (text) {
    case LogText::BadLine:
        return p.name + ":" + std::to_string(p.line) + ": " + Sentence(p.fault);
    case LogText::CannotRead:
        return p.name + ": 无法读取发卡记录：" + SystemErrorText(p.error);
    case LogText::CannotOpen:
        return p.name + ": 无法打开发卡记录：" + SystemErrorText(p.error);
    case LogText::CannotWrite:
        return p.name + ": 无法写入发卡记录：" + SystemErrorText(p.error);
    case LogText::NotRegular:
        return p.name + ": 发卡记录应为普通文件";
    case LogText::TornNotSet:
        return p.name + ": 无法移开发卡记录中不完整的最后一行：" + SystemErrorText(p.error);
    case LogText::ReadOnly:
        return p.name + ": 发卡记录只读打开，不写入";
    case LogText::CannotLock:
        return p.name + ": 无法锁定发卡记录：" + SystemErrorText(p.error);
    case LogText::Stopped:
        return p.name + ": 已按要求停止";
    case LogText::WriteFailed:
        break;
    }
    return SystemErrorText(p.error);
}

std::string Sentence(const TornLine& torn) {
    const std::string where = torn.name + ":" + std::to_string(torn.line) + ": ";
    if (torn.text == TornLineText::NotCounted)
        return where + "最后一行不完整，不计入（" + torn.excerpt + "）";
    std::string notice =
        where + "最后一行不完整（" + torn.excerpt + "，可能是程序中断或磁盘已满）" +
        (torn.text == TornLineText::SetAside ? "，已移到 " + torn.aside : std::string("，不计入"));
    if (!torn.uid.empty())
        notice += "；UID " + torn.uid + " 的卡按中断处理";
    return notice;
}

std::string Sentence(CryptoText text, const CryptoTextParams& p) {
    if (text == CryptoText::FunctionMissing)
        return p.library + "（OpenSSL）中没有 " + p.function + "：" + p.detail;
    return "无法载入 " + p.library + "（OpenSSL，派生密码与配置摘要要用）：" + p.detail +
           "；请安装 libssl3";
}

namespace {

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : std::string(separator)) + part;
    return text;
}

std::string CardIssueOwn(CardIssueText text, const CardIssueParams& p) {
    switch (text) {
    case CardIssueText::Nothing:
        break;
    case CardIssueText::WrongKind:
        return "卡片为 " + p.card + "，配置只接受 " + Joined(p.kinds, "、");
    case CardIssueText::IssuedBefore:
        return "已发过（加 --again 重发）";
    case CardIssueText::NumbersUsedUp:
        return "卡号已用完：" + std::to_string(p.bytes) + " 个字节能存的卡号都已发出";
    case CardIssueText::Unverified:
        return "有块写入后校验不符";
    case CardIssueText::ReaderFailed:
        return p.reader ? Sentence(p.reader->text, p.reader->params) : std::string();
    case CardIssueText::AsProfile:
        if (!p.directory)
            return "每个扇区都与配置相符";
        return std::string("每个扇区都与配置相符，") +
               (p.ndef ? "应用目录与 NDEF 消息" : "应用目录") + "也与配置相符";
    case CardIssueText::NotAsProfile:
        return "与配置不同：" + Joined(p.notes, "；");
    case CardIssueText::WrittenNotLogged:
        break;
    }
    return {};
}

} // namespace

std::string Sentence(CardIssueText text, const CardIssueParams& p) {
    const std::string log = p.log ? Sentence(p.log->text, p.log->params) : std::string();
    if (text == CardIssueText::WrittenNotLogged)
        return "卡片已写入（卡号 " + std::to_string(p.serial) + "），但未能记入发卡记录：" + log;
    const std::string own = CardIssueOwn(text, p);
    return own + (own.empty() || log.empty() ? "" : "；") + log;
}

} // namespace vessaro::texts
