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
    }
    void everyCodeHasItsSentence() {
        QFETCH(ReaderText, text);
        QFETCH(ReaderTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
        const reader::ReaderError error(reader::Failure::Transfer, text, params);
        QCOMPARE(error.text(), std::optional(text));
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
    }
};

QTEST_GUILESS_MAIN(TestReaderTexts)
#include "test_reader_texts.moc"
