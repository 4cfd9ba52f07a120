// SPDX-License-Identifier: GPL-3.0-or-later
// The whole sector trailer the main window stands for: Key A, the access text in the box and
// Key B as the 32 digits a reader writes, ready to copy. It follows the window while it is open
// and refuses a trailer that would block the sector or that the window does not agree on.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "rules/access_tables.h"
#include "ui/platform/text_box.h"

namespace vessaro {

// A sector of a dump, loaded into the main window; a key the file does not know is nullopt.
struct SectorKeys {
    QString file; // the dump's file name
    int sector = 0;
    std::optional<QString> keyA, keyB;
};

// Why an access text must not be written or copied, empty when it may: not eight hex digits,
// or inverted copies that would block the sector, in the words of the command line.
QString AccessTextRefusal(const QString& accessText);

// Why the box's text is not the one the chosen bits make, empty when its first six digits are:
// what is copied or written is the box's, and it must say what the lists show.
QString BitsDisagreement(const QString& accessText, const SectorBits& bits);

class TrailerDialog : public QDialog {
    Q_OBJECT

public:
    explicit TrailerDialog(QWidget* parent);

    // The main window as it stands: the text in its access box and the bits in its lists.
    void Follow(const QString& accessText, const SectorBits& bits);

    // A sector just loaded: its known keys replace the fields, an unknown one empties its field
    // so that it is filled in, not carried over from another card.
    void LoadSector(const SectorKeys& sector);
    // The loaded sector is no longer what the window shows: the keys stay as they are.
    void ForgetSector();

    forms::TextBox* KeyA() const { return keyA_; }
    forms::TextBox* KeyB() const { return keyB_; }
    QLabel* Source() const { return source_; }
    QLabel* Access() const { return access_; }
    QLineEdit* Trailer() const { return trailer_; }
    QLabel* Message() const { return message_; }
    QLabel* Notes() const { return notes_; }
    QPushButton* CopyButton() const { return copy_; }

private:
    void FixSizeForLongestMessages();
    QString SourceText(const QString& file, int sector, const QStringList& unknown) const;
    void Refresh();
    QString AccessProblem() const;
    void Copy_Click();

    forms::TextBox* keyA_;
    forms::TextBox* keyB_;
    QLabel* source_;
    QLabel* access_;
    QLineEdit* trailer_;
    QLabel* message_;
    QLabel* notes_;
    QWidget* said_; // the messages and notes, in a space of fixed height
    QPushButton* copy_;
    QString accessText_ = QStringLiteral("FF078069");
    SectorBits bits_ = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
};

} // namespace vessaro
