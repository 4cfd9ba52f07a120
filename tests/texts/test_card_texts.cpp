// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "cards/block_zero.h"
#include "rules/card_safety.h"
#include "texts/access_texts.h"
#include "texts/card_texts.h"

using namespace vessaro;
using texts::BlockZeroText;
using texts::BlockZeroTextParams;

Q_DECLARE_METATYPE(BlockZeroText)
Q_DECLARE_METATYPE(BlockZeroTextParams)

class TestCardTexts : public QObject {
    Q_OBJECT

private slots:
    void everyBlockZeroCodeHasItsSentence_data() {
        QTest::addColumn<BlockZeroText>("text");
        QTest::addColumn<BlockZeroTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("bcc") << BlockZeroText::BadBcc
                             << BlockZeroTextParams{.found = "00", .expected = "04"}
                             << "块 0 的 BCC 为 00，应为 04（4 字节 UID 的异或）";
        QTest::newRow("sak") << BlockZeroText::BadSak
                             << BlockZeroTextParams{.found = "20", .expected = "08", .card = "1K"}
                             << "块 0 的 SAK 为 20，M1 1K 卡应为 08";
        QTest::newRow("atqa") << BlockZeroText::BadAtqa
                              << BlockZeroTextParams{.found = "0400",
                                                     .expected = "0200",
                                                     .card = "4K"}
                              << "块 0 的 ATQA 为 0400，M1 4K 卡（4 字节 UID）应为 0200";
    }
    void everyBlockZeroCodeHasItsSentence() {
        QFETCH(BlockZeroText, text);
        QFETCH(BlockZeroTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }

    // A refusal says what would become of the card after the fault itself.
    void aRefusedBlockZeroSaysTheCardWouldBeLost() {
        QCOMPARE(
            QString::fromStdString(texts::RefusedBlockZero(
                BlockZeroText::BadSak, {.found = "20", .expected = "08", .card = "1K"})),
            "块 0 的 SAK 为 20，M1 1K 卡应为 08：写入 UID 可改写卡后，读卡器再也选不中它（gen2 "
            "卡无法挽回）");
    }

    // An access-bits text's check carries the verdict and the flawed bits; the warning is the
    // table's sentence of them.
    void anAccessTextWarningIsTheTablesSentence_data() {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("warning");
        QTest::newRow("valid") << "FF078069"
                               << "";
        QTest::newRow("malformed") << "FF0780"
                                   << "控制字应为 8 位十六进制数字，已按现有字符解释。";
        QTest::newRow("one bit")
            << "FF078169"
            << "控制字无效：取反位与控制位不一致（块0 C2），写入卡片将永久锁死该扇区！";
    }
    void anAccessTextWarningIsTheTablesSentence() {
        QFETCH(QString, access);
        QFETCH(QString, warning);
        const AccessTextCheck check = CheckAccessText(access.toStdU16String());
        QCOMPARE(QString::fromStdString(AccessTextWarning(check)), warning);
    }

    void flawsAreListedByBlock() {
        const texts::AccessTextParams params{{{0, 2}, {0, 3}, {3, 1}}};
        QCOMPARE(
            QString::fromStdString(texts::Sentence(texts::AccessText::InversionMismatch, params)),
            "控制字无效：取反位与控制位不一致（块0 C2 C3、块3 C1），写入卡片将永久锁死该扇区！");
    }

    // The check hands out the code and the bytes it found, and the sentence is the table's.
    void aBadBlockZeroCarriesItsCode() {
        std::array<std::uint8_t, cards::kBlockSize> block0{0x01, 0x02, 0x03, 0x04,
                                                           0x00, 0x08, 0x04, 0x00};
        const auto problem = cards::CheckBlockZero(block0, cards::CardKind::OneK);
        QVERIFY(problem);
        QCOMPARE(problem->text, BlockZeroText::BadBcc);
        QCOMPARE(problem->params.found, std::string("00"));
        QCOMPARE(problem->params.expected, std::string("04"));
        block0[4] = 0x04;
        QCOMPARE(cards::CheckBlockZero(block0, cards::CardKind::OneK).has_value(), false);
    }
};

QTEST_GUILESS_MAIN(TestCardTexts)
#include "test_card_texts.moc"
