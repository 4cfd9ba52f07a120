// SPDX-License-Identifier: GPL-3.0-or-later
// The last look before a trailer goes onto a card: which reader, which card, which sector, the
// 32 digits and what the card-safety check says of them. A text that freezes the sector needs
// its box ticked; a text that would block the sector never gets a write button that works.
// Opened from the main window, the sector and the keys can still be chosen here; a key left
// empty stays as the card holds it.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <optional>
#include <vector>

#include "cards/card_kind.h"
#include "cards/sector_report.h"
#include "reader/write_card.h"

namespace vessaro {

// A card found in a reader, as the confirmation names it.
struct CardIdentity {
    QString reader;
    cards::CardKind kind = cards::CardKind::OneK;
    std::vector<std::uint8_t> uid;
};

// What to write, as its source knows it.
struct TrailerToWrite {
    int sector = 1;
    std::array<std::uint8_t, 4> access{};
    std::optional<reader::Key> keyA, keyB; // nullopt: as the card holds it
    bool adjustable = false;               // sector and keys may still be changed
    QString origin;                        // where it comes from, said in the dialog
};

// A sector's trailer as a report shows it, its keys where known; nullopt while its access text
// is unknown.
std::optional<TrailerToWrite> TrailerOfSector(const cards::SectorReport& sector,
                                              const QString& origin);

// A key from twelve hex digits, either case; nullopt for anything else.
std::optional<reader::Key> KeyOfText(const QString& digits);

// Bytes 6 to 9 from eight hex digits; nullopt for anything else.
std::optional<std::array<std::uint8_t, 4>> AccessBytes(const QString& digits);

// The finding of the card-safety check that forbids writing the text, if any.
std::optional<QString> BlockingProblem(const std::array<std::uint8_t, 4>& access);

class WriteTrailerDialog : public QDialog {
    Q_OBJECT

public:
    WriteTrailerDialog(QWidget* parent, const CardIdentity& card, const TrailerToWrite& trailer);

    // What the dialog stands at now: its sector and keys, the access bytes as given.
    reader::TrailerRequest Request() const;

    QLabel* Summary() const { return summary_; }
    QSpinBox* Sector() const { return sector_; }
    QLineEdit* KeyA() const { return keyA_; }
    QLineEdit* KeyB() const { return keyB_; }
    QLabel* Trailer() const { return trailer_; }
    QLabel* Notes() const { return notes_; }
    QCheckBox* Understood() const { return understood_; }
    QLabel* Problem() const { return problem_; }
    QPushButton* WriteButton() const { return write_; }

private:
    void Refresh();
    std::optional<reader::Key> KeyOf(const QLineEdit* field, bool& bad) const;

    TrailerToWrite given_;
    bool blocking_ = false; // the text would block the sector: never written from here
    QLabel* summary_;
    QSpinBox* sector_;
    QLineEdit* keyA_;
    QLineEdit* keyB_;
    QLabel* trailer_;
    QLabel* notes_;
    QCheckBox* understood_;
    QLabel* problem_;
    QPushButton* write_;
};

} // namespace vessaro
