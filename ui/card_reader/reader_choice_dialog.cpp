// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/reader_choice_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace vessaro {

ReaderChoiceDialog::ReaderChoiceDialog(QWidget* parent, const QStringList& readers,
                                       const std::vector<bool>& present)
    : QDialog(parent), list_(new QListWidget(this)),
      choose_(new QPushButton(QStringLiteral("使用此读卡器"), this)) {
    setWindowTitle(QStringLiteral("选择读卡器"));
    list_->setAccessibleName(QStringLiteral("读卡器"));
    int first = -1;
    for (int i = 0; i < readers.size(); ++i) {
        const bool holding = i < static_cast<int>(present.size()) && present[std::size_t(i)];
        auto* item = new QListWidgetItem(
            readers[i] + (holding ? QStringLiteral("（有卡片）") : QStringLiteral("（无卡片）")),
            list_);
        item->setData(Qt::UserRole, readers[i]);
        if (holding && first < 0)
            first = i;
    }
    list_->setCurrentRow(first < 0 ? 0 : first);
    const int rows = std::max(4, static_cast<int>(readers.size()));
    list_->setFixedHeight(list_->sizeHintForRow(0) * std::min(rows, 10) + 2 * list_->frameWidth());
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(choose_, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    choose_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("连接了多个读卡器，请选择要使用的一个："), this));
    layout->addWidget(list_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    resize(440, sizeHint().height());
}

QString ReaderChoiceDialog::Chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

} // namespace vessaro
