// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the card operations and the readers. A Service lists readers, waits for
// cards and connects; a ClassicTransport is one MIFARE Classic card in one reader, spoken to
// command by command (authenticate, read, write, the value commands), whichever way the reader
// is reached: PC/SC storage-card APDUs (reader/pcsc.cpp) or MIFARE commands through libnfc
// (reader/libnfc.cpp). What a reader can do beyond the storage commands is asked of the
// transport, never guessed from its type. Every failure of the link is thrown as a ReaderError;
// what the card answered is returned. A service and the transports it made belong to one
// thread at a time: a window opens them in the worker thread that reads or writes.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_kind.h"
#include "cards/trailer.h"
#include "reader/reader_error.h"
#include "rules/access_rights.h"

namespace vessaro::reader {

using Bytes = std::vector<std::uint8_t>;
using Key = cards::Key;
using Block = cards::BlockBytes;
using vessaro::KeyKind;

class RawFrames;

// What the card (or the reader for it) answered one command with.
struct Reply {
    enum class Outcome {
        Done,        // carried out; `data` holds what came with it (the UID, the block read)
        Refused,     // the card, or the reader for it, said no
        Unsupported, // the reader does not know the command (nothing reached the card)
        Short,       // less than a whole answer came back: a card leaving mid-way, perhaps
    };
    Outcome outcome = Outcome::Refused;
    Bytes data{};
    std::size_t answerBytes = 0; // Short: how many bytes came

    bool done() const { return outcome == Outcome::Done; }
};

// The card's value operations: each takes the value block's value into the card's transfer
// buffer, changed by the operand (Restore keeps it), and Transfer writes the buffer to a
// block of the same sector.
enum class ValueOperation { Increment, Decrement, Restore };

// Whether the reader carries the value commands.
enum class ValueSupport {
    Yes,     // every operation, the transfer to any block of the sector
    Untried, // a reader that may know them: the first command tells
    No,      // refused before any command
};

class ClassicTransport {
public:
    virtual ~ClassicTransport() = default;

    virtual const std::string& ReaderName() const = 0;
    // The storage-card ATR the reader reports (made up from the SAK where no PC/SC reader
    // stands between); cards::ClassicKindOfAtr names the card.
    virtual Bytes Atr() const = 0;

    virtual Reply Uid() = 0;
    // Puts a key into one of the reader's two key slots (some readers have only slot 0).
    virtual Reply LoadKey(int slot, const Key& key) = 0;
    // The card's three-pass authentication of a block's sector with the key in `slot`.
    virtual Reply Authenticate(int block, KeyKind kind, int slot) = 0;
    virtual Reply ReadBlock(int block) = 0;
    virtual Reply WriteBlock(int block, const Block& data) = 0;

    virtual ValueSupport ValueCommands() const = 0;
    // A value operation on `block`. Some readers carry an operation and its transfer as one
    // command: they keep it until Transfer, and answer Unsupported to a transfer elsewhere than
    // to the block an increment or decrement came from.
    virtual Reply ChangeValue(ValueOperation operation, int block, std::uint32_t operand) = 0;
    virtual Reply Transfer(int block) = 0;

    // Whether the card is still in the field, as the service sees it now.
    virtual bool CardPresent() = 0;
    // Power-cycles the card: it forgets any authentication.
    virtual void Reset() = 0;
    // Whether the service still answers: a stopping service takes the card away first.
    virtual bool ServiceRunning() = 0;

    // The raw ISO 14443-3 frames of the reader, nullptr where it cannot send them (a PC/SC
    // reader's storage commands cannot).
    virtual RawFrames* Raw() { return nullptr; }
};

// How a connection shares the card with other programs.
enum class Access {
    Shared, // a look beside other programs (the card's ATR, say)
    // The card for this connection alone until it ends, so that no other program's reset or
    // write falls between two commands of a job: a reading or a writing holds it from its
    // first command to its last. Refused at once (InUse) while another program has the card;
    // CardSession waits and tries again.
    Held,
};

class Service {
public:
    virtual ~Service() = default;
    // Empty when no reader is attached.
    virtual std::vector<std::string> Readers() = 0;
    // Which of the readers hold a card now, in the same order.
    virtual std::vector<bool> CardsPresent(const std::vector<std::string>& readers) = 0;
    // The first of the readers to hold a card within the timeout, nullopt when none did.
    // `cancel` is looked at about every 100 ms; when it is set, throws Cancelled.
    virtual std::optional<std::string> WaitForCard(const std::vector<std::string>& readers,
                                                   std::chrono::milliseconds timeout,
                                                   const std::atomic<bool>* cancel) = 0;
    // Throws InUse while another program holds the card.
    virtual std::unique_ptr<ClassicTransport> Connect(const std::string& reader, Access access) = 0;
};

// The reader a command means: the readers whose name contains `part` (all without it); of
// those the only one, else the first holding a card, else the first to get one within `wait`.
// Throws NoReader, NoCard (naming the readers) or Cancelled.
std::string ChooseReader(Service& service, const std::optional<std::string>& part,
                         std::chrono::milliseconds wait, const std::atomic<bool>* cancel = nullptr);

} // namespace vessaro::reader
