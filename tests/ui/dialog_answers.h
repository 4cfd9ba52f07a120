// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the modal dialogs a window runs, one step a dialog, in the order they come. A modal
// dialog runs its own event loop, so it is looked for from timers. The timers are bound to this
// object: a step left unanswered ends with it, and nothing it captured is used after that.
//
//     DialogAnswers answers;                        // after everything its steps capture
//     answers.Then([&](QWidget* box) { said = qobject_cast<QMessageBox*>(box)->text();
//                                      DialogAnswers::Press(box, "关闭"); });
//     QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
//     QVERIFY(answers.Done());
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace vessaro::testing {

class DialogAnswers {
public:
    using Step = std::function<void(QWidget*)>;

    DialogAnswers() = default;
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    void Then(Step step) {
        steps_.push_back(std::move(step));
        Poll();
    }
    bool Done() const { return steps_.empty(); }

    static void Press(QWidget* dialog, const QString& start) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text().remove(u'&').startsWith(start)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QStringList buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            buttons << button->text() + (button->isVisible() ? "" : "(hidden)");
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QFAIL(qPrintable("no button " + start + " in " + dialog->windowTitle() + ": " +
                         buttons.join(", ") + (box ? " | " + box->text() : QString())));
    }

    // Types the text into the dialog's line edit named so (any line edit without a name).
    static void Type(QWidget* dialog, const QString& text, const QString& name = QString()) {
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
            if (!field->isVisible() || (!name.isEmpty() && field->objectName() != name))
                continue;
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, text);
            return;
        }
        QFAIL("no field to type into");
    }

private:
    // Each look is a timer of its own, so that a step's own dialog loop does not hold up the
    // next look; every one is bound to `alive_` and dropped with it.
    void Poll() {
        QTimer::singleShot(20, &alive_, [this] {
            if (steps_.empty())
                return;
            // A dialog is answered once it has stood for a poll, its fields laid out and shown.
            QWidget* modal = QApplication::activeModalWidget();
            const bool settled = modal && modal == seen_;
            seen_ = modal;
            if (settled && modal != last_ && modal->isVisible()) {
                last_ = modal;
                Step step = std::move(steps_.front());
                steps_.pop_front();
                step(modal);
            }
            Poll();
        });
    }

    QObject alive_;
    std::deque<Step> steps_;
    QPointer<QWidget> last_, seen_;
};

} // namespace vessaro::testing
