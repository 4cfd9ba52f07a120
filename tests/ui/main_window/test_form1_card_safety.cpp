// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QDir>
#include <QTest>

#include "form1_fixture.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

// Checks what the status says about texts that could ruin a sector and what may pass between the
// text box and the clipboard. A text is typed or pasted, then interpreted, generated over or
// copied, and the message is read back from Label5 through Status. The constants hold the phrases
// that several tests look for: this one is the end of a longer sentence and is searched for, the
// other two are compared as whole messages. The clipboard outlives each window, so a test that
// uses it first puts its own text there.
const QString kBlocking = QStringLiteral("写入卡片将永久锁死该扇区！");
const QString kMalformed = QStringLiteral("控制字应为 8 位十六进制数字，已按现有字符解释。");
const QString kAccessLocked = QStringLiteral("注意：写入后控制字节将无法再更改。");

} // namespace

// The fixture leaves the pointer on the bits side, so bits drive conditions here unless a test
// moves it.
class TestForm1CardSafety : public Form1Fixture {
    Q_OBJECT

    QString Status() const { return form->Label5->Caption(); }

    // A real Ctrl+V, because cleaning applies to pasting and not to typing. Everything is selected
    // first, so the pasted text replaces the old one and does not meet a box that is already full.
    void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        form->Text1->setFocus();
        form->Text1->selectAll();
        QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);
    }

private slots:
    void theTransportConfigurationSaysNothing() { QCOMPARE(Status(), QString()); }

    void interpretingABlockingTextWarnsButTakesTheBits() {
        // The first byte 00 should hold the inverse of C1 and C2. Both are 0 in all four blocks,
        // so their inverses should be 1, and all eight disagree. C3 = 8 matches its inverse 7 and
        // is not named.
        driver->TypeAccessText("00078069");
        driver->Interpret();
        QCOMPARE(Status(), QStringLiteral("控制字无效：取反位与控制位不一致（块0 C1 C2、块1 C1 C2、"
                                          "块2 C1 C2、块3 C1 C2），写入卡片将永久锁死该扇区！"));
        // The bits come from the plain digits, not the inverted ones, and those are the same as in
        // FF078069.
        QCOMPARE(driver->State(), QString(kStartState));
        QCOMPARE(form->Text1->Text(), QStringLiteral("00078069"));
    }

    void theWarningStaysUntilTheTextIsReplaced_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("generate writes a fresh text") << "generate";
        QTest::newRow("the user edits the text") << "edit";
        QTest::newRow("a valid text is interpreted") << "interpret valid";
    }
    // The warning belongs to the text in the box, so only replacing or editing that text ends it;
    // each row is one way to do so.
    void theWarningStaysUntilTheTextIsReplaced() {
        QFETCH(QString, then);
        driver->TypeAccessText("00078069");
        driver->Interpret();
        driver->Choose(0, 1, 1, Hand::Keyboard); // the warning outlives other work
        QVERIFY(Status().contains(kBlocking));
        if (then == "generate") {
            driver->Generate();
            // The choice above set C2 of block 0, so the fresh text is EF078169 and not the start
            // text.
            QCOMPARE(form->Text1->Text(), QStringLiteral("EF078169"));
        } else if (then == "edit") {
            form->Text1->setFocus();
            form->Text1->end(false);
            QTest::keyClick(form->Text1, Qt::Key_Backspace);
        } else {
            driver->TypeAccessText("EF078169");
            driver->Interpret();
        }
        QVERIFY(!Status().contains(kBlocking));
    }

    void aMalformedTextIsInterpretedAsItStands() {
        // 07 gives C1 = 0, and the missing third byte leaves C2 and C3 at 0 as well.
        driver->TypeAccessText("FF07");
        driver->Interpret();
        // All bits 0, trailer 000, would freeze the access bits, but a blocked sector is lost
        // whole: the freeze note would only bury the warning.
        QCOMPARE(Status(), kMalformed);
        QCOMPARE(driver->State(), QStringLiteral("000 000 000 000 | 0000 0000 0000 200200 | --"));
    }

    void notesFollowTheTrailerBits_data() {
        QTest::addColumn<QString>("side");
        QTest::newRow("bits drive conditions") << "bits";
        QTest::newRow("conditions drive bits") << "conds";
    }
    void notesFollowTheTrailerBits() {
        QFETCH(QString, side);
        if (side == "bits") {
            // From 001, setting C1 gives 101, which earns no note; clearing C3 then gives 100,
            // which does. The note must come with the second step.
            driver->Choose(3, 0, 1, Hand::Mouse); // 101
            QCOMPARE(Status(), QString());
            driver->Choose(3, 2, 0, Hand::Mouse); // 100
        } else {
            driver->PointerTo(Side::Conditions);
            // Starting from 200000, these four choices make 210221. No row fits before the last
            // one, so the bits reach 100 only then.
            for (auto [index, entry] : {std::pair{4, 1}, {6, 2}, {7, 2}, {8, 1}}) // 210221
                driver->Choose(3, index, entry, Hand::Mouse);
        }
        QCOMPARE(driver->State().left(15), QStringLiteral("000 000 000 100"));
        QCOMPARE(Status(), kAccessLocked);
        // The note is about the trailer bits and not the text, so unlike the blocking warning it
        // survives generating.
        driver->Generate();
        QCOMPARE(Status(), kAccessLocked);
    }

    void pastingCleansReaderOutput_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("lands");
        QTest::newRow("bytes with blanks") << "FF 07 80 69"
                                           << "FF078069";
        QTest::newRow("bytes with colons") << "ef:07:81:69"
                                           << "ef078169";
        // A block is 32 digits: 12 of key A, 8 of access text, 12 of key B. The 8 in the middle
        // land in the box, and the line end is dropped.
        QTest::newRow("a whole trailer block") << "FFFFFFFFFFFF78778869FFFFFFFFFFFF\n"
                                               << "78778869";
        QTest::newRow("too long is cut to eight") << "1234567890"
                                                  << "12345678";
    }
    void pastingCleansReaderOutput() {
        QFETCH(QString, pasted);
        QFETCH(QString, lands);
        Paste(pasted);
        QCOMPARE(form->Text1->Text(), lands);
    }

    void typedInputIsNotAltered() {
        // The same blanks and colons that pasting removes stay when typed.
        driver->TypeAccessText("FF 0:7");
        QCOMPARE(form->Text1->Text(), QStringLiteral("FF 0:7"));
    }

    // 编辑 → 复制控制字 copies what the box shows, byte 9 included, and never a text that would
    // block a sector.
    void copyingTakesTheBoxsText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("interpret");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("status");
        // With every digit 0, each bit equals its inverse, so all twelve disagree.
        const QString zeros =
            QStringLiteral("控制字无效：取反位与控制位不一致（块0 C1 C2 C3、块1 C1 "
                           "C2 C3、块2 C1 C2 C3、块3 C1 C2 C3），") +
            kBlocking;
        QTest::newRow("the MAD preset") << "787788C1" << true << "787788C1"
                                        << "已复制“787788C1”。";
        // The box is copied in upper case and with its own last byte 68, although generating would
        // write 69.
        QTest::newRow("byte 9 of the user's own, lower case") << "ff078068" << false << "FF078068"
                                                              << "已复制“FF078068”。";
        QTest::newRow("a blocking text, not interpreted")
            << "00000000" << false << QString() << "未复制：" + zeros;
        // The warning is already on show from interpreting, so the refusal goes in front of it and
        // does not repeat it.
        QTest::newRow("a blocking text, interpreted, says it once")
            << "00000000" << true << QString()
            << "未复制控制字。 " + zeros; // no freeze note on top
        QTest::newRow("too short")
            << "FF07" << false << QString() << "未复制：控制字框中的“FF07”不是 8 位十六进制数字。";
    }
    void copyingTakesTheBoxsText() {
        QFETCH(QString, typed);
        QFETCH(bool, interpret);
        QFETCH(QString, copied);
        QFETCH(QString, status);
        driver->TypeAccessText(typed);
        if (interpret)
            driver->Interpret();
        // A known text on the clipboard, so that a refused copy can be told by finding it
        // untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制控制字"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 copied.isEmpty() ? QStringLiteral("before") : copied);
        QCOMPARE(Status(), status);
        // Rows start from different bits, so the other value is worked out here; choosing the
        // entry already selected would be no change.
        const int c1 = driver->List(0, 0)->ListIndex();
        driver->Choose(0, 0, 1 - c1, Hand::Keyboard); // the next change clears what was said
        QVERIFY(!Status().contains(QStringLiteral("复制")));
    }

    void theLongestStatusFitsItsArea() {
        // Twelve disagreeing bits over trailer 010 and data blocks all 100: the key B note as
        // well, and no freeze note on a sector the text blocks.
        driver->TypeAccessText("87700869");
        // In 87700869, C1 is 7 beside an inverse of 7, C2 is 8 beside 8, and C3 is 0 beside 0.
        // Each pair should add up to F, so all four blocks disagree in all three bits.
        driver->Interpret();
        QVERIFY(Status().contains(
            QStringLiteral("块0 C1 C2 C3、块1 C1 C2 C3、块2 C1 C2 C3、块3 C1 C2 C3")));
        QVERIFY(!Status().contains(QStringLiteral("无法再更改")));
        QVERIFY(
            Status().contains(QStringLiteral("注意：B密码可读，块0、块1、块2 的 KeyB 条件无效。")));
        QVERIFY(form->Label5->LineCount() <= 3);
        // Counting lines is not enough: the lines at their real pitch must also fit the height of
        // the label.
        QVERIFY(form->Label5->LineCount() * form->Label5->LinePitch() <= form->Label5->height());
        const QRect area = form->Label5->geometry();
        // At 15 twips to the pixel, 6000 is 400, 5460 is 364 and 6150 is 410; 13900 falls between
        // pixels and is taken up to 927.
        QVERIFY(QRect(400, 364, 527, 46).contains(area)); // x 6000 to 13900, y 5460 to 6150 twips
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(form->grab().save(dir + "/main-window-warning.png"));
        // Refusing to copy it adds its own word, and all of it still fits.
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制控制字"));
        QVERIFY(Status().startsWith(QStringLiteral("未复制控制字。")));
        QVERIFY(form->Label5->LineCount() <= 3);
    }
};

QTEST_MAIN(TestForm1CardSafety)
#include "test_form1_card_safety.moc"
