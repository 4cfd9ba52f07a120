// SPDX-License-Identifier: GPL-3.0-or-later
// 文件 → 与另一个文件比较…, as a person uses it: a dump opened, another chosen in the file dialog,
// the sectors that differ read off the window, the options ticked, the bytes on both sides.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "dump_builders.h"
#include "form1_fixture.h"
#include "temp_files.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/dump_compare.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

// Block `block` a value block of `value` at its own address.
void PutValue(std::vector<std::uint8_t>& bytes, int block, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
        bytes[static_cast<std::size_t>(block * 16 + i)] = byte;
        bytes[static_cast<std::size_t>(block * 16 + 4 + i)] = static_cast<std::uint8_t>(~byte);
        bytes[static_cast<std::size_t>(block * 16 + 8 + i)] = byte;
    }
    for (int i : {12, 14})
        bytes[static_cast<std::size_t>(block * 16 + i)] = static_cast<std::uint8_t>(block);
    for (int i : {13, 15})
        bytes[static_cast<std::size_t>(block * 16 + i)] = static_cast<std::uint8_t>(~block);
}

QStringList Column(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

} // namespace

class TestDumpCompare : public Form1Fixture {
    Q_OBJECT

    QTemporaryDir dir;

    // A 1K card before a purchase: 100 in block 5 of a value sector, sector 2 managed by key B.
    static std::vector<std::uint8_t> Before() {
        auto bytes = FactoryCard(cards::CardKind::OneK);
        SetAccess(bytes, 1, "08778F69");
        PutValue(bytes, 5, 100);
        SetAccess(bytes, 2, "7F078869");
        return bytes;
    }

    // After it: 80 in block 5, sector 2's key B and access changed, a byte of block 13 and of
    // block 0's maker data.
    static std::vector<std::uint8_t> After() {
        auto bytes = Before();
        PutValue(bytes, 5, 80);
        for (int i = 10; i < 16; ++i)
            bytes[static_cast<std::size_t>(11 * 16 + i)] = 0xB0;
        SetAccess(bytes, 2, "78778869");
        bytes[13 * 16 + 2] = 0x42;
        bytes[15] = 0x99;
        return bytes;
    }

    // Through the file dialog the action opened: the file's folder, its name typed, Enter.
    void ChooseInDialog(const QString& path) {
        // The one showing: an earlier one may wait for its deletion.
        const auto shown = [this]() -> QFileDialog* {
            for (QFileDialog* each : form->findChildren<QFileDialog*>())
                if (each->isVisible())
                    return each;
            return nullptr;
        };
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shown()) != nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        dialog->setDirectory(QFileInfo(path).path());
        name->setFocus();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(shown() == nullptr);
    }

    DumpCompareWindow* CompareWith(const QString& open, const QString& other) {
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        ChooseInDialog(open);
        [&] { QTRY_VERIFY(form->Overview() && form->Overview()->isVisible()); }();
        forms::BringToFront(form.get());
        driver->ChooseMenu(QStringLiteral("文件"), QStringLiteral("与另一个文件比较"));
        ChooseInDialog(other);
        DumpCompareWindow* window = nullptr;
        [&] { QTRY_VERIFY((window = form->CompareWindow()) && window->isVisible()); }();
        return window;
    }

    void SelectRow(DumpCompareWindow* window, int row) {
        QTableWidget* table = window->Table();
        QTest::mouseClick(
            table->viewport(), Qt::LeftButton, {},
            table->visualItemRect(table->item(row, DumpCompareWindow::Blocks)).center());
    }

private slots:
    void sectorsThatDifferAndTheOptions() {
        DumpCompareWindow* window = CompareWith(WriteFile(dir, "before.mct", Mct(Before())),
                                                WriteFile(dir, "after.bin", Bin(After())));
        QCOMPARE(window->windowTitle(), QStringLiteral("比较 - before.mct 与 after.bin"));
        QVERIFY(window->Files()->text().startsWith(QStringLiteral(
            "本文件：before.mct（1K 卡，UID 1A2B3C4D，格式 mct）\n另一个文件：after.bin")));
        QTableWidget* table = window->Table();
        QCOMPARE(table->rowCount(), 17); // the card, then 16 sectors
        const QStringList results = Column(table, DumpCompareWindow::Result);
        QCOMPARE(results.mid(0, 5),
                 (QStringList{"相同", "1 处不同", "1 处不同", "2 处不同", "1 处不同"}));
        QCOMPARE(results.count(QStringLiteral("相同")), 1 + 12);
        const QStringList changes = Column(table, DumpCompareWindow::Changes);
        QCOMPARE(changes[1], QStringLiteral("块 0"));
        QVERIFY2(changes[2].startsWith(QStringLiteral("块 5 值块：100 → 80")),
                 qPrintable(changes[2]));
        QCOMPARE(changes[3], QStringLiteral("控制字、B密码"));
        QCOMPARE(changes[4], QStringLiteral("块 13"));
        QCOMPARE(table->item(2, 0)->foreground().color(), QColor(0xA6, 0x53, 0x00));
        QVERIFY(window->Summary()->text().startsWith(QStringLiteral("共 5 处不同")));

        // The value block on both sides, its four changed bytes and their copies marked.
        SelectRow(window, 2);
        const QStringList lines = window->Details()->toPlainText().split(u'\n');
        const auto at = lines.indexOf(
            QStringLiteral("本文件  64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA  块 5"));
        QVERIFY2(at >= 0, qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.value(at + 1),
                 QStringLiteral("另一个  50 00 00 00 AF FF FF FF 50 00 00 00 05 FA 05 FA"));
        QCOMPARE(lines.value(at + 2), QStringLiteral("不同处  ^^          ^^          ^^"));
        QVERIFY(lines.first().startsWith(QStringLiteral("· 块 5 值块：100 → 80")));
        const QString png = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(png);
        QVERIFY(window->grab().save(png + "/dump-compare.png"));

        // The access text's change is said in the window's terms.
        SelectRow(window, 3);
        QVERIFY2(window->Details()->toPlainText().contains(
                     QStringLiteral("· 控制字 7F078869 → 78778869")),
                 qPrintable(window->Details()->toPlainText()));

        // 忽略密码 and 忽略块 0, as diff's options.
        QTest::mouseClick(window->IgnoreKeys(), Qt::LeftButton);
        QCOMPARE(table->item(3, DumpCompareWindow::Changes)->text(), QStringLiteral("控制字"));
        QTest::mouseClick(window->IgnoreBlockZero(), Qt::LeftButton);
        QCOMPARE(table->item(1, DumpCompareWindow::Result)->text(), QStringLiteral("相同"));
        QVERIFY(window->Summary()->text().startsWith(QStringLiteral("共 3 处不同")));
    }

    void oneCardInTwoFormatsIsTheSame() {
        DumpCompareWindow* window = CompareWith(WriteFile(dir, "card.mct", Mct(Before())),
                                                WriteFile(dir, "card.eml", Eml(Before())));
        QCOMPARE(window->Summary()->text(), QStringLiteral("两份卡片数据相同。"));
        QCOMPARE(Column(window->Table(), DumpCompareWindow::Result).count(QStringLiteral("相同")),
                 17);
    }

    // The comparison follows the overview: another dump opened there is compared instead.
    void followsTheOpenDump() {
        const QString after = WriteFile(dir, "after.bin", Bin(After()));
        DumpCompareWindow* window = CompareWith(WriteFile(dir, "before.mct", Mct(Before())), after);
        QVERIFY(!window->Diff().Same());
        forms::BringToFront(form.get());
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        ChooseInDialog(after);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("比较 - after.bin 与 after.bin"));
        QCOMPARE(window->Summary()->text(), QStringLiteral("两份卡片数据相同。"));
    }

    // A byte one file does not know is said as such, never taken for the other's.
    void aByteKnownOnOneSide() {
        DumpCompareWindow* window = CompareWith(WriteFile(dir, "full.mct", Mct(Before())),
                                                WriteFile(dir, "part.mct", Mct(Before(), {3})));
        QTableWidget* table = window->Table();
        QVERIFY2(table->item(4, DumpCompareWindow::Result)
                     ->text()
                     .endsWith(QStringLiteral("有字节只在一边已知")),
                 qPrintable(table->item(4, DumpCompareWindow::Result)->text()));
        SelectRow(window, 4);
        const QString details = window->Details()->toPlainText();
        QVERIFY2(details.contains(QStringLiteral("另一个  ?? ?? ?? ??")) && details.contains(u'?'),
                 qPrintable(details));
    }

    void noDumpNothingToCompare() {
        QMenuBar* bar = form->MenuBar();
        QAction* file = nullptr;
        for (QAction* action : bar->actions())
            if (action->text().startsWith(QStringLiteral("文件")))
                file = action;
        QVERIFY(file);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QTRY_VERIFY(file->menu()->isVisible());
        bool found = false;
        for (QAction* action : file->menu()->actions()) {
            if (action->text().startsWith(QStringLiteral("与另一个文件比较"))) {
                found = true;
                QVERIFY(!action->isEnabled());
            }
        }
        QVERIFY(found);
        file->menu()->close();
    }
};

QTEST_MAIN(TestDumpCompare)
#include "test_dump_compare.moc"
