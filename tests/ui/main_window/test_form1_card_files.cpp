// SPDX-License-Identifier: GPL-3.0-or-later
// Opening card dumps from the main window, as a person does: the file dialog, a drop, the
// command line; loading a sector; the presets; closing the program.
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "dump_builders.h"
#include "form1_fixture.h"
#include "temp_files.h"
#include "ui/card_overview/card_overview.h"
#include "ui/reference/reference_window.h"

using namespace vessaro;
using namespace vessaro::testing;

// Builds whole cards in memory, writes them as dump files and brings them to the window in the
// ways a person can. An opened dump fills the overview window; loading one of its sectors puts
// that sector's text, bits and conditions into the main window, whose title and status then name
// it. The tests read the result off those places. The fixture makes a new window for each test,
// while the temporary folder is shared by them all. The command line is tested on the real
// program, run as a process of its own.
class TestForm1CardFiles : public Form1Fixture {
    Q_OBJECT

    QTemporaryDir dir;

    // The folder lives as long as the test object and is deleted with it, so a returned path
    // outlasts the window of the test that asked for it.
    QString Write(const QString& name, const std::string& content) {
        return WriteFile(dir, name, content);
    }

    // A 4K card whose large sector 35 has data blocks at 100 and a trailer at 011.
    QString FourKDump() {
        // A 4K card has 40 sectors, and from sector 32 on each has 16 blocks instead of 4, so
        // sector 35 covers the large layout.
        auto bytes = FactoryCard(cards::CardKind::FourK);
        // In 78778869 the second byte 77 gives C1 = 7, blocks 0 to 2; the third byte 88 gives C3 =
        // 8 and C2 = 8, block 3 alone. That makes 100 three times and then 011.
        SetAccess(bytes, 35, "78778869");
        return Write("hf-mf-1A2B3C4D-dump.bin", Bin(bytes));
    }

    // A 1K card whose sector 1 grants key B the management of the sector: trailer 011.
    QString KeyBManagedDump() {
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // Only the trailer leaves the zeros: 07 gives C1 = 0, and 88 sets C3 and C2 for block 3.
        // The data blocks stay at 000, so a sector loaded from here is easy to tell from sector 35
        // of the other dump.
        SetAccess(bytes, 1, "7F078869");
        return Write("card.mct", Mct(bytes));
    }

    void ChooseMenu(const QString& title, const QString& entryStart) {
        driver->ChooseMenu(title, entryStart);
    }

    // Pictures go outside the test's own temporary folder, which would take them along when it is
    // deleted. mkpath also succeeds when the folder is already there.
    static QString OutputDir() {
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void openThroughTheFileDialogAndLoadALargeSector() {
        const QString path = FourKDump();
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        // The dialog appears only once events have run, so the search itself is repeated until it
        // finds one that is visible.
        QTRY_VERIFY((dialog = form->findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
        // This is the object name inside Qt's own file dialog. A native dialog of the platform has
        // no such child, and the check below would then stop the test before the pointer is used.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // In the dump's folder, as after a double-click on it, type the name and press Enter.
        dialog->setDirectory(QFileInfo(path).path());
        name->setFocus();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        QTest::keyClick(name, Qt::Key_Return);
        CardOverview* overview = nullptr;
        QTRY_VERIFY((overview = form->Overview()) != nullptr && overview->isVisible());
        QCOMPARE(overview->windowTitle(), QStringLiteral("卡片数据 - hf-mf-1A2B3C4D-dump.bin"));
        QVERIFY(overview->CardLine()->text().startsWith(QStringLiteral("4K 卡，UID 1A2B3C4D")));
        // 32 small sectors and 8 large ones, one row each.
        QCOMPARE(overview->Table()->rowCount(), 40);
        // The count of key presses below relies on this: from row 0, 35 steps down reach sector
        // 35.
        QCOMPARE(overview->Table()->currentRow(), 0);

        // Down to sector 35 by keyboard, then Enter.
        QTableWidget* table = overview->Table();
        table->setFocus();
        for (int i = 0; i < 35; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        // The 32 small sectors take blocks 0 to 127, and three large ones before this take 48
        // more, so sector 35 starts at 128 + 48 = 176 and ends at 191.
        QCOMPARE(table->item(table->currentRow(), CardOverview::Blocks)->text(),
                 QStringLiteral("176–191"));
        // Enter on a row loads the sector, so the main window must now hold that sector's text,
        // bits and conditions, and no indicator.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(form->Text1->Text(), QStringLiteral("78778869"));
        QCOMPARE(driver->State(), QStringLiteral("100 100 100 011 | 0122 0122 0122 210121 | --"));
        QVERIFY2(form->Label5->Caption().startsWith(QStringLiteral(
                     "扇区 35（大扇区：块 176–180、181–185、186–190 各按一行设置）")),
                 qPrintable(form->Label5->Caption()));
        QVERIFY(form->grab().save(OutputDir() + "/main-window-sector.png"));
    }

    void aDroppedFileOpensAndReplacesTheOverview() {
        const QString first = FourKDump();
        const QString second = Write("card.mct", Mct(FactoryCard(cards::CardKind::OneK), {2}));
        for (const QString& path : {first, second}) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            // The events go to the whole window, whose top is the menu bar, so a point of the
            // client area has to be mapped into the window's coordinates first.
            const QPoint at = form->Client()->mapTo(form.get(), QPoint(700, 380));
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &enter);
            // Qt sends a drop only to a widget that accepted the drag before it. Sending both
            // events by hand skips that rule, so it is checked here.
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &drop);
        }
        QCOMPARE(form->Overview()->windowTitle(), QStringLiteral("卡片数据 - card.mct"));
        QCOMPARE(form->Overview()->Table()->rowCount(), 16);
        // Counts over all windows of the program, hidden ones too, so an overview merely hidden
        // when the second file came would be found as well.
        int overviews = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            overviews += qobject_cast<CardOverview*>(window) != nullptr;
        QCOMPARE(overviews, 1); // one window, its content replaced
    }

    void aBadFileSaysWhyAndChangesNothing() {
        form->OpenCardFile(FourKDump());
        const QString title = form->Overview()->windowTitle();
        std::string eml = Eml(FactoryCard(cards::CardKind::Mini));
        // A line is 32 digits and its end, so offset 40 falls into the second line. That is the 2
        // the message has to name after the path.
        eml[40] = 'x';
        const QString bad = Write("broken.eml", eml);
        form->OpenCardFile(bad);
        QMessageBox* box = nullptr;
        // The box may belong to the main window or to the overview opened before, so both are
        // searched.
        QTRY_VERIFY((box = form->findChild<QMessageBox*>()) != nullptr ||
                    (box = form->Overview()->findChild<QMessageBox*>()) != nullptr);
        QVERIFY2(box->text().contains(bad + ":2: 应为一个块的 32 位十六进制数字"),
                 qPrintable(box->text()));
        // The good dump opened first must still be the one shown.
        QCOMPARE(form->Overview()->windowTitle(), title);
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(form->findChild<QMessageBox*>() == nullptr);
    }

    void presetsComeThroughTheMenu() {
        ChooseMenu(QStringLiteral("常用配置"), QStringLiteral("值块"));
        // 08778F69 reads as C1 = 7, C3 = 8 and C2 = F: blocks 0 to 2 have C1 and C2, which is 110,
        // and block 3 has C2 and C3, which is 011.
        QCOMPARE(form->Text1->Text(), QStringLiteral("08778F69"));
        // Four groups of three digits and three blanks make 15 characters, the bits without the
        // conditions.
        QCOMPARE(driver->State().left(15), QStringLiteral("110 110 110 011"));
    }

    // Whatever side the pointer last crossed, a loaded sector or a preset shows its own
    // conditions, and no indicator of an earlier choice; the side is then the pointer's again.
    void loadingShowsTheTextsOwnConditions_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("bitsSide");
        QTest::addColumn<QString>("state");
        const QString keyBManaged = "000 000 000 011 | 0000 0000 0000 210121 | --";
        const QString mad = "100 100 100 011 | 0122 0122 0122 210121 | --";
        QTest::newRow("a sector, pointer on the bits") << "sector" << true << keyBManaged;
        QTest::newRow("a sector, pointer on the conditions") << "sector" << false << keyBManaged;
        QTest::newRow("a preset, pointer on the bits") << "preset" << true << mad;
        QTest::newRow("a preset, pointer on the conditions") << "preset" << false << mad;
    }
    void loadingShowsTheTextsOwnConditions() {
        QFETCH(QString, how);
        QFETCH(bool, bitsSide);
        QFETCH(QString, state);
        driver->PointerTo(Side::Conditions);
        // Leaves an indicator on show and a condition that fits no row, so that anything the load
        // failed to replace would appear in the state.
        driver->Choose(0, 4, 2, Hand::Keyboard); // block 0 write Never: in no row
        QVERIFY(form->Frame6->isVisible());
        if (how == "sector")
            form->OpenCardFile(KeyBManagedDump());
        // The side is set after the preparation and just before the load, so it is the side in
        // force while the load runs; the flag must still have this value afterwards.
        driver->PointerTo(bitsSide ? Side::Bits : Side::Conditions);
        if (how == "sector")
            driver->LoadFromOverview(1);
        else
            ChooseMenu(QStringLiteral("常用配置"), QStringLiteral("MAD"));
        QCOMPARE(driver->State(), state);
        QCOMPARE(form->BitsDriveConditions, bitsSide);
        QVERIFY2(!form->Label5->Caption().contains(QStringLiteral("不一致")),
                 qPrintable(form->Label5->Caption()));
    }

    // The title and the status name the loaded sector until the window no longer shows it.
    void theSectorIsNamedWhileItIsShown_data() {
        // The rule behind the rows is whether the window still shows the sector's own bits and
        // text. A condition that matches no row changes neither, and sector 38 is a factory
        // sector, so generating writes the same text again.
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("named");
        QTest::newRow("another dump opens") << "open" << false;
        QTest::newRow("the user changes a bit") << "bit" << false;
        QTest::newRow("the user edits the text") << "edit" << false;
        QTest::newRow("a condition in no row leaves the bits") << "condition" << true;
        QTest::newRow("generating gives the same text") << "generate" << true;
    }
    void theSectorIsNamedWhileItIsShown() {
        QFETCH(QString, then);
        QFETCH(bool, named);
        form->OpenCardFile(FourKDump());
        driver->LoadFromOverview(38);
        const QString title = QStringLiteral("Vessaro - hf-mf-1A2B3C4D-dump.bin - 扇区 38");
        QCOMPARE(form->windowTitle(), title);
        QVERIFY(form->Label5->Caption().startsWith(QStringLiteral("扇区 38")));
        if (then == "open") {
            form->OpenCardFile(KeyBManagedDump());
        } else if (then == "bit") {
            // C3 of block 1 goes from 0 to 1; changing a bit is enough, before any text is
            // generated.
            driver->Choose(1, 2, 1, Hand::Mouse);
        } else if (then == "edit") {
            form->Text1->setFocus();
            // Puts the cursor at the end and selects nothing, so Backspace removes one character
            // and not the whole text.
            form->Text1->end(false);
            QTest::keyClick(form->Text1, Qt::Key_Backspace);
        } else if (then == "condition") {
            driver->PointerTo(Side::Conditions);
            driver->Choose(0, 4, 2, Hand::Keyboard);
        } else {
            driver->Generate();
        }
        // Title and status must agree: both name the sector or neither does.
        QCOMPARE(form->windowTitle(), named ? title : QStringLiteral("Vessaro"));
        QCOMPARE(form->Label5->Caption().contains(QStringLiteral("扇区 38")), named);
    }

    // The other windows serve the main one: closing it ends the program, as 退出 does.
    void closingTheMainWindowEndsTheProgram_data() {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("the window's close button") << false;
        QTest::newRow("Ctrl+Q") << true;
    }
    void closingTheMainWindowEndsTheProgram() {
        QFETCH(bool, byKeys);
        // Opens an overview, a table window and a dialog first. Without them the loop at the end
        // would have nothing but the main window to look at.
        form->OpenCardFile(FourKDump());
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制完整密码块"));
        QVERIFY(form->Overview()->isVisible() && form->DataTableWindow()->isVisible() &&
                form->TrailerCopyDialog()->isVisible());
        if (byKeys)
            QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
        else
            form->windowHandle()->close(); // as the window manager asks
        // No window is left, so Qt's event loop ends with the last one closed.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->windowTitle()));
    }

    void theHelpMenuOpensTheTablesAndTheAbout() {
        ChooseMenu(QStringLiteral("帮助"), QStringLiteral("密码块可用选项"));
        QTRY_VERIFY(form->TrailerTableWindow() && form->TrailerTableWindow()->isVisible());
        ChooseMenu(QStringLiteral("帮助"), QStringLiteral("关于"));
        QMessageBox* about = nullptr;
        QTRY_VERIFY((about = form->findChild<QMessageBox*>()) != nullptr);
        // The text must name the licence and the very version this test was built with.
        QVERIFY(about->text().contains(QStringLiteral("GPL-3.0-or-later")));
        QVERIFY(about->text().contains(QStringLiteral(VESSARO_VERSION)));
        about->close();
    }

    void theCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "FILE";
        // VESSARO_VERSION is a string literal, so the compiler joins the two into one expected
        // text.
        QTest::newRow("version") << QStringList{"--version"} << 0 << "vessaro " VESSARO_VERSION;
        QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << 64 << "frobnicate";
        QTest::newRow("two files") << QStringList{"a.bin", "b.bin"} << 64 << "只能给出一个文件";
    }
    void theCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        QProcess process;
        // A changed copy for the child only; the tests' own process keeps its variables and its
        // windows.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // no window may be needed at all
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VESSARO_APP), args);
        // False if the program does not start or is still running after 20 seconds, so the exit
        // code below is read only from a run that has ended.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), code);
        // Help and complaints may use different channels, so both are joined and the test does not
        // depend on which one is used.
        const QString said =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(said.contains(says), qPrintable(said));
    }
};

QTEST_MAIN(TestForm1CardFiles)
#include "test_form1_card_files.moc"
