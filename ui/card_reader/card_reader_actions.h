// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows do with a card reader, each as a person goes through it: choosing the
// reader when several are attached, waiting for a card, reading it with a bar a sector at a
// time, and writing one trailer after a confirmation, verified. One job at a time; the
// windows stay live throughout, and a card pulled, a reader unplugged or pcscd stopped ends
// the job with a message saying so.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "cards/sector_report.h"
#include "reader/keys.h"
#include "reader/value_operation.h"
#include "ui/card_reader/card_job.h"
#include "ui/card_reader/write_trailer_dialog.h"

namespace vessaro {

// A card as read: what it holds, and the reader and UID it came from.
struct CardReadingShown {
    cards::Dump dump;
    QString reader;
    QString uid;
    QString cardType; // 普通卡, UID 可改写卡 (gen1a); empty where the reader cannot tell
};

// A trailer that went to a card: the card's UID, what was asked, and what became of the trailer
// block (Verified, Unknown when the card left mid-way, …).
struct WrittenTrailer {
    std::vector<std::uint8_t> uid;
    reader::TrailerRequest request;
    reader::BlockState state = reader::BlockState::Unknown;
};

// A value block changed on the card in the reader: the block as read back after the change,
// nullopt where the change was sent and what the card holds is not known.
struct WrittenValue {
    std::vector<std::uint8_t> uid;
    int block = 0;
    std::optional<cards::BlockBytes> bytes;
};

// A value block to read, top up or take down on the card in the reader.
struct ValueOnCard {
    reader::ValueAction action = reader::ValueAction::Get;
    int block = 0;                 // the card's block number
    std::uint32_t amount = 0;      // to add or take away
    std::vector<reader::Key> keys; // the dump's known keys, tried before the dictionary
};

class CardReaderActions : public QObject {
    Q_OBJECT

public:
    explicit CardReaderActions(QObject* parent, CardJob::ServiceOpener open = OpenEveryReader);

    // The reader the jobs use, once chosen, while it stays attached; empty until one is.
    const std::string& KeptReader() const { return keptReader_; }
    void KeepReader(const std::string& reader) { keptReader_ = reader; }

    // Dialogs open over `over`. Each call does nothing but bring the running job's window
    // forward while one runs. ChooseReader asks which reader to keep, even of one.
    void ChooseReader(QWidget* over);
    // The keys to try on a card besides the dictionary, for its UID (a profile's, derived).
    using KeysForCard = std::function<reader::KeySources(const std::vector<std::uint8_t>& uid)>;
    void ReadCard(QWidget* over, KeysForCard keys = {});
    // `status` hears the outcome as one line, once the write is done or has failed.
    void WriteTrailer(QWidget* over, const TrailerToWrite& trailer,
                      std::function<void(const QString&)> status = {});

    // Writes the dump's block 0 to a UID-changeable card after a confirmation that names the
    // card's UID and the new one; a block 0 that would leave the card unselectable is refused.
    void WriteBlockZero(QWidget* over, const cards::Dump& dump,
                        std::function<void(const QString&)> status = {});

    // Reads the value block, or (after the amount is asked and the card's value shown with the
    // value after) increments or decrements it and reads it back.
    void ValueOperation(QWidget* over, const ValueOnCard& value,
                        std::function<void(const QString&)> status = {});

    // Clones the dump (`source` names it) onto the UID-changeable card in the reader, after a
    // confirmation naming the card, each step shown with its result.
    void CloneToCard(QWidget* over, const cards::Dump& dump, const QString& source,
                     std::function<void(const QString&)> status = {});

    bool Busy() const { return !running_.isNull(); }

signals:
    // A card read, once its last sector is in.
    void CardRead(const CardReadingShown& card);
    // Once a trailer write is done, whatever became of it, for the windows showing that card.
    void TrailerWrittenToCard(const WrittenTrailer& written);
    // A value block's change that reached the card (verified, read back otherwise, or of
    // unknown outcome); a refused one is not told.
    void ValueWrittenToCard(const WrittenValue& written);

private:
    bool BringRunningForward();

    CardJob::ServiceOpener open_;
    QPointer<QObject> running_;
    std::string keptReader_;
};

} // namespace vessaro
