// SPDX-License-Identifier: GPL-3.0-or-later
// How text gets into the access-text box, and what the status area says of the window's state.
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "form1_fixture.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

// The cases look for this with contains, so the rest of the caption may say anything else without
// breaking them.
const QString kCut = QStringLiteral("已截断为 8 位。");

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted by
// how bright the eye finds it. Black gives 0 and white gives 1.
double Luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top whichever argument it is, so the order of the arguments doesn't
// matter. Equal colours give 1; black on white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// The cases act on the window through input events or the fixture's driver, then read back the
// box, the status label and the driver's one-line state. A check that fails inside a helper
// returns from that helper only, so the calling case still runs on to its own comparisons.
class TestForm1TextEntry : public Form1Fixture {
    Q_OBJECT

    QString Status() const { return form->Label5->Caption(); }

    // A right-click as the window system delivers it, which opens the context menu.
    void RightClickTextBox() {
        // The click goes to the native window, so the centre of the box has to be given in the
        // form's coordinates.
        const QPoint at = form->Text1->mapTo(form.get(), form->Text1->rect().center());
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, at);
    }

    void ContextMenuPaste() {
        RightClickTextBox();
        QMenu* menu = nullptr;
        // The popup may open only after more events have run. The macro repeats the assignment on
        // each try, so menu holds the popup once the wait ends.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // Matching only the start leaves room for a shortcut shown after the word.
            if (action->text().startsWith(QStringLiteral("粘贴")))
                paste = action;
        }
        QVERIFY2(paste, "no 粘贴 in the context menu");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
        // The menu has to be gone before the caller looks at the box.
        QTRY_VERIFY(!menu->isVisible());
    }

    // Plays both halves of a drag: the box must accept the enter event and then the drop.
    // sendEvent returns only after delivery, so the data can live on the stack.
    void Drop(const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPointF at = form->Text1->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form->Text1, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form->Text1, &drop);
        QVERIFY(drop.isAccepted());
    }

    // Brings the text in by the named way. A name that matches no branch falls through to Drop, so
    // a misspelt way would be tested as a drop.
    void Enter(const QString& way, const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        form->Text1->setFocus();
        if (way == "ctrl+v" || way == "shift+insert" || way == "context menu" || way == "edit menu")
            clipboard->setText(text);
        if (way == "ctrl+v")
            QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);
        else if (way == "shift+insert")
            QTest::keyClick(form->Text1, Qt::Key_Insert, Qt::ShiftModifier);
        else if (way == "context menu")
            ContextMenuPaste();
        else if (way == "edit menu")
            driver->ChooseMenu(QStringLiteral("编辑"), QStringLiteral("粘贴控制字"));
        else if (way == "middle click") {
            // The middle button pastes the selection, which is separate from the ordinary
            // clipboard filled above.
            clipboard->setText(text, QClipboard::Selection);
            QTest::mouseClick(form->Text1, Qt::MiddleButton);
        } else {
            Drop(text);
        }
    }

private slots:
    void everyWayInIsCleaned_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("before"); // the box, its cursor at the end, nothing selected
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("cut");
        // In the trailer case the six-byte groups on both sides are dropped and the four bytes
        // between them stay. A full code of 8 digits replaces the box although nothing is
        // selected, while the 2 digits of a part are added: FF07 and 80 give FF0780. Of 10 digits
        // the first 8 stay.
        const struct {
            const char* name;
            const char* before;
            QString text;
            const char* after;
            bool cut;
        } cases[] = {
            {"a spaced code replaces a full box", "FF078069", "78 77 88 69", "78778869", false},
            {"a copied trailer replaces a full box", "FF078069",
             "A0A1A2A3A4A5 78:77:88:00 B0B1B2B3B4B5", "78778800", false},
            {"0x bytes and commas", "", "0xFF, 0x07, 0x80, 0x69", "FF078069", false},
            {"full-width digits and letters", "", u"ＦＦ０７８０６９"_qs, "FF078069", false},
            {"a part is inserted where the cursor is", "FF07", "80", "FF0780", false},
            {"too long is cut and said so", "", "1234567890", "12345678", true},
        };
        for (const char* way :
             {"ctrl+v", "shift+insert", "context menu", "edit menu", "middle click", "drop"}) {
            // Six ways times six cases give 36 rows, with names such as "drop: 0x bytes and
            // commas".
            for (const auto& c : cases)
                QTest::addRow("%s: %s", way, c.name)
                    << QString(way) << QString(c.before) << c.text << QString(c.after) << c.cut;
        }
    }
    void everyWayInIsCleaned() {
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(bool, cut);
        if (way == "middle click" && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no selection clipboard (run under xcb to try it)");
        form->Text1->SetText(before);
        form->Text1->end(false);
        Enter(way, text);
        QCOMPARE(form->Text1->Text(), after);
        // This works in both directions: the notice must also be absent when nothing was cut.
        QCOMPARE(Status().contains(kCut), cut);
    }

    // QMimeData reports text for URLs as well, so a box that only asked whether there is text
    // would take the file's address as input.
    void aFileDropIsLeftToTheWindow() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/card.mct"))});
        QDragEnterEvent enter(form->Text1->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              {});
        form->Text1->event(&enter); // the box itself, before the window would take it over
        QVERIFY(!enter.isAccepted());
    }

    void qtsOwnMenusSpeakChinese() {
        RightClickTextBox();
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        // The texts are copied first and checked after closing, so a failed check leaves no popup
        // open for the next case.
        menu->close();
        const QString all = texts.join('|');
        for (const char* entry : {"重做", "剪切", "复制", "粘贴", "全选"})
            QVERIFY2(all.contains(QString::fromUtf8(entry)), qPrintable(all));
    }

    void enterInterprets() {
        driver->TypeAccessText("EF078169");
        QTest::keyClick(form->Text1, Qt::Key_Return);
        // The first part holds the bits of blocks 0 to 3, the second the conditions shown for
        // them. Block 0 at 010 shows 0222: the first condition at entry 0, the other three at
        // entry 2, Never.
        QCOMPARE(driver->State(), QStringLiteral("010 000 000 001 | 0222 0000 0000 200000 | --"));
    }

    void theStatusAreaLetsPointerMovesThrough() {
        driver->PointerTo(Side::Bits);
        // Proves the flag was set beforehand, so the check after the move shows a real change.
        QVERIFY(form->BitsDriveConditions);
        // Into the band of the status area: x 6000 to 13900, y 5460 to 6150 twips.
        driver->MovePointer(QPoint(700, 380));
        QVERIFY(!form->BitsDriveConditions);
        driver->Choose(0, 4, 2, Hand::Keyboard); // block 0 write: Never, in no row
        QVERIFY(form->Frame6->isVisible());
    }

    void theStatusSaysWhenListsShowOtherConditionsThanTheBits() {
        driver->PointerTo(Side::Conditions);
        driver->TypeAccessText("EF078169");
        driver->Interpret(); // the bits change; the conditions side does not follow
        // The same code gives 0222 for block 0 in enterInterprets; here the pointer was on the
        // conditions side, so the lists stay at 0000 while the bits read 010.
        QCOMPARE(driver->State(), QStringLiteral("010 000 000 001 | 0000 0000 0000 200000 | --"));
        const QString note =
            QStringLiteral("注意：块0 显示的条件与控制位不一致，生成的控制字以控制位为准。");
        QCOMPARE(Status(), note);
        driver->Choose(3, 4, 1, Hand::Keyboard); // trailer key A write: KeyB, in no row
        QVERIFY(form->Frame7->isVisible());
        QCOMPARE(
            Status(),
            QStringLiteral("注意：块0、块3 显示的条件与控制位不一致，生成的控制字以控制位为准。"));
        driver->PointerTo(Side::Bits);
        // Clearing the second bit turns 010 into 000, so block 0 leaves the note and block 3
        // remains.
        driver->Choose(0, 1, 0, Hand::Keyboard); // bits 000 again: block 0 agrees
        QVERIFY(Status().startsWith(QStringLiteral("注意：块3 ")));
    }

    void statusLinesBreakOnlyAtPunctuation() {
        driver->TypeAccessText("87700869"); // the longest status there is
        driver->Interpret();
        const QStringList lines = form->Label5->Lines();
        QVERIFY(lines.size() >= 2 && lines.size() <= 3);
        // The last line is left out, because it ends where the text ends and not at a break.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            QVERIFY2(QStringLiteral("，。；：、！？）").contains(line.back()),
                     qPrintable(lines.join('|')));
        }
        // Put together again, the lines must give the caption, so that breaking neither loses nor
        // doubles a character. Spaces are ignored on both sides.
        QCOMPARE(lines.join(QString()).remove(' '), Status().remove(' '));
    }

    void statusColoursAreReadable() {
        driver->TypeAccessText("87700869");
        driver->Interpret();
        const QColor background = form->palette().color(QPalette::Window);
        // Without this, a label with no runs would pass the loop unchecked.
        QVERIFY(form->Label5->Runs().size() >= 2);
        for (const forms::ColouredRun& run : form->Label5->Runs())
            QVERIFY2(Contrast(run.colour, background) >= 4.5, qPrintable(run.colour.name()));
    }
};

QTEST_MAIN(TestForm1TextEntry)
#include "test_form1_text_entry.moc"
