// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "reader/reader_error.h"
#include "texts/reader_texts.h"

using namespace vessaro;
using texts::ReaderText;
using texts::ReaderTextParams;
using texts::Step;

Q_DECLARE_METATYPE(ReaderText)
Q_DECLARE_METATYPE(ReaderTextParams)
Q_DECLARE_METATYPE(texts::WritingSoFar)

class TestReaderTexts : public QObject {
    Q_OBJECT

private slots:
    // Each code's sentence, with its parameters where they go; the reader library's error
    // carries the code and says the same.
    void everyCodeHasItsSentence_data() {
        QTest::addColumn<ReaderText>("text");
        QTest::addColumn<ReaderTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("service") << ReaderText::ServiceDown << ReaderTextParams{}
                                 << "PC/SC 服务（pcscd）未运行，或已停止";
        QTest::newRow("held too long")
            << ReaderText::CardHeldTooLong << ReaderTextParams{.reader = "R 00", .seconds = 5}
            << "读卡器“R 00”中的卡片正被另一个程序使用（已等待 5 秒）；请等它用完读卡器后重试";
        QTest::newRow("device held too long")
            << ReaderText::DeviceHeldTooLong
            << ReaderTextParams{.reader = "pn532_uart:/dev/ttyUSB0", .seconds = 5}
            << "读卡器“pn532_uart:/dev/ttyUSB0”正被另一个程序使用（已等待 5 秒）；请等它用完后重试";
        QTest::newRow("named device, missing")
            << ReaderText::NamedDeviceUnavailable
            << ReaderTextParams{.reader = "pn532_uart:/dev/x",
                                .openProblem = texts::DeviceOpenProblem::NoSuchDevice}
            << "读卡器“pn532_uart:/dev/x”无法打开：没有这个设备";
        QTest::newRow("named device, not allowed")
            << ReaderText::NamedDeviceUnavailable
            << ReaderTextParams{.reader = "pn532_uart:/dev/x",
                                .openProblem = texts::DeviceOpenProblem::NoPermission}
            << "读卡器“pn532_uart:/dev/x”无法打开：没有读写它的权限";
        QTest::newRow("named device, no answer")
            << ReaderText::NamedDeviceUnavailable
            << ReaderTextParams{.reader = "pn532_uart:/dev/x",
                                .openProblem = texts::DeviceOpenProblem::NoAnswer}
            << "读卡器“pn532_uart:/dev/x”无法打开：设备没有应答，或不是 libnfc 能用的读卡器";
        QTest::newRow("named device, nothing known")
            << ReaderText::NamedDeviceUnavailable << ReaderTextParams{.reader = "usb:001:002"}
            << "读卡器“usb:001:002”无法打开：设备不存在，或没有应答";
        QTest::newRow("libnfc not loaded")
            << ReaderText::LibnfcUnavailable
            << ReaderTextParams{.detail = "libnfc.so.6: cannot open shared object file"}
            << "无法载入 libnfc.so.6（PN532 等 libnfc 设备要用）：libnfc.so.6: cannot open shared "
               "object file；请安装 libnfc6";
        QTest::newRow("libnfc loaded, not started")
            << ReaderText::LibnfcUnavailable << ReaderTextParams{} << "libnfc 无法初始化";
        QTest::newRow("left, while reading")
            << ReaderText::CardLeft << ReaderTextParams{.reader = "R", .step = Step::ReadBlock}
            << "卡片已离开读卡器“R”（读块时）";
        QTest::newRow("left") << ReaderText::CardLeft << ReaderTextParams{.reader = "R"}
                              << "卡片已离开读卡器“R”";
        QTest::newRow("step failed")
            << ReaderText::StepFailed
            << ReaderTextParams{.reader = "R", .code = "0x80100016", .step = Step::Transmit}
            << "读卡器“R”传输命令失败（PC/SC 错误 0x80100016）";
        QTest::newRow("incomplete")
            << ReaderText::IncompleteAnswer << ReaderTextParams{.reader = "R", .count = 1}
            << "读卡器“R”的应答不完整（1 字节），传输失败";
        QTest::newRow("no reader named")
            << ReaderText::NoReaderNamed << ReaderTextParams{.readers = {"A", "B"}, .part = "ACR"}
            << "没有名称含“ACR”的读卡器；已连接的读卡器：“A”、“B”";
        QTest::newRow("no card, one reader waited")
            << ReaderText::NoCard << ReaderTextParams{.readers = {"A"}, .seconds = 3}
            << "读卡器“A”中没有卡片（已等待 3 秒）";
        QTest::newRow("no card, two readers")
            << ReaderText::NoCard << ReaderTextParams{.readers = {"A", "B"}}
            << "读卡器 “A”、“B” 中都没有卡片";
        QTest::newRow("not classic")
            << ReaderText::NotClassic << ReaderTextParams{.reader = "R", .detail = "3B00"}
            << "读卡器“R”中的卡片不是 M1 卡（MIFARE Classic Mini、1K 或 4K），不能读写；ATR 为 "
               "3B00";
        QTest::newRow("not gen1a")
            << ReaderText::NotGen1a << ReaderTextParams{.reader = "R"}
            << "读卡器“R”中的卡片不应答 gen1a 解锁（7 位的 40、43），不是 gen1a 卡";
        QTest::newRow("backdoor needs libnfc")
            << ReaderText::BackdoorNeedsLibnfc << ReaderTextParams{.reader = "R"}
            << "读卡器“R”是 PC/SC 读卡器，发不出 gen1a 后门所需的原始帧：写回块 0 须用 libnfc "
               "设备（如 PN532 板），请用 --reader 指明";
        QTest::newRow("backdoor write unconfirmed")
            << ReaderText::BackdoorWriteUnconfirmed << ReaderTextParams{.reader = "R", .block = 0}
            << "经后门写块 0时卡片未确认，该块的内容未知（读卡器“R”）";
        QTest::newRow("change not confirmed")
            << ReaderText::ChangeNotConfirmed << ReaderTextParams{} << "未确认，没有写入";
        QTest::newRow("NDEF too large")
            << ReaderText::NdefTooLarge << ReaderTextParams{.detail = "Mini", .count = 400}
            << "NDEF 消息 400 字节，这张 Mini 卡放不下";
        QTest::newRow("NDEF sectors not free")
            << ReaderText::NdefSectorsNotFree << ReaderTextParams{.detail = "0、1"}
            << "扇区 0、1 不是空闲的（数据不全为 00 "
               "或密码块不是出厂设置），写入会覆盖它们；确认请加 "
               "--yes";
        QTest::newRow("libnfc not built in")
            << ReaderText::LibnfcNotBuiltIn << ReaderTextParams{.reader = "pn532_uart:/dev/ttyS0"}
            << "读卡器“pn532_uart:/dev/ttyS0”无法打开：这个版本不含 libnfc，只能使用 PC/SC 读卡器";
        QTest::newRow("no readers, alone")
            << ReaderText::ReadersNone << ReaderTextParams{} << "没有找到读卡器";
        QTest::newRow("no reader named, alone")
            << ReaderText::NoReaderNamedAlone << ReaderTextParams{.part = "ACR"}
            << "没有名称含“ACR”的读卡器";
        QTest::newRow("stopped, nothing written")
            << ReaderText::StoppedNothingWritten << ReaderTextParams{} << "已按要求停止，没有写入";
        QTest::newRow("target not laid")
            << ReaderText::TargetNotLaid << ReaderTextParams{.reader = "R", .seconds = 60}
            << "读卡器“R”上 60 秒内没有换上目标卡";
        QTest::newRow("unexpected")
            << ReaderText::Unexpected << ReaderTextParams{.detail = "bad_alloc"} << "bad_alloc";
        QTest::newRow("key file line")
            << ReaderText::KeyFileLine
            << ReaderTextParams{.detail = "FFFF", .count = 3, .source = "keys.txt"}
            << "keys.txt:3: 应为 12 位十六进制密码，实为 “FFFF”";
        QTest::newRow("card not written for the log")
            << ReaderText::CardNotWrittenFor << ReaderTextParams{.detail = "log.jsonl: 磁盘已满"}
            << "未写入卡片：log.jsonl: 磁盘已满";
    }
    void everyCodeHasItsSentence() {
        QFETCH(ReaderText, text);
        QFETCH(ReaderTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
        const reader::ReaderError error(reader::Failure::Transfer, text, params);
        QCOMPARE(error.text(), text);
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
    }

    // The writing's refusals: who may write under the card's bits, a blocking trailer, a dump
    // that does not fit, a block 0 no reader would select.
    void writingCodes_data() {
        QTest::addColumn<ReaderText>("text");
        QTest::addColumn<ReaderTextParams>("params");
        QTest::addColumn<QString>("sentence");
        using texts::KeysThatMay;
        using texts::TrailerPartText;
        QTest::newRow("trailer parts, each its keys")
            << ReaderText::TrailerChangeForbidden
            << ReaderTextParams{.sector = 3,
                                .parts = {{TrailerPartText::KeyA, KeysThatMay{.b = true}},
                                          {TrailerPartText::Access, KeysThatMay{}},
                                          {TrailerPartText::KeyB,
                                           KeysThatMay{.a = true, .b = true, .aKnown = true}}}}
            << "扇区 "
               "3：卡上当前的控制字不允许用已知的密码写入这些改动（A密码：只有B密码（未知）可写入"
               "；控制字：任何密码都不可写入；B密码：A密码或B密码（未知）可写入）";
        QTest::newRow("data block")
            << ReaderText::DataBlockForbidden
            << ReaderTextParams{.block = 5,
                                .sector = 1,
                                .may = KeysThatMay{.b = true, .bKnown = true}}
            << "扇区 1：卡上当前的控制字不允许写入块 5（只有B密码可写入）";
        QTest::newRow("key no longer opens")
            << ReaderText::KeyNoLongerOpens
            << ReaderTextParams{.sector = 2, .key = texts::KeyText::B}
            << "扇区 2：B密码不再能打开该扇区";
        QTest::newRow("blocking trailer")
            << ReaderText::BlockingTrailer
            << ReaderTextParams{.sector = 4, .access = {.flaws = {{0, 1}}}}
            << QString::fromStdString(
                   "扇区 4：不写入，" +
                   texts::Sentence(texts::AccessText::InversionMismatch, {.flaws = {{0, 1}}}));
        const texts::BlockZeroProblem bcc{texts::BlockZeroText::BadBcc,
                                          {.found = "00", .expected = "04"}};
        const std::string fault = texts::Sentence(bcc.text, bcc.params);
        QTest::newRow("block 0 not written")
            << ReaderText::BlockZeroNotWritten << ReaderTextParams{.blockZero = bcc}
            << QString::fromStdString(fault + "，不写入块 0");
        QTest::newRow("block 0 unfit for the card")
            << ReaderText::BlockZeroUnfitForCard << ReaderTextParams{.card = "1K", .blockZero = bcc}
            << QString::fromStdString("卡片为 1K：" + fault + "，不写入");
        QTest::newRow("dump's sectors missing")
            << ReaderText::DumpSectorsMissing
            << ReaderTextParams{.card = "1K", .source = "4K", .sectors = {16, 39}}
            << "拒绝写入：文件为 4K，卡片为 1K，没有扇区 16、39";
        QTest::newRow("dump larger than the card")
            << ReaderText::DumpLargerThanCard << ReaderTextParams{.card = "Mini", .source = "1K"}
            << "拒绝写入：文件为 1K，卡片为 Mini，请用 --sectors 选择卡上有的扇区";
        QTest::newRow("dump's block 0 unfit")
            << ReaderText::DumpBlockZeroUnfit << ReaderTextParams{.card = "1K", .blockZero = bcc}
            << QString::fromStdString("拒绝写入：卡片为 1K：" + fault +
                                      "：写入 UID 可改写卡后，读卡器再也选不中它（gen2 "
                                      "卡无法挽回）；未写入任何块");
    }
    void writingCodes() { everyCodeHasItsSentence(); }

    // What a stopped writing had done follows any code's sentence.
    void stoppedWritingSaysWhatItWrote_data() {
        QTest::addColumn<texts::WritingSoFar>("writing");
        QTest::addColumn<QString>("sentence");
        const QString left = "卡片已离开读卡器“R”";
        QTest::newRow("block unknown, blocks before")
            << texts::WritingSoFar{9, std::vector{4, 5, 6}}
            << left + "：写入块 9 时中断，该块的内容未知（可能已写入）；此前已写入块 4、5、6";
        QTest::newRow("nothing before")
            << texts::WritingSoFar{4, std::vector<int>{}}
            << left + "：写入块 4 时中断，该块的内容未知（可能已写入）；此前没有写入任何块";
        QTest::newRow("between blocks")
            << texts::WritingSoFar{std::nullopt, std::vector{1}} << left + "；此前已写入块 1";
        QTest::newRow("nothing to say") << texts::WritingSoFar{} << left;
    }
    void stoppedWritingSaysWhatItWrote() {
        QFETCH(texts::WritingSoFar, writing);
        QFETCH(QString, sentence);
        const reader::ReaderError lost(reader::Failure::CardGone, ReaderText::CardLeft,
                                       {.reader = "R"});
        const reader::ReaderError stopped = lost.Stopping(writing);
        QCOMPARE(QString::fromUtf8(stopped.what()), sentence);
        QCOMPARE(stopped.text(), ReaderText::CardLeft);
        QCOMPARE(stopped.failure(), reader::Failure::CardGone);
        QCOMPARE(stopped.params().reader, std::string("R"));
    }

    // The value operations' refusals and the clone's reasons for a source that does not fit.
    void valueAndCloneCodes_data() {
        QTest::addColumn<ReaderText>("text");
        QTest::addColumn<ReaderTextParams>("params");
        QTest::addColumn<QString>("sentence");
        using texts::ValueActionText;
        QTest::newRow("no such block")
            << ReaderText::NoSuchBlock << ReaderTextParams{.block = 64, .card = "1K"}
            << "1K 卡片没有块 64";
        QTest::newRow("trailer") << ReaderText::TrailerNotValue
                                 << ReaderTextParams{.block = 7, .sector = 1}
                                 << "块 7 是扇区 1 的密码块，不是数据块";
        QTest::newRow("block 0") << ReaderText::BlockZeroNotValue << ReaderTextParams{}
                                 << "块 0 是厂商块，不是数值块";
        QTest::newRow("other sector")
            << ReaderText::ValueOtherSector << ReaderTextParams{.block = 4, .sector = 1, .to = 8}
            << "块 8 不在块 4 所在的扇区 1：数值只能传送到同一扇区";
        QTest::newRow("amount") << ReaderText::AmountOutOfRange
                                << ReaderTextParams{.number = 4294967295}
                                << "数额应为 1 到 2147483647，实为 4294967295";
        QTest::newRow("not the card confirmed")
            << ReaderText::CardNotConfirmed << ReaderTextParams{.expected = "01020304"}
            << "读卡器中已不是确认过的卡片（UID 01020304）";
        QTest::newRow("no key") << ReaderText::NoKeyOpensValueSector
                                << ReaderTextParams{.sector = 2} << "没有密码能打开扇区 2";
        QTest::newRow("access unreadable")
            << ReaderText::AccessUnreadable << ReaderTextParams{.sector = 2}
            << "读不出扇区 2 的控制字";
        QTest::newRow("forbidden, one block, key B readable")
            << ReaderText::ValueForbidden
            << ReaderTextParams{.block = 5,
                                .sector = 1,
                                .action = ValueActionText::Increment,
                                .to = 5,
                                .keyBReadable = true}
            << "扇区 1 的控制位不允许任何密码对块 5 加值（B密码可读出，不能用来认证）";
        QTest::newRow("forbidden, copy to another block")
            << ReaderText::ValueForbidden
            << ReaderTextParams{.block = 5, .sector = 1, .action = ValueActionText::Copy, .to = 6}
            << "扇区 1 的控制位不允许任何密码对块 5 到块 6 恢复并传送";
        QTest::newRow("only the other key")
            << ReaderText::ValueOnlyOtherKey
            << ReaderTextParams{.sector = 1,
                                .key = texts::KeyText::B,
                                .action = ValueActionText::Decrement}
            << "扇区 1 的控制位只允许 B密码减值，但没有找到能打开它的 B密码";
        QTest::newRow("refused read")
            << ReaderText::CardRefusedRead << ReaderTextParams{.block = 6} << "卡片拒绝读出块 6";
        QTest::newRow("not a value block")
            << ReaderText::NotValueBlock << ReaderTextParams{.block = 6}
            << "块 6 不是格式正确的值块（数值、反码、副本或地址字节不相符），卡片会拒绝数值操作";
        QTest::newRow("result out of range")
            << ReaderText::ValueResultOutOfRange
            << ReaderTextParams{.action = ValueActionText::Increment, .number = 2147483648}
            << "加值后的值 2147483648 超出值块的范围（-2147483648 到 2147483647）";
        QTest::newRow("card refused the value")
            << ReaderText::CardRefusedValue
            << ReaderTextParams{.block = 5, .action = ValueActionText::Set}
            << "卡片拒绝了写入，块 5 没有改变";
        QTest::newRow("card refused the read back")
            << ReaderText::CardRefusedReadBack << ReaderTextParams{.block = 5}
            << "卡片拒绝读回块 5";
        QTest::newRow("clone: no block 0") << ReaderText::CloneNoBlockZero << ReaderTextParams{}
                                           << "源数据不知道块 0，无法克隆 UID";
        QTest::newRow("clone refused: sector not free")
            << ReaderText::CloneRefused
            << ReaderTextParams{.sector = 16,
                                .card = "1K",
                                .source = "4K",
                                .reason = ReaderText::CloneSectorNotFree}
            << "拒绝克隆：源为 4K，目标为 1K；源的扇区 16 不是出厂状态，目标卡放不下；未写入任何块";
        QTest::newRow("clone: UID length")
            << ReaderText::CloneUidLength << ReaderTextParams{.uidLength = 7, .targetUidLength = 4}
            << "源的 UID 为 7 字节，目标卡的为 4 字节";
        const texts::BlockZeroProblem sak{texts::BlockZeroText::BadSak,
                                          {.found = "18", .expected = "08", .card = "1K"}};
        QTest::newRow("clone: block 0")
            << ReaderText::CloneBlockZeroUnfit << ReaderTextParams{.card = "1K", .blockZero = sak}
            << QString::fromStdString("源的块 0 不能写到这张 1K 卡上：" +
                                      texts::Sentence(sak.text, sak.params) +
                                      "（写入后读卡器再也选不中它）");
    }
    void valueAndCloneCodes() { everyCodeHasItsSentence(); }
};

QTEST_GUILESS_MAIN(TestReaderTexts)
#include "test_reader_texts.moc"
