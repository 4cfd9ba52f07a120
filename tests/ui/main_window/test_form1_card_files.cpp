// SPDX-License-Identifier: GPL-3.0-or-later
// Opening card dumps from the main window, as a person does: the file dialog, a drop, the
// command line; loading a sector; the presets and the whole-trailer dialog.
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
#include <fstream>

#include "dump_builders.h"
#include "form1_driver.h"
#include "ui/card_overview/card_overview.h"
#include "ui/reference/reference_window.h"
#include "ui/trailer_dialog/trailer_dialog.h"

using namespace vessaro;
using namespace vessaro::testing;

class TestForm1CardFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    std::unique_ptr<Form1Driver> driver;
    QTemporaryDir dir;

    QString Write(const QString& name, const std::string& content) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << content;
        return path;
    }

    // A 4K card whose large sector 35 has data blocks at 100 and a trailer at 011.
    QString FourKDump() {
        auto bytes = FactoryCard(cards::CardKind::FourK);
        SetAccess(bytes, 35, "78778869");
        return Write("hf-mf-1A2B3C4D-dump.bin", Bin(bytes));
    }

    void ChooseMenu(const QString& title, const QString& entryStart) {
        driver->ChooseMenu(title, entryStart);
    }

    static QString OutputDir() {
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        return dir;
    }

private slots:
    void initTestCase() { QApplication::setDoubleClickInterval(60); }
    void init() {
        QVERIFY(ShowForm1(form, driver));
        driver->PointerTo(Side::Bits);
    }
    void cleanup() {
        driver.reset();
        form.reset();
    }

    void openThroughTheFileDialogAndLoadALargeSector() {
        const QString path = FourKDump();
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form->findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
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
        QCOMPARE(overview->Table()->rowCount(), 40);
        QCOMPARE(overview->Table()->currentRow(), 0);

        // Down to sector 35 by keyboard, then Enter.
        QTableWidget* table = overview->Table();
        table->setFocus();
        for (int i = 0; i < 35; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->item(table->currentRow(), CardOverview::Blocks)->text(),
                 QStringLiteral("176–191"));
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
            const QPoint at = form->Client()->mapTo(form.get(), QPoint(700, 380));
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &drop);
        }
        QCOMPARE(form->Overview()->windowTitle(), QStringLiteral("卡片数据 - card.mct"));
        QCOMPARE(form->Overview()->Table()->rowCount(), 16);
        int overviews = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            overviews += qobject_cast<CardOverview*>(window) != nullptr;
        QCOMPARE(overviews, 1); // one window, its content replaced
    }

    void aBadFileSaysWhyAndChangesNothing() {
        form->OpenCardFile(FourKDump());
        const QString title = form->Overview()->windowTitle();
        std::string eml = Eml(FactoryCard(cards::CardKind::Mini));
        eml[40] = 'x';
        const QString bad = Write("broken.eml", eml);
        form->OpenCardFile(bad);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = form->findChild<QMessageBox*>()) != nullptr ||
                    (box = form->Overview()->findChild<QMessageBox*>()) != nullptr);
        QVERIFY2(box->text().contains(bad + ":2: 应为一个块的 32 位十六进制数字"),
                 qPrintable(box->text()));
        QCOMPARE(form->Overview()->windowTitle(), title);
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(form->findChild<QMessageBox*>() == nullptr);
    }

    void presetsComeThroughTheMenu() {
        ChooseMenu(QStringLiteral("常用配置"), QStringLiteral("值块"));
        QCOMPARE(form->Text1->Text(), QStringLiteral("08778F69"));
        QCOMPARE(driver->State().left(15), QStringLiteral("110 110 110 011"));
    }

    void theTrailerDialogChecksKeysAndCopiesThe32Digits() {
        driver->Choose(3, 1, 1, Hand::Keyboard); // trailer 011
        ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制完整密码块"));
        TrailerDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form->TrailerCopyDialog()) != nullptr && dialog->isVisible());
        QCOMPARE(dialog->Access()->text(), QStringLiteral("7F078869"));
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("FFFFFFFFFFFF7F078869FFFFFFFFFFFF"));
        QVERIFY(dialog->Trailer()->isReadOnly());
        dialog->KeyB()->setFocus();
        dialog->KeyB()->selectAll();
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("a0a1a2a3a4"));
        QVERIFY2(dialog->Message()->text().contains(
                     QStringLiteral("B 密码应为 12 位十六进制数字，现有 10 位")),
                 qPrintable(dialog->Message()->text() + "|" + dialog->KeyB()->text()));
        QVERIFY(!dialog->CopyButton()->isEnabled());
        QCOMPARE(dialog->Trailer()->text(), QString());
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("g"));
        QVERIFY(dialog->Message()->text().contains(QStringLiteral("“g” 不是")));
        QTest::keyClick(dialog->KeyB(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("a5"));
        QVERIFY(dialog->Message()->isHidden());
        QCOMPARE(dialog->Trailer()->text(), QStringLiteral("FFFFFFFFFFFF7F078869A0A1A2A3A4A5"));
        QTest::mouseClick(dialog->CopyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), dialog->Trailer()->text());
        // The card-safety notes of the bits are in it: trailer 110 freezes everything.
        driver->Choose(3, 0, 1, Hand::Keyboard);
        driver->Choose(3, 2, 0, Hand::Keyboard);
        ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制完整密码块"));
        QCOMPARE(dialog->Notes()->text(),
                 QStringLiteral("注意：写入后密码和控制字节都将无法再更改。"));
        QVERIFY(dialog->grab().save(OutputDir() + "/trailer-dialog.png"));
    }

    void theHelpMenuOpensTheTablesAndTheAbout() {
        ChooseMenu(QStringLiteral("帮助"), QStringLiteral("密码块可用选项"));
        QTRY_VERIFY(form->TrailerTableWindow() && form->TrailerTableWindow()->isVisible());
        ChooseMenu(QStringLiteral("帮助"), QStringLiteral("关于"));
        QMessageBox* about = nullptr;
        QTRY_VERIFY((about = form->findChild<QMessageBox*>()) != nullptr);
        QVERIFY(about->text().contains(QStringLiteral("GPL-3.0-or-later")));
        QVERIFY(about->text().contains(QStringLiteral(VESSARO_VERSION)));
        about->close();
    }

    void theCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "FILE";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "vessaro " VESSARO_VERSION;
        QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << 64 << "frobnicate";
        QTest::newRow("two files") << QStringList{"a.bin", "b.bin"} << 64 << "只能给出一个文件";
    }
    void theCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // no window may be needed at all
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VESSARO_APP), args);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), code);
        const QString said =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(said.contains(says), qPrintable(said));
    }
};

QTEST_MAIN(TestForm1CardFiles)
#include "test_form1_card_files.moc"
