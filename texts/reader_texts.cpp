// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/reader_texts.h"

namespace vessaro::texts {
namespace {

std::string Reader(const std::string& name) {
    return "读卡器“" + name + "”";
}

std::string NameList(const std::vector<std::string>& readers) {
    std::string list;
    for (const std::string& reader : readers)
        list += (list.empty() ? "“" : "、“") + reader + "”";
    return list;
}

std::string Sector(const ReaderTextParams& params) {
    return "扇区 " + std::to_string(params.sector);
}

std::string Waited(const ReaderTextParams& params) {
    return std::to_string(params.seconds.value_or(0)) + " 秒";
}

} // namespace

std::string StepText(Step step) {
    switch (step) {
    case Step::ReadAtr:
        return "读取 ATR";
    case Step::Transmit:
        return "传输命令";
    case Step::Reconnect:
        return "重新连接卡片";
    case Step::ReadUid:
        return "读取 UID";
    case Step::LoadKey:
        return "载入密码";
    case Step::Authenticate:
        return "验证密码";
    case Step::ReadBlock:
        return "读块";
    case Step::WriteBlock:
        return "写块";
    case Step::ValueOperation:
        return "数值操作";
    case Step::TransferValue:
        return "传送数值";
    case Step::None:
        break;
    }
    return {};
}

std::string Sentence(ReaderText text, const ReaderTextParams& p) {
    switch (text) {
    case ReaderText::ServiceDown:
        return "PC/SC 服务（pcscd）未运行，或已停止";
    case ReaderText::CardHeldElsewhere:
        return Reader(p.reader) + "中的卡片正被另一个程序使用";
    case ReaderText::CardHeldTooLong:
        return Reader(p.reader) + "中的卡片正被另一个程序使用（已等待 " + Waited(p) +
               "）；请等它用完读卡器后重试";
    case ReaderText::CardHeldWaiting:
        return Reader(p.reader) + "中的卡片正被另一个程序使用，最多等待 " + Waited(p) + "……";
    case ReaderText::CannotConnect:
        return "无法连接" + Reader(p.reader) + "中的卡片（PC/SC 错误 " + p.code + "）";
    case ReaderText::ReaderGoneOrServiceDown:
        return Reader(p.reader) + "已断开，或 PC/SC 服务（pcscd）已停止";
    case ReaderText::CardLeft:
        return "卡片已离开" + Reader(p.reader) +
               (p.step == Step::None ? "" : "（" + StepText(p.step) + "时）");
    case ReaderText::StepFailed:
        return Reader(p.reader) + StepText(p.step) + "失败（PC/SC 错误 " + p.code + "）";
    case ReaderText::WaitForCardCancelled:
        return "已取消等待卡片";
    case ReaderText::ReaderDisconnected:
        return "读卡器已断开";
    case ReaderText::ServiceError:
        return "PC/SC 服务出错（错误 " + p.code + "）";
    case ReaderText::LibnfcUnavailable:
        return "libnfc 无法初始化";
    case ReaderText::DeviceLost:
        return Reader(p.reader) + "已断开：" + p.detail;
    case ReaderText::NamedDeviceUnavailable:
        return Reader(p.reader) + "无法打开：设备不存在，或正被另一个程序使用";
    case ReaderText::DeviceCannotOpen:
        return Reader(p.reader) + "无法打开";
    case ReaderText::NoLibnfcDevice:
        return "没有找到 libnfc 设备：请用 --reader 指明，如 pn532_uart:/dev/ttyUSB0";
    case ReaderText::SeveralLibnfcDevices:
        return "有多台 libnfc 设备，请用 --reader 指明一台";
    case ReaderText::WaitForReaderCancelled:
        return "已取消等待读卡器";
    case ReaderText::NoRawFrames:
        return Reader(p.reader) + "发不出原始帧";
    case ReaderText::NotClassic:
        return Reader(p.reader) +
               "中的卡片不是 M1 卡（MIFARE Classic Mini、1K 或 4K），不能读写；ATR 为 " + p.detail;
    case ReaderText::ServiceStoppedMidway:
        return "PC/SC 服务（pcscd）已停止，与" + Reader(p.reader) + "的传输中断";
    case ReaderText::CancelledAfterLostAnswer:
        return "已取消：" + Reader(p.reader) + "的一条命令未得到应答，未再等待看卡片是否离开";
    case ReaderText::IncompleteAnswer:
        return Reader(p.reader) + "的应答不完整（" + std::to_string(p.count) + " 字节），传输失败";
    case ReaderText::NoUid:
        return Reader(p.reader) + "未能读出卡片 UID";
    case ReaderText::KeyNotLoaded:
        return Reader(p.reader) + "不接受载入的密码";
    case ReaderText::BadBlockAnswer:
        return Reader(p.reader) + "读块 " + std::to_string(p.block) + " 的应答长度不对";
    case ReaderText::NoValueCommands:
        return Reader(p.reader) + "不支持数值块命令（加值、减值、恢复）";
    case ReaderText::ValueOnlyInPlace:
        return Reader(p.reader) + "只能把数值存回块 " + std::to_string(p.block) + " 本身";
    case ReaderText::NoReaders:
        return "没有找到读卡器：请连接读卡器后重试";
    case ReaderText::NoReaderNamed:
        return "没有名称含“" + p.part + "”的读卡器；已连接的读卡器：" + NameList(p.readers);
    case ReaderText::NoCard: {
        const std::string where = p.readers.size() == 1
                                      ? Reader(p.readers.front()) + "中没有卡片"
                                      : "读卡器 " + NameList(p.readers) + " 中都没有卡片";
        return p.seconds ? where + "（已等待 " + Waited(p) + "）" : where;
    }
    case ReaderText::ReadingCancelled:
        return "已取消读卡";
    case ReaderText::NotGen1a:
        return Reader(p.reader) + "中的卡片不应答 gen1a 解锁（7 位的 40、43），不是 gen1a 卡";
    case ReaderText::BackdoorNeedsLibnfc:
        return Reader(p.reader) +
               "是 PC/SC 读卡器，发不出 gen1a 后门所需的原始帧：写回块 0 须用 libnfc 设备（如 "
               "PN532 板），请用 --reader 指明";
    case ReaderText::CardLeftAfterUnlock:
        return "卡片已离开" + Reader(p.reader) + "（解锁之后）";
    case ReaderText::BackdoorCardLeft:
        return "卡片已离开" + Reader(p.reader) + "（经后门读块 " + std::to_string(p.block) +
               " 时）";
    case ReaderText::BackdoorBadAnswer:
        return Reader(p.reader) + "经后门读块 " + std::to_string(p.block) + " 的应答不对";
    case ReaderText::BackdoorNotWritten:
        return "经后门写块 " + std::to_string(p.block) + "时卡片未应答，未写入（" +
               Reader(p.reader) + "）";
    case ReaderText::BackdoorWriteUnconfirmed:
        return "经后门写块 " + std::to_string(p.block) + "时卡片未确认，该块的内容未知（" +
               Reader(p.reader) + "）";
    case ReaderText::BackdoorReadBackDiffers:
        return "经后门写块 " + std::to_string(p.block) + "后读回的内容不符";
    case ReaderText::NoKeyForBlockZero:
        return "没有密码能打开扇区 0，不能写块 0";
    case ReaderText::NoKeyOpensSector:
        return Sector(p) + "：密码表中没有能打开它的 A密码或 B密码";
    case ReaderText::TrailerUnreadable:
        return Sector(p) + "：读不出密码块，无法确认当前控制字是否允许写入";
    case ReaderText::TrailerBlockedOnCard:
        return Sector(p) + "：卡上的密码块已锁死，不能再写入";
    case ReaderText::KeyAUnknownOnCard:
        return Sector(p) + "：卡上的 A密码未知（只有 B密码能打开该扇区），须给出要写入的 A密码";
    case ReaderText::KeyBUnknownOnCard:
        return Sector(p) + "：卡上的 B密码未知，须给出要写入的 B密码";
    case ReaderText::CardRefusedBlock:
        return "卡片拒绝写入块 " + std::to_string(p.block);
    case ReaderText::FreezeNotConfirmed:
        return Sector(p) + "：写入后控制字将无法再更改，未经确认，不写入任何块";
    case ReaderText::StoppedAsAsked:
        return "已按要求停止";
    case ReaderText::CardSwapped:
        return "读卡器中的卡片已换成 UID " + p.detail + "，不是确认写入的 UID " + p.expected +
               "；未写入";
    case ReaderText::ChangeNotConfirmed:
        return "未确认，没有写入";
    case ReaderText::CloneStoppedBeforeBlock0:
        return "已按要求停止，块 0 未写入";
    case ReaderText::NdefTooLarge:
        return "NDEF 消息 " + std::to_string(p.count) + " 字节，这张 " + p.detail + " 卡放不下";
    case ReaderText::NdefSectorsNotFree:
        return "扇区 " + p.detail +
               " 不是空闲的（数据不全为 00 或密码块不是出厂设置），写入会覆盖它们；确认请加 --yes";
    }
    return {};
}

} // namespace vessaro::texts
