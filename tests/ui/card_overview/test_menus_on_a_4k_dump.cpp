// SPDX-License-Identifier: GPL-3.0-or-later
// Every menu entry that loads a sector or interprets a text, chosen by mouse on a real 4K dump:
// the handlers behind them let pending events run, and the menu (or the dialog, or the window)
// that started them must outlive them. Run under the sanitizers, a freed menu written to by its
// own mouse-release code would write into freed memory.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "form1_driver.h"
#include "rules/presets.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/recent_dumps.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

const QString kDump = QStringLiteral(VESSARO_REAL_DUMPS "/mfd_mfdread-mad_4k.mfd");

QStringList EnabledEntries(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled() && !action->menu())
            entries << action->text();
    }
    return entries;
}

} // namespace

class TestMenusOnA4kDump : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    std::unique_ptr<Form1Driver> driver;

    CardOverview* Overview() const { return form->Overview(); }

    // A right-click on the row as the window system sends it, after scrolling it into view as
    // Ctrl+End and the wheel would.
    QMenu* OpenRowMenu(int row) {
        QTableWidget* table = Overview()->Table();
        table->scrollToItem(table->item(row, CardOverview::Access));
        const QRect cell = table->visualItemRect(table->item(row, CardOverview::Access));
        const QPoint at = table->viewport()->mapTo(Overview(), cell.center());
        QTest::mouseClick(Overview()->windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
        return menu;
    }

    // The menu's mouse-release code runs on after the entry's handler returns: the menu must
    // be there for it. (The sanitizers cannot see that write, made inside Qt's own library.)
    static void Choose(QMenu* menu, const QString& entry) {
        for (QAction* action : menu->actions()) {
            if (action->text() != entry)
                continue;
            const QPoint at = menu->actionGeometry(action).center();
            bool freedWhileClicked = false;
            {
                const QObject watching; // the watch ends with the click
                QObject::connect(menu, &QObject::destroyed, &watching,
                                 [&freedWhileClicked] { freedWhileClicked = true; });
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            }
            QVERIFY2(!freedWhileClicked, qPrintable(entry + " freed its menu while it ran"));
            return;
        }
        QFAIL(qPrintable("no entry " + entry));
    }

    // The whole-trailer dialog, if an entry opened it, goes the way a person closes it.
    void CloseTrailerDialog() {
        TrailerDialog* dialog = form->TrailerCopyDialog();
        if (!dialog || !dialog->isVisible())
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("关闭"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(!dialog->isVisible());
    }

    // The first sector, the last and one of the 4K card's large sectors.
    static void AddRows() {
        QTest::addColumn<int>("row");
        QTest::newRow("sector 3") << 3;
        QTest::newRow("sector 36") << 36;
        QTest::newRow("sector 39") << 39;
    }

private slots:
    void init() {
        QVERIFY2(QFileInfo::exists(kDump), qPrintable(kDump));
        ClearRecentDumps();
        QVERIFY(ShowForm1(form, driver));
        form->OpenCardFile(kDump);
        QVERIFY(Overview());
        QVERIFY(QTest::qWaitForWindowExposed(Overview()));
        QCOMPARE(Overview()->Table()->rowCount(), 40);
    }
    void cleanup() {
        driver.reset();
        form.reset();
    }

    void everyRowMenuEntry_data() { AddRows(); }
    void everyRowMenuEntry() {
        QFETCH(int, row);
        // Loaded first, so that 写回扇区 is offered too.
        QMenu* menu = OpenRowMenu(row);
        QVERIFY(menu);
        Choose(menu, menu->actions().front()->text());
        QTRY_COMPARE(Overview()->LoadedSector(), std::optional<int>(row));
        menu = OpenRowMenu(row);
        QVERIFY(menu);
        const QStringList entries = EnabledEntries(menu);
        menu->close();
        QVERIFY(entries.size() >= 6);
        for (const QString& entry : entries) {
            menu = OpenRowMenu(row);
            QVERIFY(menu);
            Choose(menu, entry);
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
            QTest::qWait(20); // the freed menu would be written to here
            CloseTrailerDialog();
            QCOMPARE(Overview()->SelectedSector(), row);
        }
        QCOMPARE(form->Text1->Text(),
                 QString::fromStdString(*Overview()->File().report.sectors[row].access));
    }

    // The steps that crashed: the trailer of one sector, its dialog closed, then another's.
    void theTrailerOfOneSectorThenOfAnother() {
        for (int row : {3, 36}) {
            QMenu* menu = OpenRowMenu(row);
            QVERIFY(menu);
            Choose(menu, QStringLiteral("复制完整密码块(&T)…"));
            QTRY_VERIFY(form->TrailerCopyDialog() && form->TrailerCopyDialog()->isVisible());
            CloseTrailerDialog();
            QTRY_COMPARE(Overview()->LoadedSector(), std::optional<int>(row));
        }
    }

    void everyPreset() {
        for (const Preset& preset : Presets()) {
            const QString text = QString::fromStdString(PresetAccessText(preset));
            driver->ChooseMenu(QStringLiteral("常用配置"),
                               QString::fromUtf8(preset.description.data(),
                                                 static_cast<qsizetype>(preset.description.size()))
                                   .section(u'：', 0, 0));
            QTRY_COMPARE(form->Text1->Text(), text);
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
            QTest::qWait(20);
        }
    }

    void theEditMenuOnALoadedSector() {
        driver->LoadFromOverview(36);
        QTRY_COMPARE(Overview()->LoadedSector(), std::optional<int>(36));
        QGuiApplication::clipboard()->setText(QStringLiteral("7F078869"));
        driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("粘贴控制字"));
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        driver->Interpret();
        for (const char* entry : {"复制完整密码块", "写回扇区", "复制控制字"}) {
            driver->ChooseMenu(QStringLiteral("编辑"), QString::fromUtf8(entry));
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
            QTest::qWait(20);
            CloseTrailerDialog();
        }
        QCOMPARE(form->Text1->Text(), QStringLiteral("7F078869"));
        QVERIFY(Overview()->HasUnsavedChanges());
    }

    void theRecentDumpAndTheOpenDialog() {
        driver->LoadFromOverview(20);
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("打开"));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = form->findChild<QFileDialog*>()) != nullptr && dialog->isVisible());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(kDump);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_COMPARE(Overview()->LoadedSector(), std::nullopt);
        QMenuBar* bar = form->MenuBar();
        QMenu* file = bar->actions().front()->menu();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(bar->actions().front()).center());
        QTRY_VERIFY(file->isVisible());
        QMenu* recent = nullptr;
        for (QAction* action : file->actions()) {
            if (action->menu())
                recent = action->menu();
        }
        QVERIFY(recent);
        QTest::keyClick(file, Qt::Key_R); // its mnemonic
        QTRY_VERIFY(recent->isVisible());
        Choose(recent, recent->actions().front()->text());
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QTest::qWait(20);
        QCOMPARE(Overview()->Table()->rowCount(), 40);
    }
};

QTEST_MAIN(TestMenusOnA4kDump)
#include "test_menus_on_a_4k_dump.moc"
