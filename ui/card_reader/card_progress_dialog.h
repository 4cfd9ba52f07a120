// SPDX-License-Identifier: GPL-3.0-or-later
// What a reader job is doing while the window stays usable: waiting for a card (which can be
// cancelled), a bar that moves a sector at a time, writing (which cannot be cancelled), and in
// the end what came of it, in the status line.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

namespace vessaro {

class CardProgressDialog : public QDialog {
    Q_OBJECT

public:
    CardProgressDialog(QWidget* parent, const QString& title);

    void ShowWaiting(const QString& reader);
    // `bar` is the bar's own text, %v for `done` and %m for `total`.
    void ShowProgress(const QString& text, int done, int total,
                      const QString& bar = QStringLiteral("%v / %m"));
    // A step that runs to its end once begun: no cancelling it.
    void ShowBusy(const QString& text);
    void ShowResult(const QString& text, bool failed);

    // Asked to stop the job: the button, Escape or the window's close box while it may stop.
    void OnCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

    QLabel* Status() const { return status_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* Button() const { return button_; }
    bool Finished() const { return finished_; }

public slots:
    void reject() override;

private:
    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* button_;
    bool stoppable_ = true;
    bool finished_ = false;
    std::function<void()> cancel_;
};

} // namespace vessaro
