// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the main window the way a person does: pointer moves over the background, choices in
// the lists by keyboard or by mouse, button presses, typing.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "ui/card_overview/card_overview.h"
#include "ui/main_window/form1.h"

namespace vessaro::testing {

enum class Side { Bits, Conditions };
enum class Hand { Keyboard, Mouse };

class Form1Driver {
public:
    explicit Form1Driver(Form1& form) : form_(form) {}

    // A point of bare background on the side, a pixel further on each call so that every move
    // is a real move.
    void PointerTo(Side side) {
        const int x = side == Side::Bits ? 266 : 400; // 3990 and 6000 twips
        MovePointer(QPoint(x + (moves_++ % 2), 300));
    }

    void PointerOver(QWidget* control) {
        MovePointer(control->mapTo(form_.Client(), control->rect().center()) +
                    QPoint(moves_++ % 2, 0));
    }

    forms::ComboBox* List(int block, int index) const {
        forms::ControlArray<forms::ComboBox>* blocks[4] = {&form_.Cb0, &form_.Cb1, &form_.Cb2,
                                                           &form_.Cb3};
        return (*blocks[block])[index];
    }

    void Choose(int block, int index, int entry, Hand hand) {
        forms::ComboBox* list = List(block, index);
        if (hand == Hand::Keyboard)
            ChooseByKeyboard(list, entry);
        else
            ChooseByMouse(list, entry);
    }

    static void ChooseByKeyboard(forms::ComboBox* list, int entry) {
        list->setFocus();
        while (list->currentIndex() < entry)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > entry)
            QTest::keyClick(list, Qt::Key_Up);
    }

    static void ChooseByMouse(forms::ComboBox* list, int entry) {
        QTest::mouseClick(list, Qt::LeftButton);
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 10);
        const QRect item = view->visualRect(view->model()->index(entry, 0));
        const QPoint inside(view->viewport()->width() / 2, item.center().y());
        QTest::mouseMove(view->viewport(), inside);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside);
        QTRY_VERIFY(!view->isVisible());
    }

    // Opens a menu of the menu bar and chooses the entry whose text starts so, by mouse.
    void ChooseMenu(const QString& title, const QString& entryStart) {
        QMenuBar* bar = form_.MenuBar();
        QAction* menuAction = nullptr;
        for (QAction* action : bar->actions()) {
            if (action->text().startsWith(title))
                menuAction = action;
        }
        QVERIFY2(menuAction, qPrintable(title));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
        QMenu* menu = menuAction->menu();
        QTRY_VERIFY(menu->isVisible());
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(entryStart)) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        QFAIL(qPrintable("no entry " + entryStart));
    }

    // Down from the top of the open card's overview to the sector, then Enter.
    void LoadFromOverview(int sector) {
        QTableWidget* table = form_.Overview()->Table();
        table->setFocus();
        table->setCurrentCell(0, 0);
        for (int i = 0; i < sector; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Return);
    }

    void Generate() { QTest::mouseClick(form_.Command1, Qt::LeftButton); }
    void Interpret() { QTest::mouseClick(form_.Command4, Qt::LeftButton); }

    void TypeAccessText(const QString& text) {
        QTest::mouseDClick(form_.Text1, Qt::LeftButton); // selects the whole word
        form_.Text1->selectAll();
        QTest::keyClick(form_.Text1, Qt::Key_Delete);
        QTest::keyClicks(form_.Text1, text);
    }

    // "bbb bbb bbb bbb | dddd dddd dddd tttttt | 67": the bits and condition keys of the four
    // blocks, and which indicators show ("-" for a hidden one).
    QString State() const {
        QStringList bits, conditions;
        for (int block = 0; block < 4; ++block) {
            bits << Key(block, 0, 3);
            conditions << Key(block, 3, block == 3 ? 6 : 4);
        }
        const QString indicators = QString(form_.Frame6->isVisible() ? "6" : "-") +
                                   (form_.Frame7->isVisible() ? "7" : "-");
        return bits.join(' ') + " | " + conditions.join(' ') + " | " + indicators;
    }

private:
public:
    // Sent as the window system sends it, to the window, which hands it to whatever lies under
    // the pointer; `to` is in the client area's coordinates, under the menu bar.
    void MovePointer(QPoint to) {
        QTest::mouseMove(form_.windowHandle(), form_.Client()->mapTo(&form_, to));
    }

private:
    QString Key(int block, int first, int count) const {
        QString key;
        for (int i = first; i < first + count; ++i)
            key += QString::number(List(block, i)->ListIndex());
        return key;
    }

    Form1& form_;
    // Shared by every driver: the cursor stays where the last test left it.
    static inline int moves_ = 0;
};

// A fresh main window, shown, with a driver for it: how each test of the window starts.
inline bool ShowForm1(std::unique_ptr<Form1>& form, std::unique_ptr<Form1Driver>& driver) {
    driver.reset();
    form = std::make_unique<Form1>();
    driver = std::make_unique<Form1Driver>(*form);
    form->Show();
    return QTest::qWaitForWindowExposed(form.get());
}

inline constexpr const char* kStartState = "000 000 000 001 | 0000 0000 0000 200000 | --";

} // namespace vessaro::testing
