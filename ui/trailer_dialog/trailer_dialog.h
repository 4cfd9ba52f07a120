// SPDX-License-Identifier: GPL-3.0-or-later
// The whole sector trailer for the current bits: Key A, the access text and Key B as the 32
// digits a reader writes, with the card-safety notes on the bits, ready to copy.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "rules/access_tables.h"

namespace vessaro {

class TrailerDialog : public QDialog {
    Q_OBJECT

public:
    explicit TrailerDialog(QWidget* parent);

    void SetBits(const SectorBits& bits);

    QLineEdit* KeyA() const { return keyA_; }
    QLineEdit* KeyB() const { return keyB_; }
    QLabel* Access() const { return access_; }
    QLineEdit* Trailer() const { return trailer_; }
    QLabel* Message() const { return message_; }
    QLabel* Notes() const { return notes_; }
    QPushButton* CopyButton() const { return copy_; }

private:
    void Keys_Edited();
    void Copy_Click();

    QLineEdit* keyA_;
    QLineEdit* keyB_;
    QLabel* access_;
    QLineEdit* trailer_;
    QLabel* message_;
    QLabel* notes_;
    QPushButton* copy_;
};

} // namespace vessaro
