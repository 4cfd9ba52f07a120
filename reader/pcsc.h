// SPDX-License-Identifier: GPL-3.0-or-later
// The one seam between the program and the platform's smart-card service: a service lists
// readers and waits for cards, a connection carries command APDUs to one card. OpenPcsc() is
// the SCard* implementation (pcsc-lite here; the same calls exist on macOS and Windows).
// Every failure is thrown as a ReaderError. A service and the connections it made belong to
// one thread at a time: a window opens them in the worker thread that reads or writes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/reader_error.h"

namespace vessaro::reader {

using Bytes = std::vector<std::uint8_t>;

class Connection {
public:
    virtual ~Connection() = default;
    virtual const std::string& ReaderName() const = 0;
    virtual Bytes Atr() const = 0;
    // The response APDU, whatever its length; throws when the service reports a failure.
    virtual Bytes Transmit(std::span<const std::uint8_t> command) = 0;
    // Whether the card is still in the field, as the service sees it now.
    virtual bool CardPresent() = 0;
    // Power-cycles the card: it forgets any authentication.
    virtual void Reset() = 0;
    // Whether the service still answers: a stopping service takes the card away first.
    virtual bool ServiceRunning() = 0;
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
    virtual std::unique_ptr<Connection> Connect(const std::string& reader, Access access) = 0;
};

// Throws NoService when pcscd is not running.
std::unique_ptr<Service> OpenPcsc();

// The reader a command means: the readers whose name contains `part` (all without it); of
// those the only one, else the first holding a card, else the first to get one within `wait`.
// Throws NoReader, NoCard (naming the readers) or Cancelled.
std::string ChooseReader(Service& service, const std::optional<std::string>& part,
                         std::chrono::milliseconds wait, const std::atomic<bool>* cancel = nullptr);

} // namespace vessaro::reader
