// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-trailer dialog as a person uses it from the main window: it shows the box's text
// and follows the window while open, refuses what would block a sector or what the window does
// not agree on, takes a loaded sector's keys, and cleans pasted keys.
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QTest>
#include <fstream>

#include "dump_builders.h"
#include "form1_fixture.h"
#include "ui/card_overview/card_overview.h"
#include "ui/trailer_dialog/trailer_dialog.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

const QString kUntouched = QStringLiteral("(clipboard untouched)");
const QString kFactoryKey = QStringLiteral("FFFFFFFFFFFF");

QString OutputDir() {
    const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
}

void TypeInto(QLineEdit* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// What an input method hands the field once the user picks the characters: ASCII typed as
// keys, the rest committed as a Chinese input method commits it.
void TypeAsAPerson(QLineEdit* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(field, QString(c));
            continue;
        }
        QInputMethodEvent committed;
        committed.setCommitString(QString(c));
        QApplication::sendEvent(field, &committed);
    }
}

void PasteInto(QLineEdit* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestTrailerDialog : public Form1Fixture {
    Q_OBJECT

    QTemporaryDir dir;

    TrailerDialog* OpenDialog() {
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制完整密码块"));
        TrailerDialog* dialog = form->TrailerCopyDialog();
        if (dialog && QTest::qWaitForWindowExposed(dialog))
            return dialog;
        return nullptr;
    }

    // Presses Enter in the dialog, as a person does to copy, and says what reached the clipboard.
    static QString EnterCopies(TrailerDialog* dialog) {
        QGuiApplication::clipboard()->setText(kUntouched);
        dialog->KeyA()->setFocus();
        QTest::keyClick(dialog->KeyA(), Qt::Key_Return);
        return QGuiApplication::clipboard()->text();
    }

    // A 1K card whose sector 2 has keys of its own and trailer 011, and whose sector 5 has
    // placeholders for its keys.
    QString KeyedDump() {
        auto bytes = FactoryCard(cards::CardKind::OneK);
        SetAccess(bytes, 2, "7F078869");
        const std::uint8_t keyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        const std::uint8_t keyB[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
        std::copy(std::begin(keyA), std::end(keyA), bytes.begin() + 11 * 16);
        std::copy(std::begin(keyB), std::end(keyB), bytes.begin() + 11 * 16 + 10);
        const QString path = dir.filePath(QStringLiteral("keyed.mct"));
        std::ofstream(path.toStdString(), std::ios::binary) << Mct(bytes, {}, {}, {23});
        return path;
    }

private slots:
    // The text in the box goes into the trailer as it is, byte 9 and all, in upper case.
    void theBoxsTextIsTheTrailersAccessText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("trailer");
        QTest::newRow("the MAD preset keeps its C1") << "787788C1"
                                                     << "787788C1";
        QTest::newRow("a byte 9 of the user's own") << "FF078068"
                                                    << "FF078068";
        QTest::newRow("typed in lower case") << "7f0788aa"
                                             << "7F0788AA";
    }
    void theBoxsTextIsTheTrailersAccessText() {
        QFETCH(QString, typed);
        QFETCH(QString, trailer);
        driver->TypeAccessText(typed);
        driver->Interpret();
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Access()->text(), trailer);
        QCOMPARE(dialog->Message()->text(), QString());
        QCOMPARE(EnterCopies(dialog), kFactoryKey + trailer + kFactoryKey);
    }

    // What the box holds cannot make a trailer: nothing is copied, and the reason is in red.
    void aTextThatCannotBeWrittenIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("all zeros block the sector")
            << "00000000"
            << "控制字无效：取反位与控制位不一致（块0 C1 C2 C3、块1 C1 C2 C3、块2 C1 C2 C3、"
               "块3 C1 C2 C3），写入卡片将永久锁死该扇区！";
        QTest::newRow("byte 6 cleared") << "00078069"
                                        << "控制字无效：取反位与控制位不一致（块0 C1 C2、块1 C1 "
                                           "C2、块2 C1 C2、块3 C1 C2），写入卡片将永久锁死该扇区！";
        QTest::newRow("too short") << "FF0780"
                                   << "控制字框中的“FF0780”不是 8 位十六进制数字。";
        QTest::newRow("no hex digit") << "FF07806G"
                                      << "控制字框中的“FF07806G”不是 8 位十六进制数字。";
        QTest::newRow("empty") << ""
                               << "控制字框是空的。";
    }
    void aTextThatCannotBeWrittenIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        driver->TypeAccessText(typed);
        driver->Interpret(); // the bits from a blocking text agree with none: still refused
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Message()->text(), reason);
        QVERIFY(dialog->Message()->styleSheet().contains(QStringLiteral("#C00000")));
        QVERIFY(!dialog->CopyButton()->isEnabled());
        QCOMPARE(dialog->Trailer()->text(), QString());
        QCOMPARE(EnterCopies(dialog), kUntouched);
    }

    // Open beside the main window, it always shows what the window shows now.
    void itFollowsTheWindowWhileOpen() {
        driver->ChooseMenu(QStringLiteral("常用配置"), QStringLiteral("MAD"));
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Trailer()->text(), kFactoryKey + "787788C1" + kFactoryKey);

        // The box moves on: the dialog with it, and Enter copies nothing stale.
        driver->TypeAccessText("00000000");
        QVERIFY(dialog->Message()->text().contains(QStringLiteral("写入卡片将永久锁死该扇区")));
        QCOMPARE(EnterCopies(dialog), kUntouched);

        // A list changes after the last interpret: the bits and the box disagree, and the
        // dialog says so rather than choosing one of them.
        driver->TypeAccessText("FF078069");
        driver->Interpret();
        QCOMPARE(dialog->Message()->text(), QString());
        driver->Choose(3, 1, 1, Hand::Keyboard); // trailer 011, which is 7F0788
        QCOMPARE(dialog->Message()->text(),
                 QStringLiteral("控制位与控制字框不一致：控制位对应“7F078869”，框中是“FF078069”。"
                                "请先点“生成控制字”或“解释控制字”。"));
        QCOMPARE(EnterCopies(dialog), kUntouched);
        QVERIFY(dialog->grab().save(OutputDir() + "/trailer-dialog-mismatch.png"));
        driver->Generate();
        QCOMPARE(EnterCopies(dialog), kFactoryKey + "7F078869" + kFactoryKey);

        // Byte 9 is the user's: changing it is no disagreement.
        driver->TypeAccessText("7F0788AB");
        QCOMPARE(dialog->Message()->text(), QString());
        QCOMPARE(EnterCopies(dialog), kFactoryKey + "7F0788AB" + kFactoryKey);
    }

    // The card-safety notes are those of the text that would be written.
    void itCarriesTheNotesOfTheBits() {
        driver->TypeAccessText("778F0869"); // trailer 110: keys and access bits frozen
        driver->Interpret();
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Notes()->text(),
                 QStringLiteral("注意：写入后密码和控制字节都将无法再更改。"));
        driver->TypeAccessText("00000000");
        QCOMPARE(dialog->Notes()->text(), QString()); // nothing to write, nothing to note
    }

    void keysAreCheckedAsTheyAreTyped() {
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        TypeInto(dialog->KeyB(), QStringLiteral("a0a1a2a3a4"));
        QCOMPARE(dialog->Message()->text(),
                 QStringLiteral("B密码应为 12 位十六进制数字，现有 10 位。"));
        QVERIFY(!dialog->CopyButton()->isEnabled());
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("g"));
        QVERIFY(dialog->Message()->text().contains(QStringLiteral("“g” 不是")));
        QTest::keyClick(dialog->KeyB(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("a5"));
        QCOMPARE(dialog->Message()->text(), QString());
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("FFFFFFFFFFFFFF078069A0A1A2A3A4A5"));
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(dialog->CopyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), dialog->Trailer()->text());
    }

    // A key pasted as readers and people print it is cleaned as the access text box cleans.
    void pastedKeysAreCleaned_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("field");
        QTest::newRow("reader bytes") << 1 << "A0 A1:A2-A3 0xA4 0xA5"
                                      << "A0A1A2A3A4A5";
        QTest::newRow("full width") << 0 << u"ａ０　ａ１：ａ２ａ３ａ４ａ５"_qs << "a0a1a2a3a4a5";
        QTest::newRow("a whole trailer into key A") << 0 << "A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5"
                                                    << "A0A1A2A3A4A5";
        QTest::newRow("a whole trailer into key B") << 1 << "A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5"
                                                    << "B0B1B2B3B4B5";
    }
    void pastedKeysAreCleaned() {
        QFETCH(int, key);
        QFETCH(QString, pasted);
        QFETCH(QString, field);
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        forms::TextBox* box = key == 0 ? dialog->KeyA() : dialog->KeyB();
        PasteInto(box, pasted);
        QCOMPARE(box->Text(), field);
        QCOMPARE(dialog->Message()->text(), QString());
    }

    // Typed as people type them, and by a Chinese input method, keys are taken as a paste is;
    // a full-width digit is the digit, never a zero.
    void typedKeysAreCleanedAsAPaste_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blanks") << "a0 a1 a2 a3 a4 a5";
        QTest::newRow("colons and dashes") << "A0:A1-A2:A3-A4:A5";
        QTest::newRow("byte prefixes") << "0xA0 0xA1 0xA2 0xA3 0xA4 0xA5";
        QTest::newRow("full width") << u"ａ０　ａ１ａ２ａ３ａ４ａ５"_qs;
    }
    void typedKeysAreCleanedAsAPaste() {
        QFETCH(QString, typed);
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        TypeAsAPerson(dialog->KeyA(), typed);
        QCOMPARE(dialog->Message()->text(), QString());
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("A0A1A2A3A4A5FF078069FFFFFFFFFFFF"));
        TypeAsAPerson(dialog->KeyB(), u"１２３４５６７８９０１２"_qs);
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("A0A1A2A3A4A5FF078069123456789012"));
    }

    // However much it has to say, the dialog keeps its size and its buttons stay put.
    void messagesDoNotMoveTheDialog() {
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        const QSize size = dialog->size();
        const QPoint copyAt = dialog->CopyButton()->mapTo(dialog, QPoint(0, 0));
        driver->TypeAccessText("00000000");
        TypeInto(dialog->KeyA(), QString(24, u'G'));
        TypeInto(dialog->KeyB(), QStringLiteral("1"));
        QCOMPARE(dialog->Message()->text().count(u'\n'), 2);
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->CopyButton()->mapTo(dialog, QPoint(0, 0)), copyAt);
        QCoreApplication::processEvents();
        QVERIFY(dialog->grab().save(OutputDir() + "/trailer-dialog-refused.png"));
        // Every line is shown in full.
        QVERIFY2(dialog->Message()->heightForWidth(dialog->Message()->width()) <=
                     dialog->Message()->height(),
                 qPrintable(QString::number(dialog->Message()->height())));
    }

    // A loaded sector's keys come along and the dialog names it; once the window no longer
    // shows that sector, the keys stay as they are.
    void aLoadedSectorsKeysComeAlong() {
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        TypeInto(dialog->KeyB(), QStringLiteral("C0C1C2C3C4C5"));
        QCOMPARE(dialog->Source()->text(), QStringLiteral("未载入扇区，密码按所填"));
        form->OpenCardFile(KeyedDump());
        driver->LoadFromOverview(2);
        QCOMPARE(dialog->Source()->text(), QStringLiteral("keyed.mct 的扇区 2"));
        QCOMPARE(dialog->KeyA()->Text(), QStringLiteral("A0A1A2A3A4A5"));
        QCOMPARE(dialog->KeyB()->Text(), QStringLiteral("B0B1B2B3B4B5"));
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("A0A1A2A3A4A57F078869B0B1B2B3B4B5"));
        QVERIFY(dialog->grab().save(OutputDir() + "/trailer-dialog.png"));

        // A bit of the user's own: the sector is no longer what the window shows.
        driver->Choose(0, 0, 1, Hand::Keyboard);
        QCOMPARE(dialog->Source()->text(), QStringLiteral("未载入扇区，密码按所填"));
        QCOMPARE(dialog->KeyA()->Text(), QStringLiteral("A0A1A2A3A4A5"));

        // Keys the file does not know are not carried over from another sector.
        driver->LoadFromOverview(5);
        QCOMPARE(dialog->Source()->text(),
                 QStringLiteral("keyed.mct 的扇区 5（文件中A密码和B密码未知，请填写）"));
        QCOMPARE(dialog->KeyA()->Text(), QString());
        QVERIFY(!dialog->CopyButton()->isEnabled());
    }

    // A long file name is shortened, never the sector or the keys the file lacks; the dialog
    // keeps its size.
    void aLongFileNameLeavesTheSectorInView() {
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        const QSize size = dialog->size();
        const QString keyed = KeyedDump();
        const QString path = dir.filePath(QStringLiteral("hf-mf-A1B2C3D4-dump-from-the-reader-"
                                                         "tool-of-a-friend-2026-12-20.mct"));
        QVERIFY(QFile::copy(keyed, path));
        form->OpenCardFile(path);
        for (int sector : {2, 5}) {
            driver->LoadFromOverview(sector);
            QLabel* source = dialog->Source();
            const QString text = source->text();
            QVERIFY2(text.contains(QStringLiteral(" 的扇区 %1").arg(sector)), qPrintable(text));
            const QRect needed = source->fontMetrics().boundingRect(
                QRect(0, 0, source->width(), 10000), Qt::TextWordWrap, text);
            QVERIFY2(needed.width() <= source->width() && needed.height() <= source->height(),
                     qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                    .arg(text)
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(source->width())
                                    .arg(source->height())));
            QCOMPARE(dialog->size(), size);
        }
        QVERIFY(dialog->Source()->text().endsWith(
            QStringLiteral("的扇区 5（文件中A密码和B密码未知，请填写）")));
        QCoreApplication::processEvents();
        QVERIFY(dialog->grab().save(OutputDir() + "/trailer-dialog-long-name.png"));
    }

    // Opened after the sector was loaded, the dialog starts with its keys; reopened, it keeps
    // what was typed since.
    void theDialogOpensWithTheLoadedSector() {
        form->OpenCardFile(KeyedDump());
        driver->LoadFromOverview(2);
        TrailerDialog* dialog = OpenDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->KeyB()->Text(), QStringLiteral("B0B1B2B3B4B5"));
        TypeInto(dialog->KeyB(), QStringLiteral("D0D1D2D3D4D5"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(OpenDialog(), dialog);
        QCOMPARE(dialog->KeyB()->Text(), QStringLiteral("D0D1D2D3D4D5"));
    }
};

QTEST_MAIN(TestTrailerDialog)
#include "test_trailer_dialog.moc"
