// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFontDatabase>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTest>
#include <set>

#include "form1_driver.h"

using namespace vessaro;
using namespace vessaro::forms;

namespace {

// Checks the geometry, stacking, tab order and fonts of the main window against fixed
// expectations. The helpers here tell the form's five control types from other widgets and list
// the controls directly inside a container; the tests start at the client area and work through
// the containers with a queue, so nested controls are reached too. Nothing is chosen or typed in
// the lists, and each test has its own window. Hidden indicators count as well, since a widget
// keeps its geometry and its place among its siblings while hidden.
bool IsControl(QWidget* w) {
    return dynamic_cast<ComboBox*>(w) || dynamic_cast<Frame*>(w) || dynamic_cast<Label*>(w) ||
           dynamic_cast<CommandButton*>(w) || dynamic_cast<TextBox*>(w);
}

// Children may include objects that are no widgets and widgets that are no controls; both are left
// out.
QList<QWidget*> ControlsIn(QWidget* container) {
    QList<QWidget*> controls;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && IsControl(w))
            controls << w;
    }
    return controls;
}

// Qt paints siblings in the order of the parent's child list, and raising a widget moves it to the
// end, so a higher index means nearer to the front.
int StackingOrder(QWidget* w) {
    return static_cast<int>(w->parentWidget()->children().indexOf(w));
}

// Only for failure messages: takes the most telling text a control has and falls back to its class
// and position.
QString Name(QWidget* w) {
    if (auto* label = dynamic_cast<Label*>(w))
        return "label " + label->Caption();
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (auto* button = dynamic_cast<QPushButton*>(w))
        return "button " + button->text();
    return QString("%1 at %2,%3").arg(w->metaObject()->className()).arg(w->x()).arg(w->y());
}

} // namespace

class TestForm1Layout : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;

    // Which of two overlapping siblings the layout puts in front, or nullptr where they must
    // not overlap at all.
    QWidget* MeantToBeInFront(QWidget* a, QWidget* b) const {
        const auto is = [](QWidget* w, std::initializer_list<QWidget*> set) {
            return std::find(set.begin(), set.end(), w) != set.end();
        };
        // The bits are the first three lists of each block; the condition lists after them do not
        // count.
        const auto isBitList = [this](QWidget* w, int firstBlock, int lastBlock) {
            forms::ControlArray<forms::ComboBox>* blocks[4] = {&form->Cb0, &form->Cb1, &form->Cb2,
                                                               &form->Cb3};
            for (int block = firstBlock; block <= lastBlock; ++block)
                for (int bit = 0; bit < 3; ++bit)
                    if ((*blocks[block])[bit] == w)
                        return true;
            return false;
        };
        // The pair may come in either order, so each control is tried once as the one in front, x,
        // over the other, y.
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            // The allowed overlaps are the two Frame3 bars on Frame2, lists on the Frame1 frames,
            // and each indicator over what it covers: Frame6 the bit lists of blocks 0 to 2,
            // Frame7 those of block 3 and three labels.
            if (is(x, {form->Frame3[0], form->Frame3[1]}) && y == form->Frame2)
                return x;
            if (dynamic_cast<ComboBox*>(x) &&
                is(y, {form->Frame1[0], form->Frame1[1], form->Frame1[2]}))
                return x;
            if (x == form->Frame6 && isBitList(y, 0, 2))
                return x;
            if (x == form->Frame7 &&
                (isBitList(y, 3, 3) ||
                 is(y, {form->Label1[28], form->Label1[29], form->Label1[30]})))
                return x;
        }
        // No rule allows this pair, and the caller reports the overlap as a failure.
        return nullptr;
    }

private slots:
    void init() {
        form = std::make_unique<Form1>();
        form->Show();
        // Waits until the window is really on screen, so that sizes and focus are read from a
        // window that is shown.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void windowIsAFixedDialogOfTheStatedSize() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Vessaro"));
        QCOMPARE(form->Client()->size(), QSize(934, 471)); // 14010 × 7065 twips
        // The menu bar takes its height above the client area and pushes it down, so the 471
        // pixels below it stay whole.
        QCOMPARE(form->Client()->pos(), QPoint(0, form->MenuBar()->height()));
        QCOMPARE(form->size(), QSize(934, 471 + form->MenuBar()->height())); // grows by the bar
        QCOMPARE(form->MenuBar()->geometry(), QRect(0, 0, 934, form->MenuBar()->height()));
        // Equal limits are what keeps the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(form->Border(), BorderStyle::FixedDialog);
        QVERIFY(!form->windowIcon().isNull());
    }

    void everyControlLiesInsideItsContainer() {
        QList<QWidget*> pending = {form->Client()};
        int checked = 0;
        while (!pending.isEmpty()) {
            QWidget* container = pending.takeFirst();
            for (QWidget* control : ControlsIn(container)) {
                pending << control;
                // These three may reach past their container. They are passed over only after
                // joining the queue, so the controls inside them are still checked.
                const bool bar = control == form->Frame2 || control == form->Frame3[0] ||
                                 control == form->Frame3[1];
                if (bar)
                    continue;
                ++checked;
                QVERIFY2(container->rect().contains(control->geometry()),
                         qPrintable(Name(control) + " sticks out of " + Name(container)));
            }
        }
        // Guards the loop itself: if it found few controls or none, every check above would pass
        // without having looked.
        QVERIFY(checked > 60);
    }

    void siblingsOverlapOnlyWhereTheLayoutStacksThem() {
        QList<QWidget*> pending = {form->Client()};
        while (!pending.isEmpty()) {
            QWidget* container = pending.takeFirst();
            const QList<QWidget*> controls = ControlsIn(container);
            pending << controls;
            // Each pair once, and only among siblings, whose geometry is in the coordinates of the
            // same parent and can be compared directly.
            for (int i = 0; i < controls.size(); ++i) {
                for (int j = i + 1; j < controls.size(); ++j) {
                    QWidget* a = controls[i];
                    QWidget* b = controls[j];
                    if (!a->geometry().intersects(b->geometry()))
                        continue;
                    QWidget* front = MeantToBeInFront(a, b);
                    QVERIFY2(front, qPrintable(Name(a) + " overlaps " + Name(b)));
                    // Overlapping in an allowed pair is not enough; the one meant to be in front
                    // must also come later in the order.
                    QWidget* back = front == a ? b : a;
                    QVERIFY2(StackingOrder(front) > StackingOrder(back),
                             qPrintable(Name(front) + " lies behind " + Name(back)));
                }
            }
        }
    }

    void indicatorsCoverTheBitListsAndPointAtTheConditions() {
        // Each indicator goes with the first block it covers: Frame6 with blocks 0 to 2, Frame7
        // with block 3 alone.
        for (auto [frame, block] : {std::pair{form->Frame6, 0}, std::pair{form->Frame7, 3}}) {
            testing::Form1Driver driver(*form);
            QVERIFY(!frame->isVisible());
            frame->setVisible(true);
            for (int b = block; b <= (block == 0 ? 2 : 3); ++b)
                for (int bit = 0; bit < 3; ++bit)
                    QVERIFY(frame->geometry().contains(driver.List(b, bit)->geometry()));
            // List 3 is the first condition list. Its place is mapped into the client area before
            // the comparison, so it does not matter which container holds it.
            QVERIFY(frame->geometry().right() <
                    driver.List(block, 3)->mapTo(form->Client(), QPoint()).x());
            frame->setVisible(false);
        }
        QCOMPARE(form->Label2[0]->Caption(), QStringLiteral("非法选项，请更改。------->"));
        // As children of the frames, the texts appear and vanish with them.
        QCOMPARE(form->Label2[0]->parentWidget(), form->Frame6);
        QCOMPARE(form->Label2[1]->parentWidget(), form->Frame7);
    }

    void tabMovesThroughTheControlsInTheStatedOrder() {
        // Command1 stands at both ends, so the last step also proves that the order closes into a
        // circle.
        const QList<QWidget*> expected = {
            form->Command1, form->Text1,  form->Cb0[0],   form->Cb0[1],   form->Cb0[2],
            form->Cb1[0],   form->Cb1[1], form->Cb1[2],   form->Cb2[0],   form->Cb2[1],
            form->Cb2[2],   form->Cb3[0], form->Cb3[1],   form->Cb3[2],   form->Cb0[3],
            form->Cb0[4],   form->Cb0[5], form->Cb0[6],   form->Cb1[3],   form->Cb2[3],
            form->Cb1[4],   form->Cb2[4], form->Cb1[5],   form->Cb2[5],   form->Cb1[6],
            form->Cb2[6],   form->Cb3[4], form->Cb3[3],   form->Cb3[8],   form->Cb3[7],
            form->Cb3[6],   form->Cb3[5], form->Command2, form->Command3, form->Command4,
            form->Command1};
        form->activateWindow();
        form->Command1->setFocus();
        // The application has no focus widget until the window is active, which can take a moment,
        // so this is retried before the first Tab.
        QTRY_COMPARE(QApplication::focusWidget(), form->Command1);
        for (int i = 1; i < expected.size(); ++i) {
            // Each Tab goes to whatever holds the focus at that moment, so a wrong step is
            // reported with its number and the control it reached.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(
                QApplication::focusWidget() == expected[i],
                qPrintable(
                    QString("step %1 reached %2").arg(i).arg(Name(QApplication::focusWidget()))));
        }
    }

    void listsShowTheirLongestEntryWhole() {
        for (ComboBox* list : form->findChildren<ComboBox*>()) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            // Asks the style for the part of the list that holds text, so the arrow and the border
            // are not counted as room.
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            int widest = 0;
            for (int i = 0; i < list->count(); ++i)
                widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
            QVERIFY2(widest <= field.width(), qPrintable(list->accessibleName()));
            // Up to two pixels of the font's full height may go beyond the field.
            QVERIFY(list->fontMetrics().ascent() + list->fontMetrics().descent() <=
                    field.height() + 2);
        }
    }

    void listsHaveDistinctChineseAccessibleNames() {
        std::set<QString> names;
        for (ComboBox* list : form->findChildren<ComboBox*>()) {
            QVERIFY(list->accessibleName().startsWith(QStringLiteral("块")));
            names.insert(list->accessibleName());
        }
        // 12 bit lists, 12 conditions of the data blocks and 6 of the trailer make 30. The set
        // drops duplicates, so two lists sharing a name would bring the count below that.
        QCOMPARE(names.size(), std::size_t(4 * 3 + 3 * 4 + 6));
        QVERIFY(names.count(QStringLiteral("块3 A密码 读")));
        QVERIFY(names.count(QStringLiteral("块0 C1")));
    }

    void textsFitTheirBoxes() {
        QVERIFY(form->Label4->LineCount() * form->Label4->LinePitch() <= form->Label4->height());
        QCOMPARE(form->Text1->maxLength(), 8);
        QCOMPARE(QFontInfo(form->Text1->font()).pixelSize(), 20);
        QVERIFY(QFontInfo(form->Text1->font()).bold());
        for (QWidget* w :
             {static_cast<QWidget*>(form->Label1[0]), static_cast<QWidget*>(form->Label4)}) {
            // QFontInfo tells the font really in use, which may be a substitute for the one asked
            // for; that is the one that must be able to show Chinese.
            const QString family = QFontInfo(w->font()).family();
            QVERIFY2(
                QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
                qPrintable(family));
        }
        // Leaves more than four pixels beside the text for the button's edges.
        for (QPushButton* button : form->findChildren<QPushButton*>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width() - 4,
                     qPrintable(button->text()));
    }

    void rendersToPng() {
        const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(form->grab().save(dir + "/main-window.png"));
#ifdef _WIN32
        // As the Windows desktop shows it, with the frame and title the system draws.
        const QRect frame = form->frameGeometry();
        QVERIFY(form->screen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(dir + "/main-window-windows.png"));
#endif
        form->Frame6->setVisible(true);
        form->Frame7->setVisible(true);
        QVERIFY(form->grab().save(dir + "/main-window-indicators.png"));
    }
};

QTEST_MAIN(TestForm1Layout)
#include "test_form1_layout.moc"
