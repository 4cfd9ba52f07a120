// SPDX-License-Identifier: GPL-3.0-or-later
// The overview beside the main window, as a person uses the two: stepping through a dump by
// keyboard, where the windows open on screens of every size and scale, the file dialog, the
// recent dumps and what a file that cannot be read says.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "dump_builders.h"
#include "form1_driver.h"
#include "temp_files.h"
#include "texts/dump_texts.h"
#include "texts/file_texts.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/recent_dumps.h"
#include "ui/card_reader/batch_issue_window.h"
#include "ui/reference/reference_window.h"

using namespace vessaro;
using namespace vessaro::testing;

class TestOverviewWithMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    // Declared after the form, so it is also destroyed before it when the test object goes.
    std::unique_ptr<Form1Driver> driver;
    // One folder for the whole run: files stay from test to test, and a name used twice is written
    // again.
    QTemporaryDir dir;

    // The name may hold a subfolder, which the file dialog test uses to get a folder with one file
    // in it.
    QString Write(const QString& name, const std::string& content) {
        return WriteFile(dir, name, content);
    }

    // A 1K card whose first sectors carry different presets, to tell loads apart.
    QString OneKDump(const QString& name = QStringLiteral("card.bin")) {
        // Sector 0 keeps the factory's FF078069, so sectors 0, 1 and 2 give three different texts.
        auto bytes = FactoryCard(cards::CardKind::OneK);
        SetAccess(bytes, 1, "7F078869");
        SetAccess(bytes, 2, "08778F69");
        return Write(name, Bin(bytes));
    }

    // Returns nullptr while no box is up, so callers can poll it. Hidden boxes are passed over
    // because a closed one may still be among the top-level widgets.
    QMessageBox* MessageBox() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    // Opens the menus with real clicks and returns the texts in menu order, closing both menus
    // again. It relies on the file menu being the first in the bar.
    QStringList RecentEntries() {
        QMenuBar* bar = form->MenuBar();
        QMenu* file = bar->actions().front()->menu();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(bar->actions().front()).center());
        // QTRY_VERIFY returns without a value on failure, which a function returning QStringList
        // cannot do, so it runs inside a void lambda.
        [&] { QTRY_VERIFY(file->isVisible()); }();
        QMenu* recent = nullptr;
        // The submenu is found by the start of its text, so whatever follows 最近打开 does not matter.
        for (QAction* action : file->actions()) {
            if (action->text().startsWith(QStringLiteral("最近打开")))
                recent = action->menu();
        }
        [&] { QVERIFY(recent); }();
        QTest::mouseClick(file, Qt::LeftButton, {},
                          file->actionGeometry(recent->menuAction()).center());
        [&] { QTRY_VERIFY(recent->isVisible()); }();
        QStringList entries;
        // A separator adds an empty string, so it counts in the size of the list.
        for (QAction* action : recent->actions())
            entries << action->text();
        recent->close();
        file->close();
        return entries;
    }

private slots:
    void init() {
        // The list is kept in the settings and outlives a form. Without this, dumps opened by an
        // earlier test would show up in the recent list test.
        ClearRecentDumps();
        QVERIFY(ShowForm1(form, driver));
    }
    void cleanup() {
        // The driver goes before the form it was made for.
        driver.reset();
        form.reset();
    }

    // Walks down three rows with Down and Return. The keys go to whatever widget has the focus, so
    // a load that moved the focus to the main window would send the next key there and fail the
    // test.
    void enterLoadsAndTheKeyboardStaysInTheOverview() {
        form->OpenCardFile(OneKDump());
        CardOverview* overview = form->Overview();
        QVERIFY(QTest::qWaitForWindowActive(overview));
        QTableWidget* table = overview->Table();
        table->setFocus();
        // Indexed by sector, in step with the access words OneKDump sets.
        const QString texts[] = {QStringLiteral("FF078069"), QStringLiteral("7F078869"),
                                 QStringLiteral("08778F69")};
        for (int sector = 0; sector < 3; ++sector) {
            // Sector 0 needs no Down, because the first row is expected to be current once the
            // dump is open.
            if (sector > 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(form->Text1->Text(), texts[sector]);
            // Activation passes through the window system and may lag, so it is polled; the text
            // is there as soon as the key has been handled.
            QTRY_COMPARE(QApplication::activeWindow(), overview);
            QCOMPARE(QApplication::focusWidget(), table);
            QCOMPARE(overview->SelectedSector(), sector);
        }
    }

    void windowsOpenOnScreenAndApart() {
        // The available area leaves out panels and task bars, so a window hidden beneath one
        // counts as off screen.
        const QRect available = form->screen()->availableGeometry();
        // The corner with the title and the menu bar is on screen even when the window is not.
        QVERIFY2(available.contains(form->frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("%1,%2 on %3x%4")
                                .arg(form->frameGeometry().x())
                                .arg(form->frameGeometry().y())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(available.contains(form->MenuBar()->mapToGlobal(QPoint(0, 0))));
        form->OpenCardFile(OneKDump());
        CardOverview* overview = form->Overview();
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        QVERIFY(available.contains(overview->frameGeometry()));
        // Checked a second time, since opening the overview must not push the main window's corner
        // off the screen.
        QVERIFY(available.contains(form->frameGeometry().topLeft()));
        const QSize main = form->frameGeometry().size();
        // The windows must be apart only where there is room for 600 more pixels across or 360
        // down. A main window of 950×520 on 1920×1080 gives 1550 ≤ 1920, so no overlap is allowed;
        // on 1024×768 it gives 1550 and 880, both too large, and overlap is accepted.
        if (main.width() + 600 <= available.width() || main.height() + 360 <= available.height())
            QVERIFY2(!overview->frameGeometry().intersects(form->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 over %5,%6 %7x%8")
                                    .arg(overview->frameGeometry().x())
                                    .arg(overview->frameGeometry().y())
                                    .arg(overview->frameGeometry().width())
                                    .arg(overview->frameGeometry().height())
                                    .arg(form->frameGeometry().x())
                                    .arg(form->frameGeometry().y())
                                    .arg(form->frameGeometry().width())
                                    .arg(form->frameGeometry().height())));
        const QString output = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        // Saving an image does not create its folder, so the folder is made first.
        QDir().mkpath(output);
        // The screen size is part of the name, so runs on different screens keep separate
        // pictures.
        QVERIFY(overview->grab().save(output + QStringLiteral("/card-overview-on-%1x%2.png")
                                                   .arg(available.width())
                                                   .arg(available.height())));
    }

    // On a screen smaller than the main window its client area scrolls, its controls where
    // they are inside it, and the keyboard brings each into view; the overview leaves the main
    // window's title and menu bar in view.
    void aSmallScreenReachesEveryControl() {
        const QRect available = form->screen()->availableGeometry();
        const QSize client = form->Client()->size();
        // At 15 twips to the pixel, 14010 / 15 = 934 and 7065 / 15 = 471.
        QCOMPARE(client, QSize(934, 471)); // 14010 × 7065 twips, on every screen
        QVERIFY(form->width() <= available.width() && form->height() <= available.height());
        // The client area is a direct child of the form when it fits; any other parent means it
        // has been put inside something that scrolls.
        const bool scrolls = form->Client()->parentWidget() != form.get();
        // The menu bar takes height from the client area. With a bar of 25 pixels, 471 + 25 = 496
        // is more than a 480 pixel screen, so it has to scroll although 471 alone would fit.
        QCOMPARE(scrolls, client.width() > available.width() ||
                              client.height() + form->MenuBar()->height() > available.height());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->Cb3[8], form->Command3, form->Text1, form->Cb0[0], form->Cb2[6]}) {
            // Only the focus is moved, as Tab would do; scrolling the control into view is left to
            // the window.
            control->setFocus();
            // Mapped into the form's coordinates, so a control that is scrolled partly out of view
            // falls outside the form's rectangle.
            const QRect shown(control->mapTo(form.get(), QPoint(0, 0)), control->size());
            QVERIFY2(form->rect().contains(shown), qPrintable(control->objectName()));
        }
        form->OpenCardFile(OneKDump());
        CardOverview* overview = form->Overview();
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        // On a small screen the two windows may have to overlap, so only the menu bar has to stay
        // clear. Its rectangle is mapped to global coordinates to match frameGeometry.
        QVERIFY(!overview->frameGeometry().intersects(
            QRect(form->MenuBar()->mapToGlobal(QPoint(0, 0)), form->MenuBar()->size())));
        const QString output = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(form->grab().save(output + QStringLiteral("/main-window-on-%1x%2.png")
                                               .arg(available.width())
                                               .arg(available.height())));
    }

    // The two reference windows open where both buttons and every condition list stay in
    // view (beside the main window where there is room, else over the bits side, else beside
    // each other), never over its menu bar where the screen is tall enough, and within the
    // screen; the first, where the screen has room for it beside the main window, covers
    // nothing of it.
    void referenceWindowsLeaveTheListsAndButtonsInView() {
        const QRect available = form->screen()->availableGeometry();
        QList<QWidget*> kept = {form->Command2, form->Command3};
        for (int block = 0; block < 4; ++block) {
            for (int list = 3; list < (block == 3 ? 9 : 7); ++list)
                kept << driver->List(block, list);
        }
        QWidgetList opened;
        for (forms::CommandButton* button : {form->Command2, form->Command3}) {
            const int roomBeside = available.width() - form->frameGeometry().width();
            QTest::mouseClick(button, Qt::LeftButton);
            QWidget* reference = button == form->Command2
                                     ? static_cast<QWidget*>(form->DataTableWindow())
                                     : static_cast<QWidget*>(form->TrailerTableWindow());
            QVERIFY(QTest::qWaitForWindowExposed(reference));
            opened << reference;
            const QRect bar(form->MenuBar()->mapToGlobal(QPoint(0, 0)), form->MenuBar()->size());
            for (QWidget* window : opened) {
                const QRect frame = window->frameGeometry();
                const QString where = QStringLiteral("%1 at %2,%3 %4x%5, main %6,%7 %8x%9, %10x%11")
                                          .arg(window->windowTitle())
                                          .arg(frame.x())
                                          .arg(frame.y())
                                          .arg(frame.width())
                                          .arg(frame.height())
                                          .arg(form->frameGeometry().x())
                                          .arg(form->frameGeometry().y())
                                          .arg(form->frameGeometry().width())
                                          .arg(form->frameGeometry().height())
                                          .arg(available.width())
                                          .arg(available.height());
                if (frame.height() <= available.height())
                    QVERIFY2(available.contains(frame), qPrintable(where));
                else
                    QVERIFY2(available.contains(frame.topLeft()), qPrintable(where));
                QVERIFY2(available.contains(form->frameGeometry().topLeft()), qPrintable(where));
                if (frame.height() + bar.bottom() < available.bottom())
                    QVERIFY2(!frame.intersects(bar), qPrintable(where));
                // Below 1280 × 720 the main window itself does not fit and scrolls.
                if (available.width() < 1280 || available.height() < 720)
                    continue;
                for (QWidget* control : kept) {
                    const QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
                    QVERIFY2(!frame.intersects(shown),
                             qPrintable(where + u' ' + control->accessibleName()));
                }
            }
            if (opened.size() == 1 && reference->frameGeometry().width() <= roomBeside)
                QVERIFY(!reference->frameGeometry().intersects(form->frameGeometry()));
        }
        QVERIFY(opened[0]->frameGeometry().topLeft() != opened[1]->frameGeometry().topLeft());
        const QString output = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(form->screen()->grabWindow(0).save(output +
                                                   QStringLiteral("/reference-windows-on-%1x%2.png")
                                                       .arg(available.width())
                                                       .arg(available.height())));
    }

    // The batch window opens within the screen, beside the main window where there is room.
    void theBatchWindowOpensBesideWithinTheScreen() {
        const QRect available = form->screen()->availableGeometry();
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("批量发卡"));
        BatchIssueWindow* batch = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<BatchIssueWindow*>(window))
                batch = found;
        }
        QVERIFY(batch);
        QVERIFY(QTest::qWaitForWindowExposed(batch));
        const QRect frame = batch->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        if (form->frameGeometry().width() + 600 <= available.width())
            QVERIFY(!frame.intersects(form->frameGeometry()));
        batch->close();
    }

    // Tab walks the same controls in the same order whether the client area scrolls or not,
    // each brought into view as it takes the focus; the scrolled area takes no stop of its own.
    void tabWalksTheSameChainWhenTheClientAreaScrolls() {
        const QWidgetList chain = {
            form->Command1, form->Text1,  form->Cb0[0],   form->Cb0[1],   form->Cb0[2],
            form->Cb1[0],   form->Cb1[1], form->Cb1[2],   form->Cb2[0],   form->Cb2[1],
            form->Cb2[2],   form->Cb3[0], form->Cb3[1],   form->Cb3[2],   form->Cb0[3],
            form->Cb0[4],   form->Cb0[5], form->Cb0[6],   form->Cb1[3],   form->Cb2[3],
            form->Cb1[4],   form->Cb2[4], form->Cb1[5],   form->Cb2[5],   form->Cb1[6],
            form->Cb2[6],   form->Cb3[4], form->Cb3[3],   form->Cb3[8],   form->Cb3[7],
            form->Cb3[6],   form->Cb3[5], form->Command2, form->Command3, form->Command4};
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            form->Command1->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), form->Command1);
            const qsizetype count = chain.size();
            for (qsizetype step = 1; step <= count; ++step) {
                QTest::keyClick(QApplication::focusWidget(), key);
                const qsizetype at = key == Qt::Key_Tab ? step % count : (count - step) % count;
                QWidget* focused = QApplication::focusWidget();
                QVERIFY2(
                    focused == chain[at],
                    qPrintable(QStringLiteral("press %1 reached %2, not %3")
                                   .arg(step)
                                   .arg(focused ? focused->metaObject()->className() : "nothing")
                                   .arg(chain[at]->accessibleName())));
                const QRect shown(focused->mapTo(form.get(), QPoint(0, 0)), focused->size());
                QVERIFY2(form->rect().contains(shown), qPrintable(focused->accessibleName()));
            }
        }
    }

    // Opens a dump first, so that the dialog has a last folder to start in, then reads the
    // dialog's headers and cells through its model.
    void theOpenDialogSpeaksChineseInTheLastFolder() {
        const QString path = OneKDump(QStringLiteral("dumps/hf-mf-dump.bin"));
        form->OpenCardFile(path);
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        // The dialog is looked up again on each try, as it may not exist yet or may exist before
        // it is visible.
        QTRY_VERIFY((dialog = form->findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
        // The checks below reach into Qt's own dialog widgets, which a native dialog would not
        // have.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // Every real dump shows under the dumps' filter, whatever tool named it.
        const QStringList listed =
            dialog->nameFilters().front().section(u'(', 1).chopped(1).split(u' ');
        // A filter such as “name (*.bin *.mfd)” is cut after the bracket, loses its last character
        // and is split at the spaces, giving *.bin and *.mfd.
        for (const QFileInfo& dump :
             QDir(QStringLiteral(VESSARO_REAL_DUMPS)).entryInfoList(QDir::Files)) {
            // Notes kept beside the dumps are skipped. The suffix is lowered before the lookup, so
            // CARD.BIN needs *.bin.
            if (dump.suffix() != QStringLiteral("md"))
                QVERIFY2(listed.contains("*." + dump.suffix().toLower()),
                         qPrintable(dump.fileName()));
        }
        QCOMPARE(dialog->directory().absolutePath(), QFileInfo(path).absolutePath());
        // The object name Qt gives the detail view inside its file dialog.
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类型"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
        QModelIndex root = view->rootIndex();
        // The file system model fills in the background, so the row count has to be waited for.
        // One row is right because dumps/ holds nothing else.
        QTRY_COMPARE(model->rowCount(root), 1);
        // A fixed locale, so the expected date does not depend on the system's language.
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QCOMPARE(model->index(0, 2, root).data().toString(), QStringLiteral("BIN 文件"));
        QCOMPARE(model->index(0, 3, root).data().toString(),
                 chinese.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
        const QString output = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QVERIFY(dialog->grab().save(output + "/open-dialog.png"));
        dialog->reject();
    }

    void recentDumpsKeepTheLastEight() {
        QCOMPARE(RecentEntries(), QStringList{QStringLiteral("（无）")});
        QStringList paths;
        for (int i = 0; i < 9; ++i)
            paths << OneKDump(QStringLiteral("card-%1.bin").arg(i));
        for (const QString& path : paths)
            form->OpenCardFile(path);
        form->OpenCardFile(paths[3]); // again: to the top, not twice
        const QStringList entries = RecentEntries();
        QCOMPARE(entries.size(), kRecentDumps + 2); // a separator and 清除列表
        QVERIFY(entries[0].startsWith(QStringLiteral("&1 card-3.bin")));
        QVERIFY(entries[1].startsWith(QStringLiteral("&2 card-8.bin")));
        QVERIFY(entries[7].startsWith(QStringLiteral("&8 card-1.bin")));
        QVERIFY(!entries.join(u'|').contains(QStringLiteral("card-0.bin")));
        QCOMPARE(RecentDumps().size(), kRecentDumps);
        // Kept where Qt keeps an application's settings, and only the paths: on Windows in the
        // user's part of the registry.
#ifdef _WIN32
        const QSettings registry(QStringLiteral("HKEY_CURRENT_USER\\Software\\vessaro\\vessaro"),
                                 QSettings::NativeFormat);
        QCOMPARE(registry.value(QStringLiteral("recent/dumps")).toStringList(), RecentDumps());
#else
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/vessaro/vessaro.conf";
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
#endif
        // A dump gone from the disk leaves the list when it fails to open.
        QFile::remove(paths[3]);
        form->OpenCardFile(paths[3]);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = MessageBox()) != nullptr);
        box->close();
        QVERIFY(!RecentDumps().contains(QFileInfo(paths[3]).absoluteFilePath()));
    }

    void aFileThatCannotBeReadSaysWhatTheCommandLineSays_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("empty") << "empty";
        QTest::newRow("of no dump size") << "short";
    }
    void aFileThatCannotBeReadSaysWhatTheCommandLineSays() {
        QFETCH(QString, kind);
        QString path = dir.filePath(kind);
        if (kind == "folder")
            QDir().mkpath(path);
        else if (kind == "empty")
            path = Write(kind, "");
        else if (kind == "short")
            path = Write(kind, std::string(1000, '\x5A'));
        const std::string name = QFile::encodeName(path).toStdString();
        const cards::FileContent content = cards::ReadDumpFile(name);
        std::string expected;
        if (const auto* failure = std::get_if<cards::FileError>(&content))
            expected = texts::Sentence(failure->text, failure->params);
        else if (const auto read = cards::ReadDump(std::get<std::string>(content));
                 const auto* error = std::get_if<cards::ReadError>(&read))
            expected = texts::Sentence(name, error->text, error->params);
        form->OpenCardFile(path);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = MessageBox()) != nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("无法打开卡片数据"));
        QCOMPARE(box->text(), QString::fromStdString(expected));
        QVERIFY(box->text().startsWith(path));
        box->close();
    }
};

QTEST_MAIN(TestOverviewWithMainWindow)
#include "test_overview_with_main_window.moc"
