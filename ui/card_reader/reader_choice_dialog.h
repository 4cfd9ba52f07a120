// SPDX-License-Identifier: GPL-3.0-or-later
// Which reader to use when several are attached: each with whether it holds a card now, the
// first holding one chosen to start with.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <vector>

namespace vessaro {

class ReaderChoiceDialog : public QDialog {
    Q_OBJECT

public:
    ReaderChoiceDialog(QWidget* parent, const QStringList& readers,
                       const std::vector<bool>& present);

    QString Chosen() const;

    QListWidget* List() const { return list_; }
    QPushButton* ChooseButton() const { return choose_; }

private:
    QListWidget* list_;
    QPushButton* choose_;
};

} // namespace vessaro
