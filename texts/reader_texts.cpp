// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/reader_texts.h"

#include "texts/serial_device.h"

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

std::string OpenProblem(DeviceOpenProblem problem) {
    switch (problem) {
    case DeviceOpenProblem::NoSuchDevice:
        return "没有这个设备";
    case DeviceOpenProblem::NoPermission:
        return "没有读写它的权限";
    case DeviceOpenProblem::NoAnswer:
        return "设备没有应答，或不是 libnfc 能用的读卡器";
    case DeviceOpenProblem::Unknown:
        break;
    }
    return "设备不存在，或没有应答";
}

std::string BlockName(int block) {
    return "块 " + std::to_string(block);
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string list;
    for (int number : numbers)
        list += (list.empty() ? "" : "、") + std::to_string(number);
    return list;
}

std::string KeyName(KeyText key) {
    return key == KeyText::A ? "A密码" : "B密码";
}

// "只有B密码（未知）可", "A密码或B密码可", "任何密码都不可".
std::string WhoMay(const KeysThatMay& may) {
    std::vector<std::string> names;
    if (may.a)
        names.push_back(KeyName(KeyText::A) + (may.aKnown ? "" : "（未知）"));
    if (may.b)
        names.push_back(KeyName(KeyText::B) + (may.bKnown ? "" : "（未知）"));
    if (names.empty())
        return "任何密码都不可";
    if (names.size() == 1)
        return "只有" + names[0] + "可";
    return names[0] + "或" + names[1] + "可";
}

std::string ActionLabel(ValueActionText action) {
    switch (action) {
    case ValueActionText::Get:
        return "读取";
    case ValueActionText::Set:
        return "写入";
    case ValueActionText::Increment:
        return "加值";
    case ValueActionText::Decrement:
        return "减值";
    case ValueActionText::Copy:
        break;
    }
    return "恢复并传送";
}

std::string BlockZeroFault(const ReaderTextParams& p) {
    return p.blockZero ? Sentence(p.blockZero->text, p.blockZero->params) : std::string();
}

// What a stopped writing had done: the block left unknown, then those written before it.
std::string WritingDone(const WritingSoFar& writing) {
    std::string said;
    if (writing.unknownBlock)
        said +=
            "：写入" + BlockName(*writing.unknownBlock) + " 时中断，该块的内容未知（可能已写入）";
    if (writing.written)
        said += writing.written->empty() ? "；此前没有写入任何块"
                                         : "；此前已写入块 " + NumberList(*writing.written);
    return said;
}

std::string Reason(ReaderText text, const ReaderTextParams& p);

} // namespace

std::string TrailerPartName(TrailerPartText part) {
    switch (part) {
    case TrailerPartText::KeyA:
        return "A密码";
    case TrailerPartText::Access:
        return "控制字";
    case TrailerPartText::KeyB:
        break;
    }
    return "B密码";
}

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
    return Reason(text, p) + WritingDone(p.writing);
}

namespace {

std::string Reason(ReaderText text, const ReaderTextParams& p) {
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
        if (p.detail.empty())
            return "libnfc 无法初始化";
        return "无法载入 libnfc.so.6（PN532 等 libnfc 设备要用）：" + p.detail + "；请安装 libnfc6";
    case ReaderText::DeviceLost:
        return Reader(p.reader) + "已断开：" + p.detail;
    case ReaderText::NamedDeviceUnavailable:
        return Reader(p.reader) + "无法打开：" + OpenProblem(p.openProblem);
    case ReaderText::DeviceCannotOpen:
        return Reader(p.reader) + "无法打开";
    case ReaderText::DeviceHeldElsewhere:
        return Reader(p.reader) + "正被另一个程序使用";
    case ReaderText::DeviceHeldTooLong:
        return Reader(p.reader) + "正被另一个程序使用（已等待 " + Waited(p) +
               "）；请等它用完后重试";
    case ReaderText::DeviceHeldWaiting:
        return Reader(p.reader) + "正被另一个程序使用，最多等待 " + Waited(p) + "……";
    case ReaderText::NoLibnfcDevice:
        return "没有找到 libnfc 设备：请用 --reader 指明，如 " VESSARO_SERIAL_CONNSTRING_EXAMPLE;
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
    case ReaderText::LibnfcNotBuiltIn:
        return Reader(p.reader) + "无法打开：这个版本不含 libnfc，只能使用 PC/SC 读卡器";
    case ReaderText::ReadersNone:
        return "没有找到读卡器";
    case ReaderText::NoReaderNamedAlone:
        return "没有名称含“" + p.part + "”的读卡器";
    case ReaderText::StoppedNothingWritten:
        return "已按要求停止，没有写入";
    case ReaderText::TargetNotLaid:
        return Reader(p.reader) + "上 " + Waited(p) + "内没有换上目标卡";
    case ReaderText::Unexpected:
        return p.detail;
    case ReaderText::KeyFileLine:
        return p.source + ":" + std::to_string(p.count) + ": 应为 12 位十六进制密码，实为 “" +
               p.detail + "”";
    case ReaderText::CardNotWrittenFor:
        return "未写入卡片：" + p.detail;
    case ReaderText::TrailerChangeForbidden: {
        std::string why;
        for (const TrailerPartRight& part : p.parts)
            why += (why.empty() ? "" : "；") + TrailerPartName(part.part) + "：" +
                   WhoMay(part.may) + "写入";
        return Sector(p) + "：卡上当前的控制字不允许用已知的密码写入这些改动（" + why + "）";
    }
    case ReaderText::DataBlockForbidden:
        return Sector(p) + "：卡上当前的控制字不允许写入" + BlockName(p.block) + "（" +
               WhoMay(p.may) + "写入）";
    case ReaderText::KeyNoLongerOpens:
        return Sector(p) + "：" + KeyName(p.key) + "不再能打开该扇区";
    case ReaderText::BlockingTrailer:
        return Sector(p) + "：不写入，" + Sentence(AccessText::InversionMismatch, p.access);
    case ReaderText::BlockZeroNotWritten:
        return BlockZeroFault(p) + "，不写入块 0";
    case ReaderText::BlockZeroUnfitForCard:
        return "卡片为 " + p.card + "：" + BlockZeroFault(p) + "，不写入";
    case ReaderText::BlockZeroUnread:
        return "扇区 0 打开了，但没有一个密码读得出块 0，未写入";
    case ReaderText::DumpSectorsMissing:
        return "拒绝写入：文件为 " + p.source + "，卡片为 " + p.card + "，没有扇区 " +
               NumberList(p.sectors);
    case ReaderText::DumpLargerThanCard:
        return "拒绝写入：文件为 " + p.source + "，卡片为 " + p.card +
               "，请用 --sectors 选择卡上有的扇区";
    case ReaderText::DumpBlockZeroUnfit:
        return "拒绝写入：卡片为 " + p.card + "：" + BlockZeroFault(p) + kBlockZeroLostText +
               "；未写入任何块";
    case ReaderText::NoSuchBlock:
        return p.card + " 卡片没有" + BlockName(p.block);
    case ReaderText::TrailerNotValue:
        return BlockName(p.block) + " 是" + Sector(p) + " 的密码块，不是数据块";
    case ReaderText::BlockZeroNotValue:
        return "块 0 是厂商块，不是数值块";
    case ReaderText::ValueOtherSector:
        return BlockName(p.to) + " 不在" + BlockName(p.block) + " 所在的" + Sector(p) +
               "：数值只能传送到同一扇区";
    case ReaderText::AmountOutOfRange:
        return "数额应为 1 到 2147483647，实为 " + std::to_string(p.number);
    case ReaderText::CardNotConfirmed:
        return "读卡器中已不是确认过的卡片（UID " + p.expected + "）";
    case ReaderText::NoKeyOpensValueSector:
        return "没有密码能打开" + Sector(p);
    case ReaderText::AccessUnreadable:
        return "读不出" + Sector(p) + " 的控制字";
    case ReaderText::ValueForbidden:
        return Sector(p) + " 的控制位不允许任何密码对" +
               (p.to == p.block ? BlockName(p.to) : BlockName(p.block) + " 到" + BlockName(p.to)) +
               " " + ActionLabel(p.action) +
               (p.keyBReadable ? "（B密码可读出，不能用来认证）" : "");
    case ReaderText::ValueOnlyOtherKey: {
        const std::string key(p.key == KeyText::A ? "A" : "B");
        return Sector(p) + " 的控制位只允许 " + key + "密码" + ActionLabel(p.action) +
               "，但没有找到能打开它的 " + key + "密码";
    }
    case ReaderText::CardRefusedRead:
        return "卡片拒绝读出" + BlockName(p.block);
    case ReaderText::NotValueBlock:
        return BlockName(p.block) +
               " 不是格式正确的值块（数值、反码、副本或地址字节不相符），卡片会拒绝数值操作";
    case ReaderText::ValueResultOutOfRange:
        return ActionLabel(p.action) + "后的值 " + std::to_string(p.number) +
               " 超出值块的范围（-2147483648 到 2147483647）";
    case ReaderText::CardRefusedValue:
        return "卡片拒绝了" + ActionLabel(p.action) + "，" + BlockName(p.block) + " 没有改变";
    case ReaderText::CardRefusedReadBack:
        return "卡片拒绝读回" + BlockName(p.block);
    case ReaderText::CloneRefused:
        // A reason that is itself CloneRefused would never end.
        return "拒绝克隆：" +
               (p.reason && *p.reason != ReaderText::CloneRefused ? Reason(*p.reason, p) : "") +
               "；未写入任何块";
    case ReaderText::CloneNoBlockZero:
        return "源数据不知道块 0，无法克隆 UID";
    case ReaderText::CloneSectorNotFree:
        return "源为 " + p.source + "，目标为 " + p.card + "；源的" + Sector(p) +
               " 不是出厂状态，目标卡放不下";
    case ReaderText::CloneUidLength:
        return "源的 UID 为 " + std::to_string(p.uidLength) + " 字节，目标卡的为 " +
               std::to_string(p.targetUidLength) + " 字节";
    case ReaderText::CloneBlockZeroUnfit:
        return "源的块 0 不能写到这张 " + p.card + " 卡上：" + BlockZeroFault(p) +
               "（写入后读卡器再也选不中它）";
    }
    return {};
}

} // namespace

} // namespace vessaro::texts
