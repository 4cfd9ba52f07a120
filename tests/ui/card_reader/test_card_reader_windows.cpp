// SPDX-License-Identifier: GPL-3.0-or-later
// The card reader from the windows, as a person uses it, against a private pcscd with two
// virtual readers and the project's virtual card: reading a card into the overview, cancelling
// a wait, writing a trailer after its confirmation, and the card or the service going away.
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "dialog_answers.h"
#include "dump_builders.h"
#include "form1_driver.h"
#include "other_program_hold.h"
#include "pcsc_fixture.h"
#include "temp_files.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_reader/batch_issue_window.h"
#include "ui/card_reader/card_progress_dialog.h"
#include "ui/card_reader/reader_choice_dialog.h"
#include "ui/card_reader/write_trailer_dialog.h"

using namespace vessaro;
using namespace vessaro::testing;
using pcsc::CardImage;
using pcsc::CardKind;

// Plays whole reader sessions through the main window and the overview, with the fixture's virtual
// cards standing on either of two readers. A job usually begins with a shortcut, a button or a
// menu entry, asks for a reader if none has been chosen in this form, and shows a progress window
// whose final status the tests read. For a write, a confirmation dialog comes between the reader
// choice and the job. The helpers follow that order: ChooseReader, ConfirmWritingText,
// WaitForResult, CloseResult. The tests then compare the dialogs' words with the overview and with
// the card image the fixture saved. The service is shared, while the form is new for each test.
Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

constexpr int kWaitMs = 8000; // a whole card read, with pcscd's presence poll

// The UID expected of card images that are made without one of their own.
const QString kUid = QStringLiteral("C1550A7E");

// The visible top-level window of the type, if any.
template <typename Window> Window* Shown() {
    // Hidden windows do not count, so the same call can wait for a window to appear and for it to
    // go away. Finding none gives nullptr.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Makes the folder on the way, because saving a picture into a missing folder fails.
QString OutputPath(const QString& name) {
    const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// Takes a null window as a failure, so callers can pass Shown<...>() straight in. A failed check
// leaves only this function, but the test is still marked as failed.
void Render(QWidget* window, const QString& name) {
    QVERIFY2(window, qPrintable(name));
    QVERIFY(window->grab().save(OutputPath(name)));
}

// A cell without an item reads “(none)”, which keeps it apart from a cell whose text is empty.
QString Cell(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("(none)");
}

// A card with a sector under other default keys (key B secret) and one no default key opens.
CardImage MixedCard(CardKind kind = CardKind::OneK, int keyed = 3, int locked = 6) {
    CardImage card = CardImage::Filled(kind);
    // Under 7F078869 the trailer's bits are 011, and key B can never be read from the card. The
    // B0B1B2B3B4B5 the overview shows must therefore come from trying keys.
    card.SetTrailer(keyed, "A0A1A2A3A4A5"
                           "7F078869"
                           "B0B1B2B3B4B5");
    // Neither key is among those the read tries, so this sector has to stay unknown in the
    // overview.
    card.SetTrailer(locked, "112233445566"
                            "FF078069"
                            "665544332211");
    return card;
}

} // namespace

class TestCardReaderWindows : public QObject {
    Q_OBJECT

    pcsc::PcscFixture fx;
    std::unique_ptr<Form1> form;
    std::unique_ptr<Form1Driver> driver;
    QTemporaryDir dir;

    // The overview a read opens, once the read's progress window has gone; null if none came.
    CardOverview* OverviewAfterRead() {
        CardOverview* overview = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] { return (overview = form->Overview()) && overview->isVisible(); }, kWaitMs);
        if (!opened || !QTest::qWaitFor([] { return !Shown<CardProgressDialog>(); }, kWaitMs))
            return nullptr;
        return overview;
    }

    // Chooses the reader in the dialog that asks, as the two virtual readers make it ask.
    void ChooseReader(int reader, const QString& png = {}) {
        // Call it only where a job is expected to ask. Once a form has its reader no dialog opens,
        // and this would wait in vain.
        ReaderChoiceDialog* choice = nullptr;
        QTRY_VERIFY((choice = Shown<ReaderChoiceDialog>()) != nullptr);
        if (!png.isEmpty())
            Render(choice, png);
        QCOMPARE(choice->List()->count(), 2);
        // A row that is already current is left alone, so the preselected choice is tested as
        // well.
        if (choice->List()->currentRow() != reader) {
            // The item's rectangle is in viewport coordinates, so the click goes to the viewport
            // and not to the list.
            const QRect row = choice->List()->visualItemRect(choice->List()->item(reader));
            QTest::mouseClick(choice->List()->viewport(), Qt::LeftButton, {}, row.center());
        }
        QCOMPARE(choice->Chosen(), QString::fromStdString(pcsc::PcscFixture::ReaderName(reader)));
        QTest::mouseClick(choice->ChooseButton(), Qt::LeftButton);
    }

    // Waits until the job's window says it is done, and gives its status line.
    static QString WaitForResult() {
        CardProgressDialog* progress = nullptr;
        // The void lambda lets the macro return on a timeout. The test is then marked as failed,
        // and with no window up the result is an empty string.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                (progress = Shown<CardProgressDialog>()) && progress->Finished(), kWaitMs);
        }();
        return progress ? progress->Status()->text() : QString();
    }

    // Presses the window's one button, which cancels while a job runs and closes the window once
    // it is done.
    static void CloseResult() {
        CardProgressDialog* progress = Shown<CardProgressDialog>();
        QVERIFY(progress);
        QTest::mouseClick(progress->Button(), Qt::LeftButton);
        QTRY_VERIFY(!Shown<CardProgressDialog>());
    }

    // Ctrl+R in the main window, which a person brings to the front first.
    void PressCtrlR() {
        // The shortcut needs the active window, and after a read that may be the overview.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    }

    // Types the text into the main window, interprets it and asks to write it to the card on
    // the reader; the confirmation that opens, or nullptr when none does.
    // `reader` is -1 where the reader chosen before is kept and nothing asks.
    WriteTrailerDialog* ConfirmWritingText(const QString& text, int reader) {
        driver->TypeAccessText(text);
        driver->Interpret();
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("写入密码块到卡片"));
        if (reader >= 0)
            ChooseReader(reader);
        WriteTrailerDialog* confirm = nullptr;
        [&] {
            // Given the long limit because the card is looked at before the confirmation can
            // describe it.
            QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<WriteTrailerDialog>()) != nullptr, kWaitMs);
        }();
        return confirm;
    }

    // The file name is fixed because the confirmation is expected to quote “sectors.bin”. Each
    // call overwrites the last dump.
    QString WriteDump(const std::vector<std::uint8_t>& bytes) {
        return WriteFile(dir, QStringLiteral("sectors.bin"), Bin(bytes));
    }

    // Selects a row of the overview with a click on its sector cell.
    static void ClickRow(CardOverview* overview, int row) {
        // Scrolling is not handled here, so the row has to be in view. The final check makes sure
        // the click really landed on it.
        QTableWidget* table = overview->Table();
        const QRect cell = table->visualItemRect(table->item(row, CardOverview::Sector));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(table->currentRow(), row);
    }

    // A right-click on the row, through the window system as a real one arrives, and the
    // write entry of the menu it opens.
    static void WriteFromContextMenu(CardOverview* overview, int row) {
        ChooseFromContextMenu(overview, row, QStringLiteral("写入密码块到卡片"));
    }

    static void ChooseFromContextMenu(CardOverview* overview, int row, const QString& entry) {
        QTableWidget* table = overview->Table();
        const QPoint at = table->visualItemRect(table->item(row, CardOverview::Sector)).center();
        const QPoint inWindow = table->viewport()->mapTo(overview, at);
        QTest::mouseClick(overview->windowHandle(), Qt::RightButton, {}, inWindow);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = Shown<QMenu>()) != nullptr);
        QCOMPARE(table->currentRow(), row);
        QAction* write = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(entry))
                write = action;
        }
        QVERIFY(write && write->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(write).center());
    }

    // A card with a value block (block 4, value 100) that key B, FFFFFFFFFFFF, may top up.
    static CardImage ValueCard() {
        CardImage card = CardImage::Transport(CardKind::OneK);
        card.SetValue(4, 100);
        card.SetTrailer(1, pcsc::KeyFromHex("FFFFFFFFFFFF"),
                        pcsc::AccessHex("110", "000", "000", "011"),
                        pcsc::KeyFromHex("FFFFFFFFFFFF"));
        return card;
    }

    // In a main window of its own: the card read with Ctrl+R, and 充值 of 50 on block 4 from
    // the overview's row menu, confirmed. The job's result.
    QString TopUpTheCardRead(const CardImage& card, const pcsc::CardOptions& options) {
        driver.reset();
        form.reset();
        if (!ShowForm1(form, driver))
            return QStringLiteral("(no main window)");
        QString said;
        [&] {
            QVERIFY2(fx.InsertCard(0, card, options), fx.Problem());
            PressCtrlR();
            ChooseReader(0);
            CardOverview* overview = OverviewAfterRead();
            QVERIFY(overview);
            ChooseFromContextMenu(overview, 1, QStringLiteral("充值"));
            QInputDialog* ask = nullptr;
            QTRY_VERIFY((ask = Shown<QInputDialog>()) != nullptr);
            ask->setIntValue(50);
            ask->accept();
            QMessageBox* confirm = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<QMessageBox>()) != nullptr, kWaitMs);
            for (QAbstractButton* button : confirm->buttons()) {
                if (button->text() == QStringLiteral("充值"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            said = WaitForResult();
        }();
        return said;
    }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx);
        // Shortens the time in which two clicks count as one double click, as the tests click
        // quickly one after the other.
        QApplication::setDoubleClickInterval(60);
    }

    void init() {
        // Starts the service again if an earlier test left it stopped.
        QVERIFY(fx.Running() || fx.Start());
        QVERIFY(ShowForm1(form, driver));
        driver->PointerTo(Side::Bits);
    }

    void cleanup() {
        driver.reset();
        form.reset(); // ends any job of the window, and its dialogs with it
        // The form is gone by now, so no job loses its card here. A card may have pulled itself
        // and the service may be down, so both are asked before anything is removed.
        for (int reader = 0; reader < 2; ++reader) {
            if (fx.Running() && fx.CardPresent(reader))
                QVERIFY2(fx.RemoveCard(reader), fx.Problem());
        }
    }

    // On a 1K card the last sector starts at block 15 × 4 = 60. On a 4K card the first 32 sectors
    // have 4 blocks and the rest 16, so sector 39 starts at 128 + 7 × 16 = 240.
    void readsACardIntoTheOverview_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("sectors");
        QTest::addColumn<int>("keyed");
        QTest::addColumn<int>("locked");
        QTest::addColumn<QString>("lastBlocks");
        QTest::newRow("1K") << int(CardKind::OneK) << 16 << 3 << 6 << QStringLiteral("60–63");
        QTest::newRow("4K, a large sector under other keys")
            << int(CardKind::FourK) << 40 << 35 << 39 << QStringLiteral("240–255");
    }

    void readsACardIntoTheOverview() {
        QFETCH(int, kind);
        QFETCH(int, sectors);
        QFETCH(int, keyed);
        QFETCH(int, locked);
        QFETCH(QString, lastBlocks);
        QVERIFY2(fx.InsertCard(0, MixedCard(CardKind(kind), keyed, locked)), fx.Problem());
        PressCtrlR();
        ChooseReader(0, QStringLiteral("card-reader-choice.png"));
        CardProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr);
        QList<int> steps;
        connect(progress->Bar(), &QProgressBar::valueChanged, this, [&](int value) {
            steps << value;
            if (value == 8 && sectors == 16)
                progress->grab().save(OutputPath(QStringLiteral("card-reader-reading.png")));
        });
        CardOverview* overview = OverviewAfterRead();
        QVERIFY(overview);

        QCOMPARE(overview->windowTitle(), QStringLiteral("卡片 - ") + kUid);
        QVERIFY2(
            overview->CardLine()->text().contains(QStringLiteral("读自读卡器“Virtual PCD 00 00”")),
            qPrintable(overview->CardLine()->text()));
        QVERIFY(overview->CardLine()->text().contains(QStringLiteral("UID ") + kUid));
        QTableWidget* table = overview->Table();
        QCOMPARE(table->rowCount(), sectors);
        QCOMPARE(Cell(table, 0, CardOverview::Access), QStringLiteral("FF078069"));
        QCOMPARE(Cell(table, 0, CardOverview::KeyA), QStringLiteral("FFFFFFFFFFFF"));
        QCOMPARE(Cell(table, sectors - 1, CardOverview::Blocks), lastBlocks);
        QCOMPARE(Cell(table, keyed, CardOverview::Access), QStringLiteral("7F078869"));
        QCOMPARE(Cell(table, keyed, CardOverview::KeyA), QStringLiteral("A0A1A2A3A4A5"));
        QCOMPARE(Cell(table, keyed, CardOverview::KeyB), QStringLiteral("B0B1B2B3B4B5"));
        for (int column : {CardOverview::Access, CardOverview::KeyA, CardOverview::KeyB})
            QCOMPARE(Cell(table, locked, column), QStringLiteral("未知"));
        QCOMPARE(Cell(table, locked, CardOverview::Verdict), QStringLiteral("未知"));
        QVERIFY2(overview->Notice()->text().contains(
                     QStringLiteral("%1 个扇区中有 1 个读不出控制字节").arg(sectors)),
                 qPrintable(overview->Notice()->text()));
        // The bar moved a sector at a time, up to the last.
        QVERIFY2(steps.size() >= 2 && steps.last() == sectors,
                 qPrintable(QString::number(steps.size())));
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        if (sectors == 16)
            Render(overview, QStringLiteral("card-reader-overview.png"));
        // The next card is read from the overview as well, from the reader chosen before.
        overview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(overview));
        QTest::keyClick(overview, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(Shown<CardProgressDialog>());
        QVERIFY(!Shown<ReaderChoiceDialog>());
        QTRY_VERIFY_WITH_TIMEOUT(!Shown<CardProgressDialog>(), kWaitMs);
        QCOMPARE(overview->windowTitle(), QStringLiteral("卡片 - ") + kUid);
    }

    // 读卡 in the batch window reads with its profile's keys: a sector no default key opens
    // shows its keys and access text, not 未知.
    void theBatchWindowReadsWithItsProfilesKeys() {
        const QString profile = WriteFile(dir, "site.toml", R"(name = "门禁"
card = ["1k", "4k"]
[[sector]]
number = 6
access = "FF078069"
key_a = "112233445566"
key_b = "665544332211"
)");
        QVERIFY2(fx.InsertCard(0, MixedCard()), fx.Problem());
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("批量发卡"));
        BatchIssueWindow* batch = Shown<BatchIssueWindow>();
        QVERIFY(batch);
        batch->ChooseProfile(profile);
        QVERIFY2(batch->ReadButton()->isEnabled(), qPrintable(batch->Summary()->text()));
        QTest::mouseClick(batch->ReadButton(), Qt::LeftButton);
        ChooseReader(0);
        CardOverview* overview = OverviewAfterRead();
        QVERIFY(overview);
        QTableWidget* table = overview->Table();
        QCOMPARE(Cell(table, 6, CardOverview::Access), QStringLiteral("FF078069"));
        QCOMPARE(Cell(table, 6, CardOverview::KeyA), QStringLiteral("112233445566"));
        QCOMPARE(Cell(table, 3, CardOverview::KeyB), QStringLiteral("B0B1B2B3B4B5"));
        batch->close();
    }

    // 用密码文件读卡 reads with the profile's keys and a key file chosen in Chinese; a file that
    // is no key file is said with its line, and nothing is read.
    void theBatchWindowReadsWithAChosenKeyFile() {
        const QString profile = WriteFile(dir, "lobby.toml", R"(name = "大堂"
[[sector]]
number = 1
key_a = "A0A1A2A3A4A5"
)");
        const QString bad = WriteFile(dir, "bad.keys", "112233445566\nnot a key\n");
        const QString good = WriteFile(dir, "site.keys", "# 现场\n665544332211\n112233445566\n");
        QVERIFY2(fx.InsertCard(0, MixedCard()), fx.Problem());
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("批量发卡"));
        BatchIssueWindow* batch = Shown<BatchIssueWindow>();
        QVERIFY(batch);
        batch->ChooseProfile(profile);
        QString title, accept, problem;
        DialogAnswers answers;
        const auto pick = [&](const QString& file) {
            answers.Then([&, file](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                title = dialog->windowTitle();
                accept = dialog->labelText(QFileDialog::Accept);
                // In the folder, as after walking there, the name typed.
                dialog->setDirectory(QFileInfo(file).path());
                DialogAnswers::Type(dialog, QFileInfo(file).fileName(),
                                    QStringLiteral("fileNameEdit"));
                DialogAnswers::Press(dialog, QStringLiteral("打开"));
            });
        };
        pick(bad);
        answers.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            problem = box->text();
            box->accept();
        });
        QTest::mouseClick(batch->ReadWithKeyFileButton(), Qt::LeftButton);
        QTRY_VERIFY(answers.Done() && !problem.isEmpty());
        QCOMPARE(title, QStringLiteral("选择密码文件"));
        QCOMPARE(accept, QStringLiteral("打开"));
        QVERIFY2(problem.contains(QStringLiteral("bad.keys:2")), qPrintable(problem));
        QVERIFY(!Shown<ReaderChoiceDialog>() && !Shown<CardProgressDialog>());

        pick(good);
        QTest::mouseClick(batch->ReadWithKeyFileButton(), Qt::LeftButton);
        ChooseReader(0);
        CardOverview* overview = OverviewAfterRead();
        QVERIFY(overview);
        QTableWidget* table = overview->Table();
        QCOMPARE(Cell(table, 6, CardOverview::Access), QStringLiteral("FF078069"));
        QCOMPARE(Cell(table, 6, CardOverview::KeyA), QStringLiteral("112233445566"));
        QCOMPARE(Cell(table, 6, CardOverview::KeyB), QStringLiteral("665544332211"));
        QCOMPARE(Cell(table, 3, CardOverview::KeyB), QStringLiteral("B0B1B2B3B4B5"));
        batch->close();
    }

    // Reader 1 has no card, so the job stays in its wait until the button cancels it. Each later
    // job is recognised by the reader its status names.
    void cancelsTheWaitForACard() {
        PressCtrlR();
        ChooseReader(1);
        CardProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr);
        QTRY_VERIFY(progress->Status()->text().contains(QStringLiteral("Virtual PCD 00 01")));
        Render(progress, QStringLiteral("card-reader-waiting.png"));
        // The main window stays usable while the wait goes on.
        driver->TypeAccessText(QStringLiteral("7F078869"));
        // Typing arrives in the main window although the progress window is open, so that window
        // does not block it.
        QCOMPARE(form->Text1->Text(), QStringLiteral("7F078869"));
        QVERIFY(progress->isVisible());
        QTest::mouseClick(progress->Button(), Qt::LeftButton);
        // A tighter limit than the default: cancelling has to take effect within a second, even
        // though no card ever comes.
        QTRY_VERIFY_WITH_TIMEOUT(!Shown<CardProgressDialog>(), 1000);
        QVERIFY(!form->Overview());
        // Nothing is left running: the next read waits again, in the reader chosen before.
        PressCtrlR();
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr);
        QTRY_VERIFY(progress->Status()->text().contains(QStringLiteral("Virtual PCD 00 01")));
        QVERIFY(!Shown<ReaderChoiceDialog>());
        QTest::mouseClick(progress->Button(), Qt::LeftButton);
        QTRY_VERIFY(!Shown<CardProgressDialog>());
        // 选择读卡器… asks again, and its choice is the next job's.
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("选择读卡器"));
        ChooseReader(0);
        // Choosing from the menu runs a short job of its own, which finishes without a card and
        // names the reader in its status.
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) && progress->Finished());
        QVERIFY2(progress->Status()->text().contains(QStringLiteral("Virtual PCD 00 00")),
                 qPrintable(progress->Status()->text()));
        CloseResult();
        PressCtrlR();
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr);
        // Ctrl+R now waits at reader 0 without asking, so the menu's choice has replaced reader 1.
        QTRY_VERIFY(progress->Status()->text().contains(QStringLiteral("Virtual PCD 00 00")));
        QTest::mouseClick(progress->Button(), Qt::LeftButton);
        QTRY_VERIFY(!Shown<CardProgressDialog>());
    }

    // The second trailer freezes its sector: FF0F00 sets all access bits to 0, and with 000 for
    // the trailer those bits can never be written again.
    void writesARowsTrailerFromTheOverview_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<bool>("freezes");
        QTest::newRow("new keys, by the button")
            << false << QStringLiteral("A0A1A2A3A4A57F078869B0B1B2B3B4B5") << false;
        QTest::newRow("frozen access bits, by the row's menu")
            << true << QStringLiteral("FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF") << true;
    }

    // Starts from a dump file, not from a card read, and writes one of its rows to a factory-fresh
    // card. Both ways in, the button and the row's menu, then go through the same dialogs.
    void writesARowsTrailerFromTheOverview() {
        QFETCH(bool, byMenu);
        QFETCH(QString, trailer);
        QFETCH(bool, freezes);
        constexpr int kSector = 2;
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // Puts the 32 hex digits over the sector's trailer as 16 bytes. Sector 2 ends with block
        // 11, so for i = 6 the digits at 12 and 13, “7F”, go to byte 11 × 16 + 6 = 182.
        for (int i = 0; i < 16; ++i)
            bytes[std::size_t(cards::TrailerBlock(kSector) * 16 + i)] =
                static_cast<std::uint8_t>(trailer.mid(i * 2, 2).toUInt(nullptr, 16));
        form->OpenCardFile(WriteDump(bytes));
        CardOverview* overview = form->Overview();
        QVERIFY(overview && overview->isVisible());
        // The clicks below need the overview on screen, and the menu path also needs its native
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK)), fx.Problem());

        if (byMenu) {
            WriteFromContextMenu(overview, kSector);
        } else {
            ClickRow(overview, kSector);
            QTest::mouseClick(overview->WriteButton(), Qt::LeftButton);
        }
        ChooseReader(0);
        WriteTrailerDialog* confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<WriteTrailerDialog>()) != nullptr, kWaitMs);
        const QString summary = confirm->Summary()->text();
        QVERIFY2(summary.contains(QStringLiteral("Virtual PCD 00 00")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("1K 卡，UID ") + kUid));
        QVERIFY(summary.contains(QStringLiteral("“sectors.bin”的扇区 2")));
        // The sector comes from the row, so here it is shown but cannot be changed.
        QCOMPARE(confirm->Sector()->value(), kSector);
        QVERIFY(confirm->Sector()->isReadOnly());
        QCOMPARE(confirm->Trailer()->text(), trailer);
        // The extra tick box appears only for a trailer that freezes the sector.
        QCOMPARE(confirm->Understood()->isVisible(), freezes);
        if (freezes) {
            QVERIFY2(confirm->Notes()->text().contains(QStringLiteral("控制位")) ||
                         confirm->Notes()->text().contains(QStringLiteral("控制字")),
                     qPrintable(confirm->Notes()->text()));
            Render(confirm, QStringLiteral("card-reader-confirm-frozen.png"));
            // The write stays shut until the box is ticked, then opens for both kinds of trailer.
            QVERIFY(!confirm->WriteButton()->isEnabled());
            QTest::mouseClick(confirm->Understood(), Qt::LeftButton);
        }
        QVERIFY(confirm->WriteButton()->isEnabled());
        QTest::mouseClick(confirm->WriteButton(), Qt::LeftButton);

        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("已校验")), qPrintable(result));
        // The overview repeats the result word for word, so it is still there after the progress
        // window is closed.
        QCOMPARE(overview->Notice()->text(), result);
        if (freezes)
            Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-written.png"));
        CloseResult();
        // The last word is the card's: its saved trailer has to match the dump's in all 16 bytes.
        const pcsc::Block written = fx.SavedImage(0).BlockAt(cards::TrailerBlock(kSector));
        QCOMPARE(QString::fromStdString(pcsc::ToHex(written.data(), written.size())), trailer);
    }

    // A value block topped up, taken down or read from the row's menu: the amount asked, the
    // card's value and the value after shown before anything changes, the result read back.
    void changesAValueBlockFromTheRowsMenu_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QString>("result");
        QTest::addColumn<std::int32_t>("left");
        QTest::newRow("top up") << QStringLiteral("充值") << 50
                                << QStringLiteral("块 0（卡上块 4）：100 → 150，已校验") << 150;
        QTest::newRow("take down")
            << QStringLiteral("扣款") << 30 << QStringLiteral("100 → 70，已校验") << 70;
        QTest::newRow("read") << QStringLiteral("读余额") << 0
                              << QStringLiteral("块 0（卡上块 4）：值 100") << 100;
    }

    void changesAValueBlockFromTheRowsMenu() {
        QFETCH(QString, entry);
        QFETCH(int, amount);
        QFETCH(QString, result);
        QFETCH(std::int32_t, left);
        CardImage card = CardImage::Transport(CardKind::OneK);
        card.SetValue(4, 100);
        form->OpenCardFile(WriteDump(card.Bytes()));
        CardOverview* overview = form->Overview();
        QVERIFY(overview && QTest::qWaitForWindowExposed(overview));
        QVERIFY2(fx.InsertCard(0, card), fx.Problem());
        ChooseFromContextMenu(overview, 1, entry);
        if (amount > 0) {
            QInputDialog* ask = nullptr;
            QTRY_VERIFY((ask = Shown<QInputDialog>()) != nullptr);
            ask->setIntValue(amount);
            if (entry == QStringLiteral("充值"))
                Render(ask, QStringLiteral("card-reader-top-up-amount.png"));
            ask->accept();
        }
        ChooseReader(0);
        if (amount > 0) {
            QMessageBox* confirm = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<QMessageBox>()) != nullptr, kWaitMs);
            QVERIFY2(confirm->text().contains(QStringLiteral("现在的值：100")),
                     qPrintable(confirm->text()));
            QVERIFY2(confirm->text().contains(QStringLiteral("之后的值：%1").arg(left)),
                     qPrintable(confirm->text()));
            if (entry == QStringLiteral("充值"))
                Render(confirm, QStringLiteral("card-reader-top-up-confirm.png"));
            QAbstractButton* go = nullptr;
            for (QAbstractButton* button : confirm->buttons()) {
                if (button->text() == entry)
                    go = button;
            }
            QVERIFY(go);
            QTest::mouseClick(go, Qt::LeftButton);
        }
        const QString said = WaitForResult();
        QVERIFY2(said.contains(result), qPrintable(said));
        QCOMPARE(overview->Notice()->text(), said);
        if (entry == QStringLiteral("充值"))
            Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-top-up-result.png"));
        CloseResult();
        QVERIFY2(fx.RemoveCard(0), fx.Problem());
        const pcsc::Block block = fx.SavedImage(0).BlockAt(4);
        QCOMPARE(block, pcsc::ValueBlock(left, 4));
    }

    // The overview of the card read takes the value block as the card holds it after a
    // verified change: its row's findings, the sector pane's bytes and the value shown.
    void theCardsOverviewFollowsAValueChange_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("amount");
        QTest::addColumn<std::int32_t>("left");
        QTest::newRow("top up") << QStringLiteral("充值") << 50 << 150;
        QTest::newRow("take down") << QStringLiteral("扣款") << 30 << 70;
    }

    void theCardsOverviewFollowsAValueChange() {
        QFETCH(QString, entry);
        QFETCH(int, amount);
        QFETCH(std::int32_t, left);
        CardImage card = CardImage::Transport(CardKind::OneK);
        card.SetValue(4, 100);
        // A value block as the bits make it one (key B increments), so the row tells its value.
        card.SetTrailer(1, pcsc::KeyFromHex("FFFFFFFFFFFF"),
                        pcsc::AccessHex("110", "000", "000", "011"),
                        pcsc::KeyFromHex("FFFFFFFFFFFF"));
        QVERIFY2(fx.InsertCard(0, card), fx.Problem());
        PressCtrlR();
        ChooseReader(0);
        CardOverview* overview = OverviewAfterRead();
        QVERIFY(overview);
        ClickRow(overview, 1);
        const auto findings = [&] {
            return overview->Table()->item(1, CardOverview::Findings)->toolTip();
        };
        QVERIFY2(findings().contains(QStringLiteral("值为 100")), qPrintable(findings()));
        // The reader chosen for the read is the change's, unasked.
        ChooseFromContextMenu(overview, 1, entry);
        QInputDialog* ask = nullptr;
        QTRY_VERIFY((ask = Shown<QInputDialog>()) != nullptr);
        ask->setIntValue(amount);
        ask->accept();
        QMessageBox* confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<QMessageBox>()) != nullptr, kWaitMs);
        for (QAbstractButton* button : confirm->buttons()) {
            if (button->text() == entry) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
        const QString said = WaitForResult();
        QVERIFY2(said.contains(QStringLiteral("已校验")), qPrintable(said));
        CloseResult();
        QVERIFY(!overview->isWindowModified());
        ClickRow(overview, 1);
        const pcsc::Block held = pcsc::ValueBlock(left, 4);
        const QString pane = overview->SectorPane()->toPlainText();
        QVERIFY2(pane.contains(QStringLiteral("值 %1，").arg(left)), qPrintable(pane));
        QStringList bytes;
        for (const std::uint8_t byte : held)
            bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        QVERIFY2(pane.contains(QStringLiteral("块   4  ") + bytes.join(u' ')), qPrintable(pane));
        QVERIFY2(findings().contains(QStringLiteral("值为 %1").arg(left)), qPrintable(findings()));
        QVERIFY2(fx.RemoveCard(0), fx.Problem());
        QCOMPARE(fx.SavedImage(0).BlockAt(4), held);
    }

    // The card goes after the top-up and before its read back, or the top-up's answer is lost:
    // the window says the value is unknown and that the card is to be read first, the top-up
    // went once, and the overview of the card read forgets the block instead of showing a value.
    void saysAnInterruptedValueChangeUnknown_data() {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("pulled after the top-up") << false;
        QTest::newRow("the top-up's answer lost") << true;
    }

    void saysAnInterruptedValueChangeUnknown() {
        QFETCH(bool, answerLost);
        const auto isTopUp = [](const std::string& line) { return line.starts_with("FF D7"); };
        // A run that goes well tells which command the top-up is.
        QString said = TopUpTheCardRead(ValueCard(), {});
        QVERIFY2(said.contains(QStringLiteral("已校验")), qPrintable(said));
        CloseResult();
        QVERIFY2(fx.RemoveCard(0), fx.Problem());
        const auto clean = fx.ApduTrace(0);
        const auto topUp = std::find_if(clean.begin(), clean.end(), isTopUp);
        QVERIFY(topUp != clean.end());

        pcsc::CardOptions trouble;
        trouble.pullAfterApdus = static_cast<int>(topUp - clean.begin()) + 1;
        trouble.shortResponseAt = answerLost ? trouble.pullAfterApdus : 0;
        said = TopUpTheCardRead(ValueCard(), trouble);
        QVERIFY2(said.contains(QStringLiteral("余额状态未知：请先读卡再操作")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("已校验")), qPrintable(said));
        CardOverview* overview = form->Overview();
        QCOMPARE(overview->Notice()->text(), said);
        const QString findings = overview->Table()->item(1, CardOverview::Findings)->toolTip();
        QVERIFY2(findings.contains(QStringLiteral("块 4 的数据未知")) &&
                     !findings.contains(QStringLiteral("值为")),
                 qPrintable(findings));
        CloseResult();
        QVERIFY2(fx.WaitCardGone(0), fx.Problem());
        const auto trace = fx.ApduTrace(0);
        QCOMPARE(std::count_if(trace.begin(), trace.end(), isTopUp), 1);
        QCOMPARE(fx.SavedImage(0).BlockAt(4), pcsc::ValueBlock(150, 4));
    }

    // The open dump cloned onto a UID-changeable card: the card told and checked, a
    // confirmation with those steps, then the cloning's steps each with its result.
    void clonesTheOpenDumpOntoAUidChangeableCard() {
        CardImage source = CardImage::Transport(CardKind::OneK, {0x11, 0x22, 0x33, 0x44});
        source.FillData(0x40);
        source.SetTrailer(1, "A0A1A2A3A4A5"
                             "7F078869"
                             "4B1D0C3E5F72");
        form->OpenCardFile(WriteDump(source.Bytes()));
        CardOverview* overview = form->Overview();
        QVERIFY(overview && QTest::qWaitForWindowExposed(overview));
        pcsc::CardOptions writable;
        writable.block0Writable = true;
        QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK), writable), fx.Problem());
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("克隆到 UID 可改写卡"));
        ChooseReader(0);
        QMessageBox* confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<QMessageBox>()) != nullptr, kWaitMs);
        for (const QString& step :
             {QStringLiteral("源：“sectors.bin”，1K"), QStringLiteral("UID ") + kUid,
              QStringLiteral("检查：尺寸与块 0 合适")})
            QVERIFY2(confirm->text().contains(step), qPrintable(confirm->text()));
        Render(confirm, QStringLiteral("card-reader-clone-confirm.png"));
        QAbstractButton* clone = nullptr;
        for (QAbstractButton* button : confirm->buttons()) {
            if (button->text() == QStringLiteral("克隆"))
                clone = button;
        }
        QVERIFY(clone);
        QTest::mouseClick(clone, Qt::LeftButton);
        QString said;
        [&] {
            CardProgressDialog* progress = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (progress = Shown<CardProgressDialog>()) && progress->Finished(), 3 * kWaitMs);
            said = progress->Status()->text();
        }();
        for (const QString& step :
             {QStringLiteral("写入："), QStringLiteral("块 0："),
              QStringLiteral("比较：与源完全相同"), QStringLiteral("已克隆，已校验")})
            QVERIFY2(said.contains(step), qPrintable(said));
        QCOMPARE(overview->Notice()->text(), QStringLiteral("已克隆，已校验"));
        Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-clone-result.png"));
        CloseResult();
        QVERIFY2(fx.RemoveCard(0), fx.Problem());
        QVERIFY(fx.SavedImage(0) == source);
    }

    // FF078169 differs from the factory word in one bit of its third byte, 81 for 80. That sets C2
    // for block 0, while the inverted copy in the first byte still says 0. The empty string stands
    // for the row whose access bytes are unknown.
    void offersNoWriteOfABlockingOrUnknownTrailer_data() {
        QTest::addColumn<QString>("access");
        QTest::newRow("inverted copies disagree") << QStringLiteral("FF078169");
        QTest::newRow("eight placeholder digits") << QString();
    }

    // Prepares sector 1 in one of two ways, as a text dump with unknown digits or as a binary one
    // with a bad access word, and checks that its row cannot be written.
    void offersNoWriteOfABlockingOrUnknownTrailer() {
        QFETCH(QString, access);
        auto bytes = FactoryCard(cards::CardKind::OneK);
        QString path;
        if (access.isEmpty()) {
            path = dir.filePath(QStringLiteral("unknown.mct"));
            // Block 7 is the trailer of sector 1 (1 × 4 + 3), the row tried below.
            std::ofstream(path.toStdString()) << Mct(bytes, {}, {7});
        } else {
            SetAccess(bytes, 1, access.toStdString());
            path = WriteDump(bytes);
        }
        form->OpenCardFile(path);
        CardOverview* overview = form->Overview();
        QVERIFY(overview && overview->isVisible());
        // Row 0 is an ordinary sector. It shows that the button works in this overview, so its
        // being off for row 1 comes from that row.
        ClickRow(overview, 0);
        QVERIFY(overview->WriteButton()->isEnabled());
        ClickRow(overview, 1);
        QVERIFY(!overview->WriteButton()->isEnabled());
        QVERIFY(!overview->WriteButton()->toolTip().isEmpty());
        QTest::mouseClick(overview->WriteButton(), Qt::LeftButton);
        // Gives a dialog time to appear; without the pause the check after it could pass too
        // early.
        QTest::qWait(50);
        QVERIFY(!Shown<ReaderChoiceDialog>() && !Shown<CardProgressDialog>());
    }

    // Uses the main window's access word with a sector and a key A typed into the confirmation,
    // and leaves key B alone. The saved card shows which parts were changed.
    void writesTheMainWindowsTextToAChosenSector() {
        QVERIFY2(fx.InsertCard(1, CardImage::Transport(CardKind::OneK)), fx.Problem());
        WriteTrailerDialog* confirm = ConfirmWritingText(QStringLiteral("7F078869"), 1);
        QVERIFY(confirm);
        QVERIFY(!confirm->Understood()->isVisible());
        QSpinBox* sector = confirm->Sector();
        // The range follows the card on the reader: a 1K card has sectors 0 to 15.
        QCOMPARE(sector->maximum(), 15);
        sector->setFocus();
        // Selected first, so that the typed 4 replaces the number instead of being added to its
        // digits.
        sector->selectAll();
        QTest::keyClicks(sector, QStringLiteral("4"));
        QCOMPARE(confirm->WriteButton()->text(), QStringLiteral("写入扇区 4"));
        confirm->KeyA()->setFocus();
        // Ten digits make five bytes, one short of a key, so writing is refused and the reason
        // shown. The last two digits make it whole.
        QTest::keyClicks(confirm->KeyA(), QStringLiteral("a0a1a2a3a4"));
        QVERIFY(!confirm->WriteButton()->isEnabled());
        QVERIFY(confirm->Problem()->isVisible());
        QTest::keyClicks(confirm->KeyA(), QStringLiteral("a5"));
        QVERIFY(confirm->WriteButton()->isEnabled());
        // A key left empty is not taken as zeros; the preview says the card's present key B will
        // stay.
        QCOMPARE(confirm->Trailer()->text(),
                 QStringLiteral("A0A1A2A3A4A57F078869〔卡上现有的 B密码〕"));
        Render(confirm, QStringLiteral("card-reader-confirm.png"));
        QTest::mouseClick(confirm->WriteButton(), Qt::LeftButton);

        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("扇区 4")) &&
                     result.contains(QStringLiteral("已校验")),
                 qPrintable(result));
        // While the sector's keys were searched for, the bar counted them.
        const QString searched = Shown<CardProgressDialog>()->Bar()->format();
        QVERIFY2(searched.startsWith(QStringLiteral("扇区 4，还有 ")) &&
                     searched.endsWith(QStringLiteral(" 个密码待试")),
                 qPrintable(searched));
        CloseResult();
        const CardImage card = fx.SavedImage(1);
        const pcsc::Block written = card.BlockAt(cards::TrailerBlock(4));
        // Key A and the access bytes are new, while the FFFFFFFFFFFF at the end is the key B the
        // card came with.
        QCOMPARE(QString::fromStdString(pcsc::ToHex(written.data(), written.size())),
                 QStringLiteral("A0A1A2A3A4A57F078869FFFFFFFFFFFF"));
        // A neighbouring sector is compared with an untouched card, so a write to the wrong sector
        // would show.
        QCOMPARE(card.BlockAt(cards::TrailerBlock(1)),
                 CardImage::Transport(CardKind::OneK).BlockAt(cards::TrailerBlock(1)));
    }

    // The overview of the card read shows what the write verified, or that the outcome is not
    // known when the card left half-way.
    void theCardsOverviewFollowsAWrite_data() {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("verified") << false;
        QTest::newRow("pulled mid-write") << true;
    }
    void theCardsOverviewFollowsAWrite() {
        QFETCH(bool, pulled);
        QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK)), fx.Problem());
        PressCtrlR();
        ChooseReader(0);
        CardOverview* overview = OverviewAfterRead();
        QVERIFY(overview);
        QTableWidget* table = overview->Table();
        QCOMPARE(Cell(table, 1, CardOverview::Access), QStringLiteral("FF078069"));
        if (pulled) {
            QVERIFY(fx.RemoveCard(0));
            pcsc::CardOptions options;
            options.pullAfterApdus = 6;
            options.shortResponseAt = 7;
            QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK), options), fx.Problem());
        }
        // The reader chosen for the read is the write's, unasked.
        WriteTrailerDialog* confirm = ConfirmWritingText(QStringLiteral("7F078869"), -1);
        QVERIFY(confirm);
        if (!pulled) { // the pulled card goes as the trailer's write is sent, as above
            confirm->KeyB()->setFocus();
            QTest::keyClicks(confirm->KeyB(), QStringLiteral("A0A1A2A3A4A5"));
        }
        QTest::mouseClick(confirm->WriteButton(), Qt::LeftButton);
        const QString result = WaitForResult();
        CloseResult();
        QStringList row;
        for (int column : {CardOverview::Access, CardOverview::KeyA, CardOverview::KeyB})
            row << Cell(table, 1, column);
        if (pulled) {
            QCOMPARE(row, (QStringList{"未知", "未知", "未知"}));
            QVERIFY2(overview->Notice()->text().contains(QStringLiteral("未知")),
                     qPrintable(overview->Notice()->text()));
        } else {
            QVERIFY2(result.contains(QStringLiteral("已校验")), qPrintable(result));
            QCOMPARE(row, (QStringList{"7F078869", "FFFFFFFFFFFF", "A0A1A2A3A4A5"}));
            ClickRow(overview, 1);
            QVERIFY(overview->SectorPane()->toPlainText().contains(
                QStringLiteral("控制字节 7F078869，B密码 A0A1A2A3A4A5")));
        }
    }

    // A key is read as a paste into the text box is: full-width digits keep their value.
    void readsTheKeysAsTheTextBoxCleansThem() {
        QVERIFY2(fx.InsertCard(1, CardImage::Transport(CardKind::OneK)), fx.Problem());
        WriteTrailerDialog* confirm = ConfirmWritingText(QStringLiteral("7F078869"), 1);
        QVERIFY(confirm);
        confirm->KeyB()->setFocus();
        // Colons and spaces are dropped and full-width characters become plain ones, the letter ａ
        // among them, which leaves 1234567890AB.
        QGuiApplication::clipboard()->setText(u"１２:３４:５６ 78 9０ ａb"_qs);
        QTest::keyClick(confirm->KeyB(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(confirm->WriteButton()->isEnabled());
        QCOMPARE(confirm->Trailer()->text(),
                 QStringLiteral("〔卡上现有的 A密码〕7F0788691234567890AB"));
        // The preview is only text; this checks the six bytes that a write would use.
        QCOMPARE(confirm->Request().keyB, (reader::Key{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB}));
        confirm->reject();
        QTRY_VERIFY(!Shown<WriteTrailerDialog>());
    }

    // 00000000 contradicts itself because each bit and its inverted copy are both 0. The second
    // case is valid as text but no longer agrees with the bits in the window, and the third has
    // four digits in place of eight.
    void refusesTheMainWindowsTextWhereItCannotBeWritten_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("changeABit");
        QTest::addColumn<QString>("said");
        QTest::newRow("inverted copies disagree")
            << QStringLiteral("00000000") << false << QStringLiteral("锁死");
        QTest::newRow("a bit changed after the text")
            << QStringLiteral("7F078869") << true << QStringLiteral("控制位与控制字框不一致");
        QTest::newRow("too short")
            << QStringLiteral("FF07") << false << QStringLiteral("不是 8 位十六进制数字");
    }

    // No card is put on a reader, as these refusals have to come from the text alone, before a
    // reader is asked for.
    void refusesTheMainWindowsTextWhereItCannotBeWritten() {
        QFETCH(QString, typed);
        QFETCH(bool, changeABit);
        QFETCH(QString, said);
        driver->TypeAccessText(typed);
        driver->Interpret();
        // The list has the choices 0 and 1, so 1 − c1 is always the other one. The typed text is
        // not interpreted again, which leaves the two in disagreement.
        if (changeABit) {
            driver->PointerTo(Side::Bits);
            const int c1 = driver->List(0, 0)->ListIndex();
            driver->Choose(0, 0, 1 - c1, Hand::Keyboard);
        }
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("写入密码块到卡片"));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = Shown<QMessageBox>()) != nullptr);
        QVERIFY2(box->text().contains(said), qPrintable(box->text()));
        QVERIFY(!Shown<ReaderChoiceDialog>() && !Shown<CardProgressDialog>());
        box->close();
    }

    // The confirmation describes one card, so the write must go to that card or to none.
    void refusesToWriteACardSwappedAfterTheConfirmationOpened() {
        QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK)), fx.Problem());
        WriteTrailerDialog* confirm = ConfirmWritingText(QStringLiteral("7F078869"), 0);
        QVERIFY(confirm);
        const CardImage other = CardImage::Transport(CardKind::OneK, {0x0B, 0xAD, 0xCA, 0xFE});
        // Goes onto the same reader while the confirmation is still open, under a UID the dialog
        // has not seen.
        QVERIFY2(fx.InsertCard(0, other), fx.Problem());
        QTest::mouseClick(confirm->WriteButton(), Qt::LeftButton);
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("已换成 UID 0BADCAFE")) &&
                     result.contains(QStringLiteral("未写入")),
                 qPrintable(result));
        CloseResult();
        // Compares the whole image, so a single changed block on the second card would fail the
        // test.
        QCOMPARE(fx.SavedImage(0), other);
    }

    // Another program holding the card: the read waits a few seconds for it, then says so.
    void aCardHeldByAnotherProgramIsSaidInWords() {
        QVERIFY2(fx.InsertCard(0, MixedCard()), fx.Problem());
        // The hold lasts until this object goes at the end of the test, so the card does not come
        // free while the read waits.
        pcsc::OtherProgramsHold other(pcsc::PcscFixture::ReaderName(0));
        QVERIFY2(other.Held(), other.Error());
        PressCtrlR();
        ChooseReader(0);
        CardProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr &&
                    progress->Status()->text().contains(QStringLiteral("最多等待 5 秒")));
        Render(progress, QStringLiteral("card-reader-waiting-for-another-program.png"));
        // The five seconds the read waits fit within the eight that WaitForResult allows. If the
        // wait grows, kWaitMs has to grow with it.
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("读卡失败")) &&
                     result.contains(QStringLiteral("中的卡片正被另一个程序使用（已等待 5 秒）")),
                 qPrintable(result));
        QVERIFY(!form->Overview());
        Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-in-use.png"));
        CloseResult();
    }

    void aPulledCardEndsTheReadWithAMessage() {
        pcsc::CardOptions options;
        // Enough exchanges for the read to be well under way when the card goes.
        options.pullAfterApdus = 30; // some sectors in
        QVERIFY2(fx.InsertCard(0, MixedCard(), options), fx.Problem());
        PressCtrlR();
        ChooseReader(0);
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("读卡中断")) &&
                     result.contains(QStringLiteral("卡片已离开读卡器")),
                 qPrintable(result));
        // A read that breaks off opens no overview, not even for the sectors it had finished.
        QVERIFY(!form->Overview());
        Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-pulled.png"));
        CloseResult();
        // Lets the fixture see the card leave before cleanup asks whether one is still there.
        QVERIFY(fx.WaitCardGone(0));
    }

    void aPulledCardEndsTheWriteWithAMessage() {
        // The card answers the confirmation's look and the write's survey, then takes the
        // trailer's write and goes before answering it.
        pcsc::CardOptions options;
        // Six exchanges are answered and the seventh is the trailer's write. A change in how many
        // commands come before that write means these two numbers must change as well.
        options.pullAfterApdus = 6;
        options.shortResponseAt = 7;
        QVERIFY2(fx.InsertCard(0, CardImage::Transport(CardKind::OneK), options), fx.Problem());
        WriteTrailerDialog* confirm = ConfirmWritingText(QStringLiteral("7F078869"), 0);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->WriteButton(), Qt::LeftButton);
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("写入中断")) &&
                     result.contains(QStringLiteral("卡片已离开读卡器")),
                 qPrintable(result));
        // A write whose answer never came must not be reported as verified.
        QVERIFY2(!result.contains(QStringLiteral("已校验")), qPrintable(result));
        Render(Shown<CardProgressDialog>(), QStringLiteral("card-reader-pulled-write.png"));
        CloseResult();
        QVERIFY(fx.WaitCardGone(0));
    }

    // Last: the service is stopped for good from here on.
    void aStoppedServiceEndsTheWaitWithAMessage() {
        PressCtrlR();
        ChooseReader(0);
        CardProgressDialog* progress = nullptr;
        // The request for a card has to be on screen before the service is stopped, so that it is
        // the wait that gets interrupted and not the start of the job.
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr &&
                    progress->Status()->text().contains(QStringLiteral("请把卡片放到")));
        QVERIFY2(fx.StopPcscd(), fx.Problem());
        const QString waiting = WaitForResult();
        QVERIFY2(waiting.contains(QStringLiteral("PC/SC 服务（pcscd）未运行")),
                 qPrintable(waiting));
        CloseResult();
        // And a read asked for while it is down says so at once.
        PressCtrlR();
        // No reader is chosen here: with the service down, the job has to end with its message
        // without asking for anything.
        const QString atOnce = WaitForResult();
        QVERIFY2(atOnce.contains(QStringLiteral("PC/SC 服务（pcscd）未运行")), qPrintable(atOnce));
        CloseResult();
    }
};

QTEST_MAIN(TestCardReaderWindows)
#include "test_card_reader_windows.moc"
