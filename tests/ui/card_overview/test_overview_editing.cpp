// SPDX-License-Identifier: GPL-3.0-or-later
// Mending a dump in the windows, as a person does: load a sector, change a bit, write it back,
// save, reopen and compare, in every format; the refusals; another format and its fill byte;
// the exported report against the command line's; the question before unsaved changes go.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cards/dump_readers.h"
#include "dialog_answers.h"
#include "dump_builders.h"
#include "form1_driver.h"
#include "issuing/card_plan.h"
#include "issuing/card_profile.h"
#include "issuing/profile_export.h"
#include "temp_files.h"
#include "ui/card_overview/card_overview.h"
#include "ui/trailer_dialog/trailer_dialog.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

// Turns eight hex digits into four bytes, two digits at a time: "FF078069" becomes FF, 07, 80, 69,
// the order in which they stand at offsets 6 to 9 of a trailer.
std::vector<std::uint8_t> AccessBytes(const QString& text) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(text.mid(i, 2).toUInt(nullptr, 16)));
    return bytes;
}

} // namespace

class TestOverviewEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    // Declared after the form and so destroyed before it; cleanup keeps the same order.
    std::unique_ptr<Form1Driver> driver;
    // One folder for the whole run, so files from earlier tests are still there. A test that
    // expects a file to be absent needs a name of its own, such as x-filled.bin.
    QTemporaryDir dir;
    DialogAnswers answers;

    QString Write(const QString& name, const std::string& content) {
        return WriteFile(dir, name, content);
    }

    // Parses the file on disk anew, independent of what the window holds in memory. An unreadable
    // file ends the whole run through qFatal, since there would be no dump to return.
    static cards::Dump Reread(const QString& path) {
        auto read = ReadCardFile(path);
        if (const QString* error = std::get_if<QString>(&read))
            qFatal("%s", qPrintable(*error));
        return std::get<CardFile>(read).dump;
    }

    CardOverview* Open(const QString& path) {
        form->OpenCardFile(path);
        CardOverview* overview = form->Overview();
        // The void lambda is there because QVERIFY returns without a value. After a failure the
        // function still returns the overview pointer.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(overview)); }();
        return overview;
    }

    // Walks down from the first row with the keyboard and loads with Return. The row is a position
    // in the table, equal to the sector number while the table is sorted by sector.
    void LoadRow(CardOverview* overview, int row) {
        QTableWidget* table = overview->Table();
        table->setFocus();
        table->setCurrentCell(0, 0);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
    }

    // Trailer C1 of the sector set by the bits side, then the text generated from the bits.
    QString ChangeABit() {
        driver->PointerTo(Side::Bits);
        // Block 3 of the sector, bit C1, set to 1. From FF078069 the trailer goes from 001 to 101,
        // so the first three bytes FF 07 80 become F7 87 80: the plain copy of C1 is set and the
        // inverted one cleared.
        driver->Choose(3, 0, 1, Hand::Keyboard);
        // Choosing a bit leaves the text box as it was; only generating brings the text in line
        // with the bits, and writing back refuses while the two differ.
        driver->Generate();
        return form->Text1->Text();
    }

    // For message boxes that do not hold up the code that opened them, so that a test can poll for
    // one after the menu call has returned. Gives null while none is visible.
    static QMessageBox* VisibleMessageBox() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    QString Title() const { return form->Overview()->windowTitle(); }

    // Sector 1 of the file loaded, a bit changed and written back: the overview has a change.
    CardOverview* OpenWithAChange(const QString& path) {
        CardOverview* overview = Open(path);
        LoadRow(overview, 1);
        ChangeABit();
        // Writing back changes the dump in memory only. The file stays as it was until a save,
        // which the tests using this helper rely on.
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        return overview;
    }

    // Ctrl+S in the overview, made the active window again as a click on it would.
    static void SaveByKey(CardOverview* overview) {
        overview->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(overview)); }();
        // The shortcut belongs to the active window, and the menu used before has left the main
        // window active; hence the activation and the wait above.
        QTest::keyClick(overview, Qt::Key_S, Qt::ControlModifier);
    }

private slots:
    // Clicks further apart than 60 ms count as separate clicks, not as a double-click. The setting
    // belongs to the application, so one call serves all tests in this class.
    void initTestCase() { QApplication::setDoubleClickInterval(60); }
    void init() { QVERIFY(ShowForm1(form, driver)); }
    void cleanup() {
        // A step still queued means that an expected dialog did not appear, which fails the test
        // even if its own checks passed. It would otherwise answer a dialog of the next test.
        QVERIFY(answers.Done());
        driver.reset();
        form.reset();
    }

    void aChangedBitIsWrittenBackSavedAndReadAgain_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // A second valid text in a sector that is not edited; the comparison of all blocks shows
        // that it survives the save.
        SetAccess(bytes, 2, "08778F69");
        // Latin-1 maps every byte value to one character and back, zeros and bytes above 7F
        // included, so a raw dump passes unharmed through a QString column. Decoding it as UTF-8
        // would damage it.
        QTest::newRow("raw") << "card.bin" << QString::fromLatin1(Bin(bytes));
        QTest::newRow("emulator text") << "card.eml" << QString::fromStdString(Eml(bytes));
        QTest::newRow("reader JSON") << "card.json" << QString::fromStdString(ReaderJson(bytes));
        QTest::newRow("phone-app text, a sector unread")
            << "card.mct" << QString::fromStdString(Mct(bytes, {5}));
        QTest::newRow("tag file, a block unknown")
            << "card.nfc" << QString::fromStdString(Nfc(bytes, {9}));
    }
    void aChangedBitIsWrittenBackSavedAndReadAgain() {
        QFETCH(QString, name);
        QFETCH(QString, content);
        const QString path = Write(name, content.toLatin1().toStdString());
        // Taken from the same file before any change, as the reference for the bytes, the format
        // and the known flags after the save.
        const cards::Dump before = Reread(path);
        CardOverview* overview = Open(path);
        LoadRow(overview, 1);
        QCOMPARE(form->Text1->Text(), QStringLiteral("FF078069"));
        const QString text = ChangeABit();
        QVERIFY(text != QStringLiteral("FF078069"));
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        // The row and its findings follow at once, the title marks the change, the pane shows it.
        QTableWidget* table = overview->Table();
        QCOMPARE(table->item(1, CardOverview::Access)->text(), text);
        QVERIFY(Title().endsWith(QStringLiteral(" *")));
        QVERIFY(overview->SectorPane()->toPlainText().contains(
            QStringLiteral("控制字节 %1").arg(text)));
        QTest::keyClick(overview, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!Title().endsWith(QStringLiteral(" *")));
        const cards::Dump after = Reread(path);
        QCOMPARE(after.Format(), before.Format());
        const std::vector<std::uint8_t> access = AccessBytes(text);
        // Every block of the card is compared, not just the edited one, so a save that disturbed a
        // neighbour would show.
        for (int block = 0; block < cards::BlockCount(before.Card()); ++block) {
            auto expected =
                std::vector<std::uint8_t>(before.Block(block).begin(), before.Block(block).end());
            // Block 7 is the trailer of sector 1 (4 * 1 + 3). Only bytes 6 to 9 may change; the
            // keys on both sides of them must stay.
            if (block == 7)
                std::copy(access.begin(), access.end(), expected.begin() + 6);
            const auto got = after.Block(block);
            QVERIFY2(std::equal(expected.begin(), expected.end(), got.begin()),
                     qPrintable(QStringLiteral("block %1").arg(block)));
            // Unknown bytes have to be unknown again after the round trip; a placeholder saved as
            // a real 00 would pass a comparison of values but not this one.
            const auto knownBefore = before.KnownFlags(block);
            QVERIFY(std::equal(knownBefore.begin(), knownBefore.end(),
                               after.KnownFlags(block).begin()));
        }
    }

    void writingBackRefuses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("generate");
        QTest::addColumn<QString>("says");
        // Three separate reasons for a refusal: a text that would block the sector, bits and text
        // that disagree, and a text of the wrong length. The last column is a part of the message
        // that tells them apart.
        QTest::newRow("a blocking text") << "00000000" << false << "锁死该扇区";
        QTest::newRow("bits the box does not hold") << "" << false << "不一致";
        QTest::newRow("no eight digits") << "FF07" << false << "不是 8 位十六进制数字";
    }
    void writingBackRefuses() {
        QFETCH(QString, typed);
        QFETCH(bool, generate);
        QFETCH(QString, says);
        const QString path = Write("refuse.mct", Mct(FactoryCard(cards::CardKind::Mini)));
        CardOverview* overview = Open(path);
        LoadRow(overview, 1);
        // An empty text selects the other way in: a bit is changed while the box still holds
        // FF078069, so the two sides contradict each other.
        if (typed.isEmpty()) {
            driver->PointerTo(Side::Bits);
            driver->Choose(3, 0, 1, Hand::Keyboard); // and no generate
        } else {
            driver->TypeAccessText(typed);
        }
        if (generate)
            driver->Generate();
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        QMessageBox* box = nullptr;
        // The box is polled for after the menu call has returned, so no step is queued in answers;
        // the test closes the box itself.
        QTRY_VERIFY((box = VisibleMessageBox()) != nullptr);
        QVERIFY2(box->text().contains(says), qPrintable(box->text()));
        box->close();
        // A refusal must leave no trace: the row keeps its old text and the dump does not count as
        // changed.
        QCOMPARE(overview->Table()->item(1, CardOverview::Access)->text(),
                 QStringLiteral("FF078069"));
        QVERIFY(!overview->HasUnsavedChanges());
    }

    void theDialogsKeysGoIntoTheTrailer() {
        const QString path = Write("keys.mct", Mct(FactoryCard(cards::CardKind::Mini)));
        CardOverview* overview = Open(path);
        LoadRow(overview, 2);
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("复制完整密码块"));
        TrailerDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form->TrailerCopyDialog()) != nullptr && dialog->isVisible());
        // Only key B is typed over. Key A keeps the dump's value, which shows below that writing
        // back takes both keys from the dialog without mixing them up.
        dialog->KeyB()->setFocus();
        dialog->KeyB()->selectAll();
        QTest::keyClicks(dialog->KeyB(), QStringLiteral("a0a1a2a3a4a5"));
        // From the row's menu this time.
        QTableWidget* table = overview->Table();
        // Cell rectangles are in viewport coordinates while the click goes to the native window,
        // so the point is mapped to the overview first.
        const QPoint at = table->viewport()->mapTo(
            overview, table->visualItemRect(table->item(2, CardOverview::Access)).center());
        QTest::mouseClick(overview->windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QAction* writeBack = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("写回扇区")))
                writeBack = action;
        }
        QVERIFY(writeBack && writeBack->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(writeBack).center());
        // The key was typed in lower case and appears in upper case, because the table formats the
        // stored bytes and does not repeat the typed text.
        QTRY_COMPARE(table->item(2, CardOverview::KeyB)->text(), QStringLiteral("A0A1A2A3A4A5"));
        QCOMPARE(table->item(2, CardOverview::KeyA)->text(), QStringLiteral("FFFFFFFFFFFF"));
        QVERIFY(overview->HasUnsavedChanges());
        dialog->close();
    }

    void anotherFormatAsksForAFillByte() {
        auto bytes = FactoryCard(cards::CardKind::Mini);
        const QString path = Write("unread.mct", Mct(bytes, {3}));
        CardOverview* overview = Open(path);
        const QString bin = dir.filePath("x-filled.bin");
        // Queues the answer to one save dialog. It has to be called before the menu entry is
        // chosen, and before the steps for the questions that follow the dialog.
        const auto saveAs = [&](const QString& name, const QString& filter) {
            answers.Then([name, filter](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(files);
                // The filter decides the format, and here it is chosen before the name is typed.
                files->selectNameFilter(filter);
                // In the folder, as after walking there, the name typed.
                files->setDirectory(QFileInfo(name).path());
                DialogAnswers::Type(dialog, QFileInfo(name).fileName(),
                                    QStringLiteral("fileNameEdit"));
                DialogAnswers::Press(dialog, QStringLiteral("保存"));
            });
        };
        // 00 over the unknown access bytes blocks sector 3: a danger, and 取消 keeps it unwritten.
        saveAs(bin, QStringLiteral("原始二进制 (*.bin *.mfd)"));
        // The raw format has no placeholder for an unknown byte, so the window asks for a fill
        // value and names the sector concerned.
        answers.Then([](QWidget* dialog) {
            QVERIFY(qobject_cast<QInputDialog*>(dialog));
            QVERIFY(qobject_cast<QInputDialog*>(dialog)->labelText().contains(
                QStringLiteral("扇区 3")));
            DialogAnswers::Type(dialog, QStringLiteral("00"));
            DialogAnswers::Press(dialog, QStringLiteral("填充并保存"));
        });
        // All-zero access bytes contradict their inverted copies, so the filled dump gets a second
        // question; declining that one must stop the save before a file appears.
        answers.Then([](QWidget* dialog) {
            QVERIFY(qobject_cast<QMessageBox*>(dialog)->text().contains(QStringLiteral("扇区 3")));
            DialogAnswers::Press(dialog, QStringLiteral("取消"));
        });
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("另存为"));
        QTRY_VERIFY(answers.Done());
        QVERIFY(!QFileInfo::exists(bin));
        // 0F makes a valid trailer (trailer bits 010 over every block): written, and the window
        // now shows the file it wrote.
        const QString eml = dir.filePath("y-filled.eml");
        saveAs(eml, QStringLiteral("模拟器文本 (*.eml)"));
        // Just two steps this time, as a harmless fill raises no danger question. If one did
        // appear, it would find no answer.
        answers.Then([](QWidget* dialog) {
            DialogAnswers::Type(dialog, QStringLiteral("0f"));
            DialogAnswers::Press(dialog, QStringLiteral("填充并保存"));
        });
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("另存为"));
        QTRY_VERIFY(answers.Done());
        const cards::Dump written = Reread(eml);
        QCOMPARE(written.Format(), cards::DumpFormat::Eml);
        // Block 12 was unread and takes the fill byte, while block 4 on the next line was known
        // and must keep its own: the fill goes only into the gaps.
        QCOMPARE(int(written.Block(12)[6]), 0x0F);
        QCOMPARE(written.Block(4)[6], bytes[4 * 16 + 6]);
        QCOMPARE(Title(), QStringLiteral("卡片数据 - y-filled.eml"));
        QVERIFY(overview->CardLine()->text().endsWith(QStringLiteral("格式 eml")));
        LoadRow(overview, 1); // the main window names the file it now comes from
        QCOMPARE(form->windowTitle(), QStringLiteral("Vessaro - y-filled.eml - 扇区 1"));
        // 0F 0F 0F is consistent: C2 is 1 throughout with its inverted copy 0, and C1 and C3 are 0
        // with their copies F. The sector is therefore known and valid after the fill.
        QCOMPARE(overview->Table()->item(3, CardOverview::Access)->text(),
                 QStringLiteral("0F0F0F0F"));
        // A format with placeholders keeps the unknown bytes unknown, without a question.
        overview->ShowCard(std::get<CardFile>(ReadCardFile(path)));
        // The second save made the window show the filled .eml dump, so the original with its
        // unread sector is shown again before this third one.
        const QString nfc = dir.filePath("z-kept.nfc");
        saveAs(nfc, QStringLiteral("标签文件 (*.nfc)"));
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("另存为"));
        QTRY_VERIFY(answers.Done());
        // Block 12 is the first of unread sector 3 and block 11 the last of sector 2, so the two
        // checks sit on either side of the border between unknown and known.
        QVERIFY(!Reread(nfc).Known(12));
        QVERIFY(Reread(nfc).Known(11));
    }

    // The save dialogs list the folder as the open dialog does: types and dates in Chinese.
    void theSaveDialogsSpeakChinese_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("listed"); // the one file the dialog's filter shows
        QTest::addColumn<QString>("type");
        QTest::newRow("另存为") << QStringLiteral("另存为") << "only.mct"
                                << "MCT 文件";
        QTest::newRow("导出检查报告") << QStringLiteral("导出检查报告") << "only.json"
                                      << "JSON 文件";
    }
    void theSaveDialogsSpeakChinese() {
        QFETCH(QString, entry);
        QFETCH(QString, listed);
        QFETCH(QString, type);
        // A folder of its own, not the shared one, so that each filter has exactly one file to
        // list.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("only.mct"));
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before it is opened below.
        std::ofstream(path.toStdString(), std::ios::binary)
            << Mct(FactoryCard(cards::CardKind::OneK));
        std::ofstream(folder.filePath(QStringLiteral("only.json")).toStdString()) << "{}\n";
        Open(path);
        QStringList columns; // the header's type and date, and the dump's
        answers.Then([&columns](QWidget* dialog) {
            // The view is looked up by the object name it has in Qt's own file dialog. If it is
            // missing, columns stays empty and the comparison at the end fails.
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (view) {
                QAbstractItemModel* model = view->model();
                const QModelIndex root = view->rootIndex();
                // The file model fills in the background, so its rows are awaited before they are
                // read. A timeout leaves a readable marker in the list that is compared.
                if (!QTest::qWaitFor([&] { return model->rowCount(root) == 1; }))
                    columns << QStringLiteral("(no file listed)");
                // Column 1, the size, is left out; 0, 2 and 3 are name, type and date. For each
                // the header comes first and then the file's cell, the order the expected list
                // follows.
                for (int column : {0, 2, 3}) {
                    columns << model->headerData(column, Qt::Horizontal).toString()
                            << model->index(0, column, root).data().toString();
                }
            }
            DialogAnswers::Press(dialog, QStringLiteral("取消"));
        });
        driver->ChooseMenu(QStringLiteral("文件"), entry);
        QTRY_VERIFY(answers.Done());
        // The expected date is built from the file's real modification time in the Chinese short
        // format, so it does not depend on the locale of the machine.
        const QString modified =
            QLocale(QLocale::Chinese, QLocale::China)
                .toString(QFileInfo(folder.filePath(listed)).lastModified(), QLocale::ShortFormat);
        QCOMPARE(columns, (QStringList{QStringLiteral("名称"), listed, QStringLiteral("类型"), type,
                                       QStringLiteral("修改日期"), modified}));
    }

    void theExportedReportIsTheCommandLines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("check");
        QTest::newRow("json") << "w-report.json" << QStringList{"check", "--json"};
        QTest::newRow("text") << "v-report.txt" << QStringList{"check"};
    }
    void theExportedReportIsTheCommandLines() {
        QFETCH(QString, name);
        QFETCH(QStringList, check);
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // A blocked sector here and an unread one below give the report findings to list, so that
        // more than an empty result is compared.
        SetAccess(bytes, 4, "00000000");
        const QString path = Write("check.mct", Mct(bytes, {6}));
        Open(path);
        const QString report = dir.filePath(name);
        answers.Then([report](QWidget* dialog) {
            qobject_cast<QFileDialog*>(dialog)->setDirectory(QFileInfo(report).path());
            DialogAnswers::Type(dialog, QFileInfo(report).fileName(),
                                QStringLiteral("fileNameEdit"));
            DialogAnswers::Press(dialog, QStringLiteral("保存"));
        });
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("导出检查报告"));
        QTRY_VERIFY(answers.Done());
        QFile exported(report);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QProcess cli;
        // The program runs on the same dump path, which ends up as its last argument. The window
        // has not changed the dump, so both work from the same bytes.
        cli.start(QStringLiteral(VESSARO_CLI), check << path);
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(exported.readAll()),
                 QString::fromUtf8(cli.readAllStandardOutput()));
    }

    // 文件 → 导出为发卡配置: the ticked sectors, with their data when asked, each key as
    // written or derived per card, a block as the card number, in a profile that issues cards
    // like the one dumped and that only its owner may read; a sector that cannot go in (a
    // trailer not whole, an access text that would block it) is shown unticked with the reason.
    void exportedAsAProfile() {
        auto bytes = FactoryCard(cards::CardKind::OneK);
        SetAccess(bytes, 1, "7F078869");
        SetAccess(bytes, 3, "FFFFFFFF");
        bytes[5 * 16] = 0x42;
        const QString path = Write("site.mct", Mct(bytes, {6}));
        Open(path);
        // Written over an older export that others could read: the new one is the owner's alone.
        const QString profile = Write("site.toml", "name = \"old\"\n");
        QVERIFY(QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadGroup | QFile::ReadOther));
        answers.Then([](QWidget* dialog) {
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("sectors"));
            QVERIFY(table);
            for (const int refused : {3, 6}) {
                QCOMPARE(table->item(refused, 0)->checkState(), Qt::Unchecked);
                QVERIFY(!(table->item(refused, 0)->flags() & Qt::ItemIsEnabled));
            }
            QVERIFY(table->item(3, 1)->text().contains(QStringLiteral("会锁死扇区")));
            QVERIFY(table->item(6, 1)->text().contains(QStringLiteral("密码块不全")));
            QCOMPARE(table->item(1, 0)->checkState(), Qt::Checked);
            table->item(0, 0)->setCheckState(Qt::Unchecked);
            table->item(2, 0)->setCheckState(Qt::Unchecked);
            auto* keyB = dialog->findChild<QComboBox*>(QStringLiteral("keyB_1"));
            QVERIFY(keyB);
            keyB->setFocus();
            QTest::keyClick(keyB, Qt::Key_Down);
            QCOMPARE(keyB->currentIndex(), 1);
            auto* serial = dialog->findChild<QComboBox*>(QStringLiteral("serialBlock"));
            serial->setCurrentIndex(serial->findData(QPoint(2, 0)));
            QCOMPARE(table->item(2, 0)->checkState(), Qt::Checked); // the number's sector
            dialog->findChild<QSpinBox*>(QStringLiteral("serialStart"))->setValue(1000);
            auto* data = dialog->findChild<QCheckBox*>(QStringLiteral("withData"));
            QTest::mouseClick(data, Qt::LeftButton, {}, QPoint(8, data->height() / 2));
            // For the eye: the dialog as a person sees it.
            const QString out = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
            QDir().mkpath(out);
            dialog->grab().save(out + QStringLiteral("/export-profile-dialog.png"));
            DialogAnswers::Press(dialog, QStringLiteral("导出"));
        });
        answers.Then([profile](QWidget* dialog) {
            qobject_cast<QFileDialog*>(dialog)->setDirectory(QFileInfo(profile).path());
            DialogAnswers::Type(dialog, QFileInfo(profile).fileName(),
                                QStringLiteral("fileNameEdit"));
            DialogAnswers::Press(dialog, QStringLiteral("保存"));
        });
        answers.Then([](QWidget* dialog) { // the file dialog asks before it replaces the file
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box && box->button(QMessageBox::Yes));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("导出为发卡配置"));
        QTRY_VERIFY(answers.Done());
        QCOMPARE(QFile::permissions(profile),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The [derive] table names a master key file for the user to provide.
        const QString master = dir.filePath(QString::fromLatin1(issuing::kExportedMasterFile));
        QVERIFY(!QFile::exists(master));
        QFile key(master);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("000102030405060708090A0B0C0D0E0F\n");
        key.close();
        QVERIFY(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const auto loaded = issuing::LoadProfile(profile.toStdString());
        if (const auto* error = std::get_if<issuing::ProfileError>(&loaded))
            QFAIL(error->message.c_str());
        const issuing::Profile& read = std::get<issuing::Profile>(loaded);
        QCOMPARE(read.name, std::string("site"));
        // 16 less 0 (unticked), 3 (it would block) and 6 (unknown); 2 ticked again for the number
        QCOMPARE(read.sectors.size(), std::size_t(13));
        QCOMPARE(read.sectors.front().number, 1);
        QVERIFY(!read.sectors.front().keyA.Derived());
        QVERIFY(read.sectors.front().keyB.Derived());
        QVERIFY(!read.sectors[1].keyB.Derived());
        QVERIFY(read.serial);
        QCOMPARE(read.serial->sector, 2);
        QCOMPARE(read.serial->block, 0);
        QCOMPARE(read.serial->start, std::uint64_t(1000));
        const std::vector<std::uint8_t> uid = {1, 2, 3, 4};
        const issuing::CardPlan plan = issuing::PlanCard(read, cards::CardKind::OneK, uid, 1000);
        QCOMPARE(plan.dump.Block(7)[6], std::uint8_t(0x7F));
        QCOMPARE(plan.dump.Block(5)[0], std::uint8_t(0x42));
        QCOMPARE(cards::HexText(plan.dump.Block(8)).substr(0, 8), std::string("000003E8"));
        QVERIFY(cards::HexText(plan.dump.Block(7)).substr(20) != std::string("FFFFFFFFFFFF"));
        QVERIFY(!plan.dump.Known(15)); // sector 3 left as the card has it
        QVERIFY(!plan.dump.Known(24));
    }

    // Every change undone and redone from either window, the * saying whether the dump is still
    // the file's: after a save, undoing is a change too.
    void writingBackIsUndoneAndRedone() {
        const QString path = Write("undo.mct", Mct(FactoryCard(cards::CardKind::OneK)));
        CardOverview* overview = Open(path);
        QTableWidget* table = overview->Table();
        // Looks the item up anew at each call, so it reports the current row even if an update has
        // replaced the item.
        const auto access = [table] { return table->item(1, CardOverview::Access)->text(); };
        LoadRow(overview, 1);
        const QString changed = ChangeABit();
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        QCOMPARE(access(), changed);
        QVERIFY(Title().endsWith(QStringLiteral(" *")));
        // The menu was used in the main window; the overview has to be active again for its own
        // shortcuts to take effect.
        overview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(overview));
        // Undoing the one change brings the dump back to what the file holds, so the mark in the
        // title goes as well.
        QTest::keyClick(overview, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(access(), QStringLiteral("FF078069"));
        QVERIFY(!Title().endsWith(QStringLiteral(" *")));
        QTest::keyClick(overview, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(access(), changed);
        QTest::keyClick(overview, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!Title().endsWith(QStringLiteral(" *")));
        const cards::Dump saved = Reread(path);
        // Offsets 6 to 9 of the trailer hold the access bytes. The save has to carry the redone
        // state, not the one before it.
        const auto trailer = saved.Block(cards::TrailerBlock(1));
        QCOMPARE(std::vector<std::uint8_t>(trailer.begin() + 6, trailer.begin() + 10),
                 AccessBytes(changed));
        // Now the file holds the changed text, so the same undo that cleared the mark before sets
        // it here. The history outlives the save.
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("撤销"));
        QCOMPARE(access(), QStringLiteral("FF078069"));
        QVERIFY(Title().endsWith(QStringLiteral(" *")));
        // A second shortcut for redo besides Ctrl+Shift+Z; it returns to the saved state, so the
        // mark disappears.
        QTest::keyClick(overview, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(access(), changed);
        QVERIFY(!Title().endsWith(QStringLiteral(" *")));
    }

    // What cannot act is greyed out, and its shortcut with it until it can.
    void theEditMenuGreysWhatCannotAct() {
        // The paste entry depends on the clipboard, and text left there by an earlier test or
        // another program would keep it enabled.
        QGuiApplication::clipboard()->clear();
        CardOverview* overview = Open(Write("grey.mct", Mct(FactoryCard(cards::CardKind::OneK))));
        QMenuBar* bar = form->MenuBar();
        QAction* editTitle = bar->actions()[2];
        QVERIFY(editTitle->text().startsWith(QStringLiteral("编辑")));
        // The menu is really opened before the states are read, as a person would see them.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(editTitle).center());
        QMenu* edit = editTitle->menu();
        QTRY_VERIFY(edit->isVisible());
        QStringList greyed;
        for (QAction* action : edit->actions()) {
            if (!action->isSeparator() && !action->isEnabled())
                greyed << action->text();
        }
        edit->close();
        // With a dump open but nothing loaded or changed there is nothing to undo, redo, paste or
        // write back. The remaining entries can already act and must not be in the list.
        QCOMPARE(greyed, (QStringList{"撤销(&U)", "重做(&R)", "粘贴控制字(&P)", "写回扇区(&W)"}));
        LoadRow(overview, 1);
        const QString changed = ChangeABit();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The same entry that was grey a moment ago now works by its shortcut, since a sector is
        // loaded. The Ctrl+Z that follows checks the same for undo.
        QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(overview->Table()->item(1, CardOverview::Access)->text(), changed);
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(overview->Table()->item(1, CardOverview::Access)->text(),
                 QStringLiteral("FF078069"));
    }

    // The dialog proposes a name of the report's own, and the open dump's name, typed and its
    // overwrite confirmed, is refused with the reason.
    void aReportIsNeverWrittenOverItsDump() {
        // A JSON dump is chosen because a report can be JSON too, so the two can end up with the
        // same name.
        const std::string dump = ReaderJson(FactoryCard(cards::CardKind::OneK));
        const QString path = Write("card.json", dump);
        Open(path);
        QString proposed, refusal;
        answers.Then([&proposed](QWidget* dialog) {
            // The proposal is read before it is typed over; it is the dump's base name with
            // "-report" added.
            proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            DialogAnswers::Type(dialog, QStringLiteral("card.json"),
                                QStringLiteral("fileNameEdit"));
            DialogAnswers::Press(dialog, QStringLiteral("保存"));
        });
        // The overwrite question opens inside the save dialog's click, while the first step has
        // not returned yet. The polling chain started by one of the other Then calls is what
        // answers it.
        answers.Then([](QWidget* replace) { DialogAnswers::Press(replace, QStringLiteral("是")); });
        answers.Then([&refusal](QWidget* box) {
            refusal = qobject_cast<QMessageBox*>(box)->text();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("导出检查报告"));
        QTRY_VERIFY(answers.Done());
        QCOMPARE(proposed, QStringLiteral("card-report.json"));
        QVERIFY2(refusal.contains(QStringLiteral("打开的卡片数据本身")), qPrintable(refusal));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte with the original, because confirming the overwrite must not have
        // emptied or touched the file.
        QCOMPARE(file.readAll().toStdString(), dump);
    }

    void closingWithUnsavedChangesAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        // The three answers differ in whether the window goes and whether the file changes: saving
        // does both, discarding only closes, and cancelling does neither.
        QTest::newRow("save") << "保存" << true << true;
        QTest::newRow("do not save") << "不保存" << true << false;
        QTest::newRow("cancel") << "取消" << false << false;
    }
    void closingWithUnsavedChangesAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        const QString path = Write("close.mct", Mct(FactoryCard(cards::CardKind::Mini)));
        CardOverview* overview = Open(path);
        LoadRow(overview, 1);
        const QString text = ChangeABit();
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        QVERIFY(overview->HasUnsavedChanges());
        answers.Then([answer](QWidget* dialog) {
            QVERIFY(qobject_cast<QMessageBox*>(dialog)->text().contains(
                QStringLiteral("未保存的更改")));
            DialogAnswers::Press(dialog, answer);
        });
        overview->activateWindow();
        QTest::keyClick(overview->Table(), Qt::Key_Escape);
        QTRY_VERIFY(answers.Done());
        // After 取消 the window has to stay, with the change still in it; after the other two
        // answers it must be gone.
        QCOMPARE(overview->isVisible(), !closes);
        // Byte 6 of block 7 is the first access byte of sector 1: the new text's first byte after
        // a save, and the factory FF otherwise.
        QCOMPARE(Reread(path).Block(7)[6], saved ? AccessBytes(text)[0] : std::uint8_t(0xFF));
    }

    // 保存 in the file's own place rewrites only the trailer: a raw file saved with padding keeps
    // it, a text dump every other line.
    void savingInPlaceKeepsTheRestOfTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const auto bytes = FactoryCard(cards::CardKind::OneK);
        // A 1K card has 1,024 bytes; 3,072 bytes of FF bring the file to 4,096. The padding is not
        // part of the card, so a save that wrote out the dump alone would lose it.
        QTest::newRow("a 1K raw file padded to 4,096 bytes")
            << "padded.bin" << QByteArray::fromStdString(Bin(bytes) + std::string(3072, '\xFF'));
        QTest::newRow("emulator text with CRLF and a comment")
            << "commented.eml"
            << QByteArray::fromStdString("# from the emulator\r\n" + Eml(bytes, "\r\n"));
    }
    void savingInPlaceKeepsTheRestOfTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = Write(name, content.toStdString());
        CardOverview* overview = Open(path);
        LoadRow(overview, 1);
        const QString text = ChangeABit();
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        QTest::keyClick(overview, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!overview->HasUnsavedChanges());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray after = saved.readAll();
        // An equal length comes first, so that the byte-by-byte loop below compares like with like
        // and stays within both arrays.
        QCOMPARE(after.size(), content.size());
        qsizetype differing = 0;
        for (qsizetype i = 0; i < after.size(); ++i)
            differing += after[i] != content[i];
        // Where sector 1's access bytes start. In the raw file that is 7 * 16 + 6 = 118. In the
        // text file the first FF078069 belongs to sector 0, so the search goes on after the end of
        // that line and finds the second.
        const qsizetype trailer =
            name.endsWith(".bin")
                ? 7 * 16 + 6
                : content.indexOf("FF078069", content.indexOf("\n", content.indexOf("FF078069")));
        // At least one byte must differ, and at most eight: the text format spells the four access
        // bytes with eight digits. A rewritten comment or line ending would exceed that.
        QVERIFY(differing > 0 && differing <= 8);
        QVERIFY2(after.mid(trailer, 8) != content.mid(trailer, 8), qPrintable(text));
    }

    // A file another program changed since it was opened is not written over unasked.
    void savingOverAChangeOnDiskAsks() {
        const auto bytes = FactoryCard(cards::CardKind::Mini);
        const QString path = Write("shared.mct", Mct(bytes));
        CardOverview* overview = OpenWithAChange(path);
        auto changed = bytes;
        SetAccess(changed, 2, "7F078869");
        Write("shared.mct", Mct(changed)); // the other program's change
        // Queues an answer that first checks that the question names the file and the reason. It
        // serves both the refused and the confirmed save.
        const auto asked = [this](const QString& answer) {
            answers.Then([answer](QWidget* dialog) {
                QVERIFY2(qobject_cast<QMessageBox*>(dialog)->text().contains(
                             QStringLiteral("“shared.mct”在打开或上次保存之后已被其他程序改动")),
                         qPrintable(qobject_cast<QMessageBox*>(dialog)->text()));
                DialogAnswers::Press(dialog, answer);
            });
        };
        asked(QStringLiteral("取消"));
        SaveByKey(overview);
        QTRY_VERIFY(answers.Done());
        QVERIFY(overview->HasUnsavedChanges());
        // Block 11 is the trailer of sector 2, which only the other program changed, so 7F there
        // proves that cancelling left its version on disk.
        QCOMPARE(Reread(path).Block(11)[6], std::uint8_t(0x7F)); // theirs, untouched
        asked(QStringLiteral("覆盖并保存"));
        SaveByKey(overview);
        QTRY_VERIFY(answers.Done());
        QVERIFY(!overview->HasUnsavedChanges());
        // The window never read the other program's change, so overwriting puts the factory FF
        // back into sector 2, while block 7 on the next line carries the window's own edit.
        QCOMPARE(Reread(path).Block(11)[6], std::uint8_t(0xFF)); // the window's dump, as asked
        QVERIFY(Reread(path).Block(7)[6] != 0xFF);
        // Saved once, the file is the window's again: the next save asks nothing.
        LoadRow(overview, 1);
        ChangeABit();
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("写回扇区"));
        // No step is queued for this save, so a question would stay unanswered; the save has to go
        // through without one.
        SaveByKey(overview);
        QVERIFY(!overview->HasUnsavedChanges());
    }

    // A save waits a few seconds for another program's lock on the file, then says so.
    void savingALockedFileWaitsThenTells() {
        const QString path = Write("locked.mct", Mct(FactoryCard(cards::CardKind::Mini)));
        CardOverview* overview = OpenWithAChange(path);
        // flock ties a lock to the open file description, so this separate descriptor conflicts
        // with another opening of the file even within one process. It must stay open until the
        // message has been answered, as closing it releases the lock.
        const int held = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        answers.Then([](QWidget* dialog) {
            QVERIFY2(qobject_cast<QMessageBox*>(dialog)->text().contains(
                         QStringLiteral("locked.mct: 无法写入：另一个程序正在修改这个文件")),
                     qPrintable(qobject_cast<QMessageBox*>(dialog)->text()));
            DialogAnswers::Press(dialog, QStringLiteral("确定"));
        });
        QTest::keyClick(overview, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(answers.Done());
        ::close(held);
        // A failed save keeps the change in the window and the old bytes on disk, so nothing is
        // lost and saving can be tried again.
        QVERIFY(overview->HasUnsavedChanges());
        QCOMPARE(Reread(path).Block(7)[6], std::uint8_t(0xFF));
    }

    void theMainWindowAsksBeforeItTakesTheChangesAlong() {
        const QString path = Write("quit.mct", Mct(FactoryCard(cards::CardKind::Mini)));
        CardOverview* overview = OpenWithAChange(path);
        answers.Then([](QWidget* dialog) { DialogAnswers::Press(dialog, QStringLiteral("取消")); });
        // close() returns false when the window declines the event. Cancelling has to keep both
        // windows open, not just the one with the change.
        QVERIFY(!form->close());
        QTRY_VERIFY(answers.Done());
        QVERIFY(form->isVisible() && overview->isVisible());
        answers.Then(
            [](QWidget* dialog) { DialogAnswers::Press(dialog, QStringLiteral("不保存")); });
        form->activateWindow(); // back to the main window, as a click on it would
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The second attempt leaves by the keyboard shortcut, so both ways out are shown to ask
        // before the changes are dropped.
        QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(answers.Done());
        QTRY_VERIFY(!form->isVisible() && !overview->isVisible());
        // Byte 7 holds the plain copy of C1 in its upper half: 07 in the factory trailer, 87 had
        // the change been saved.
        QCOMPARE(Reread(path).Block(7)[7], std::uint8_t(0x07)); // as it was
    }
};

QTEST_MAIN(TestOverviewEditing)
#include "test_overview_editing.moc"
