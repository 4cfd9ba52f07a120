// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTest>

#include "rules/access_tables.h"
#include "ui/main_window/form1.h"
#include "ui/reference/reference_table.h"
#include "ui/reference/reference_window.h"

using namespace vessaro;

namespace {

// The condition code a picture's cell names, as a key digit.
char CodeDigit(const QString& name) {
    // Turns the name into the digit that the lookups use. An unknown name gives '?', which matches
    // none of these digits, so the comparison of the row fails.
    if (name == "KeyA|B")
        return '0';
    if (name == "KeyB")
        return '1';
    if (name == "Never")
        return '2';
    return '?';
}

// Returns one body row from left to right, whatever order the picture stores its cells in; a row
// that doesn't exist gives an empty list. The pointers lead into picture.cells, so the picture
// must outlive the result and stay unchanged.
QList<const TableCell*> Body(const TablePicture& picture, int row) {
    QList<const TableCell*> cells;
    for (const TableCell& cell : picture.cells)
        if (cell.part == TableCell::Part::Body && cell.row == row)
            cells << &cell;
    std::sort(cells.begin(), cells.end(),
              [](const TableCell* a, const TableCell* b) { return a->column < b->column; });
    return cells;
}

QStringList HeaderTexts(const TablePicture& picture) {
    QStringList texts;
    for (const TableCell& cell : picture.cells)
        if (cell.part == TableCell::Part::Header)
            texts << cell.text;
    return texts;
}

// Counts hidden windows as well as visible ones, so a second window that was created and then
// closed would still show up. The class name must include its namespace.
int Windows(const char* className) {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->inherits(className) ? 1 : 0;
    return count;
}

} // namespace

// Lets the enum travel through QVariant, which the test data columns and QFETCH use.
Q_DECLARE_METATYPE(vessaro::ReferenceTable)

class TestReferenceWindows : public QObject {
    Q_OBJECT

private slots:
    void bodyCellsAgreeWithTheLookups_data() {
        QTest::addColumn<ReferenceTable>("table");
        // The number of condition columns, which follow the three bit columns: a row has 7 cells
        // for the data blocks and 9 for the trailer.
        QTest::addColumn<int>("conditions");
        QTest::newRow("data blocks") << ReferenceTable::DataBlocks << 4;
        QTest::newRow("trailer") << ReferenceTable::Trailer << 6;
    }
    void bodyCellsAgreeWithTheLookups() {
        QFETCH(ReferenceTable, table);
        QFETCH(int, conditions);
        const TablePicture picture = ReferenceTableLayout(table);
        // The order of the rows from top to bottom: the third bit changes slowest and the second
        // fastest.
        const QStringList order = {"000", "010", "100", "110", "001", "011", "101", "111"};
        for (int row = 0; row < 8; ++row) {
            const QList<const TableCell*> cells = Body(picture, row);
            QCOMPARE(cells.size(), 3 + conditions);
            QString bits, key;
            for (const TableCell* cell : cells) {
                QVERIFY(cell->bold);
                // The first three columns join into the bits, the rest into a key of digits.
                // KeyA|B followed by three times Never becomes 0222.
                if (cell->column < 3)
                    bits += cell->text;
                else
                    key += QChar::fromLatin1(CodeDigit(cell->text));
            }
            QCOMPARE(bits, order[row]);
            // The expected conditions come from the rules' own lookup for the bits shown in this
            // row, so picture and rules can't drift apart unnoticed.
            const auto expected = table == ReferenceTable::DataBlocks
                                      ? DataConditionsForBits(bits.toStdString())
                                      : TrailerConditionsForBits(bits.toStdString());
            QCOMPARE(key, QString::fromStdString(expected.value()));
        }
        // Rows count from 0 to 7, so a row 8 would be one too many.
        QVERIFY(Body(picture, 8).isEmpty());
    }

    void headersAndTitlesReadAsStated() {
        const TablePicture data = ReferenceTableLayout(ReferenceTable::DataBlocks);
        // Compares the order too, so the header cells have to be stored in this sequence.
        QCOMPARE(HeaderTexts(data),
                 (QStringList{"控制位（X=0、1、2）", "访 问 条 件 （对数据块 0、1、2）", "C1X",
                              "C2X", "C3X", "读", "写", "加值", "减值， 值转出，值转入"}));
        // Checked before the two parts are read by index; a wrong size ends the case here.
        QCOMPARE(data.title.size(), std::size_t(2));
        QCOMPARE(data.title[0].text, QStringLiteral("数据块"));
        QVERIFY(data.title[0].bold && !data.title[1].bold);
        QCOMPARE(data.footnote,
                 QStringLiteral("（KeyA|B 表示密码 A 或密码 B，Never 表示任何条件下不能实现）"));
        const TablePicture trailer = ReferenceTableLayout(ReferenceTable::Trailer);
        QCOMPARE(trailer.title[0].text, QStringLiteral("控制块"));
        QVERIFY(trailer.footnote.isEmpty());
        // Counted so that a picture without bold headers can't pass just because the width check
        // never ran.
        int boldGroups = 0;
        for (const TableCell& cell : trailer.cells) {
            if (cell.part != TableCell::Part::Header)
                continue;
            if (cell.text.startsWith('C'))
                QCOMPARE(cell.rect.height(), 60); // spans both header rows
            if (cell.bold) {
                ++boldGroups;
                QCOMPARE(cell.rect.width(), 140); // spans its read and write columns
            }
        }
        QCOMPARE(boldGroups, 3);
    }

    // Uses the same two rows; the column for the number of conditions is simply not fetched.
    void everyCellIsLegibleInsideThePicture_data() { bodyCellsAgreeWithTheLookups_data(); }
    void everyCellIsLegibleInsideThePicture() {
        QFETCH(ReferenceTable, table);
        const TablePicture picture = ReferenceTableLayout(table);
        const QRect page(QPoint(0, 0), picture.size);
        for (const TableCell& cell : picture.cells) {
            QVERIFY(page.contains(cell.rect));
            QFont font(QStringLiteral("宋体"));
            font.setPixelSize(picture.fontPixels);
            font.setBold(cell.bold);
            // Measures the text with the drawing font inside the cell less a small margin. The
            // result can be larger than the space given, so text that doesn't fit shows up as a
            // rectangle reaching outside the cell.
            const QRect needed = QFontMetrics(font).boundingRect(
                cell.rect.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, cell.text);
            QVERIFY2(cell.rect.contains(needed), qPrintable(cell.text));
            // Each cell is compared with the others, both drawn in by a pixel on each side, so
            // that neighbours may share a border line but not cover each other's content.
            for (const TableCell& other : picture.cells)
                if (&other != &cell)
                    QVERIFY(!cell.rect.adjusted(1, 1, -1, -1)
                                 .intersects(other.rect.adjusted(1, 1, -1, -1)));
        }
    }

    void windowsHaveTheirTitlesSizesAndIcon() {
        Form2 data;
        Form3 trailer;
        QCOMPARE(data.windowTitle(), QStringLiteral("数据块可用选项"));
        QCOMPARE(trailer.windowTitle(), QStringLiteral("密码块可用选项"));
        QCOMPARE(data.size(), QSize(588, 501));    // 8820 × 7515 twips
        QCOMPARE(trailer.size(), QSize(592, 490)); // 8880 × 7350 twips
        for (forms::Form* form :
             {static_cast<forms::Form*>(&data), static_cast<forms::Form*>(&trailer)}) {
            QCOMPARE(form->Border(), forms::BorderStyle::FixedSingle);
            // Equal minimum and maximum sizes mean that the user can't resize the window.
            QCOMPARE(form->minimumSize(), form->maximumSize());
            QVERIFY(!(form->windowFlags() &
                      (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and
            // compared as images.
            QCOMPARE(form->windowIcon().pixmap(16).toImage(),
                     Form1().windowIcon().pixmap(16).toImage());
        }
        // The picture must be exactly as large as its window, so it is neither cut off nor leaves
        // a margin.
        QCOMPARE(ReferenceTableLayout(ReferenceTable::DataBlocks).size, data.size());
        QCOMPARE(ReferenceTableLayout(ReferenceTable::Trailer).size, trailer.size());
    }

    void buttonsOpenEachWindowOnceBesideTheMainWindow() {
        Form1 main;
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTest::mouseClick(main.Command2, Qt::LeftButton);
        QTest::mouseClick(main.Command3, Qt::LeftButton);
        Form2* data = main.DataTableWindow();
        Form3* trailer = main.TrailerTableWindow();
        // Both pointers are checked before they are used, since they stay null if a button opened
        // nothing.
        QVERIFY(data && trailer);
        QVERIFY(QTest::qWaitForWindowExposed(data));
        QVERIFY(QTest::qWaitForWindowExposed(trailer));
        QCOMPARE(data->parentWidget(), nullptr); // no owner
        QVERIFY(!data->isModal() && !trailer->isModal());

        // Pressing again brings the same window back, also after it was closed.
        QTest::mouseClick(main.Command2, Qt::LeftButton);
        // Closing must only hide the window: the next press has to find the same object, and the
        // count below must still be 1.
        data->close();
        QTest::mouseClick(main.Command2, Qt::LeftButton);
        QCOMPARE(main.DataTableWindow(), data);
        QVERIFY(data->isVisible());
        QCOMPARE(Windows("vessaro::Form2"), 1);
        QCOMPARE(Windows("vessaro::Form3"), 1);

        // The main window keeps working while both stay open.
        main.Cb0[0]->setFocus();
        // Down sets the first bit of block 0. Next to FF078069 this bit shows up twice, inverted
        // in the first byte (FF becomes FE) and plain in the second (07 becomes 17).
        QTest::keyClick(main.Cb0[0], Qt::Key_Down);
        QTest::mouseClick(main.Command1, Qt::LeftButton);
        QCOMPARE(main.Text1->Text(), QStringLiteral("FE178069"));
        QVERIFY(data->isVisible() && trailer->isVisible() && main.isVisible());
    }

    void aMinimisedWindowComesBackAndEscClosesIt() {
        Form1 main;
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTest::mouseClick(main.Command3, Qt::LeftButton);
        Form3* trailer = main.TrailerTableWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trailer));
        trailer->showMinimized();
        // The window system may apply the new state later, so this and the restore below are
        // waited for.
        QTRY_VERIFY(trailer->isMinimized());
        QTest::mouseClick(main.Command3, Qt::LeftButton);
        QTRY_VERIFY(!trailer->isMinimized());
        QVERIFY(trailer->isVisible());
        QTest::keyClick(trailer, Qt::Key_Escape);
        QVERIFY(!trailer->isVisible());
        // Escape hides the window but the main window still holds it.
        QCOMPARE(main.TrailerTableWindow(), trailer); // pressing again brings the same one
    }

    void picturesRenderToPng() {
        // The folder comes from the environment, or is the temporary folder if the variable isn't
        // set.
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        Form2 data;
        Form3 trailer;
        data.Show();
        trailer.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&trailer));
        QVERIFY(data.grab().save(dir + "/reference-data-blocks.png"));
        QVERIFY(trailer.grab().save(dir + "/reference-trailer.png"));
        // The white page reaches every edge.
        const QImage image = data.grab().toImage();
        // The bottom right corner touches two edges at once, so a page too narrow or too short
        // would leave another colour here.
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
    }
};

QTEST_MAIN(TestReferenceWindows)
#include "test_reference_windows.moc"
