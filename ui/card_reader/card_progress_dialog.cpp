// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/card_progress_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vessaro {

CardProgressDialog::CardProgressDialog(QWidget* parent, const QString& title)
    : QDialog(parent), status_(new QLabel(this)), bar_(new QProgressBar(this)),
      button_(new QPushButton(QStringLiteral("取消"), this)) {
    setWindowTitle(title);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setMinimumWidth(420);
    status_->setAccessibleName(QStringLiteral("状态"));
    bar_->setTextVisible(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addLayout(row);
    connect(button_, &QPushButton::clicked, this, &CardProgressDialog::reject);
}

void CardProgressDialog::ShowWaiting(const QString& reader) {
    status_->setText(QStringLiteral("请把卡片放到读卡器“%1”上……").arg(reader));
    bar_->setRange(0, 0);
    bar_->show();
    stoppable_ = true;
    button_->setEnabled(true);
}

void CardProgressDialog::ShowProgress(const QString& text, int done, int total,
                                      const QString& bar) {
    status_->setText(text);
    bar_->setRange(0, total);
    bar_->setValue(done);
    bar_->setFormat(bar);
}

void CardProgressDialog::ShowBusy(const QString& text) {
    status_->setText(text);
    bar_->setRange(0, 0);
    stoppable_ = false;
    button_->setEnabled(false);
}

void CardProgressDialog::ShowResult(const QString& text, bool failed) {
    status_->setText(text);
    status_->setStyleSheet(failed ? QStringLiteral("color: #C00000") : QString());
    bar_->hide();
    finished_ = true;
    stoppable_ = true;
    button_->setText(QStringLiteral("关闭"));
    button_->setEnabled(true);
    button_->setFocus();
}

void CardProgressDialog::reject() {
    if (!stoppable_)
        return; // a write under way finishes before the window may close
    if (!finished_ && cancel_)
        cancel_();
    QDialog::reject();
}

} // namespace vessaro
