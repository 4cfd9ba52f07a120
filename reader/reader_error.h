// SPDX-License-Identifier: GPL-3.0-or-later
// What can go wrong between the program and a card, as one exception type: the callers (a
// command line, a window's worker thread) each map the failure to their own way of saying it.
#pragma once

#include <stdexcept>
#include <string>

namespace vessaro::reader {

enum class Failure {
    NoService,  // pcscd is not running, or stopped
    NoReader,   // no reader, or none matching
    NoCard,     // no card in the reader in time
    InUse,      // another program holds the card, and did not let it go in time
    NotClassic, // a card, but not a MIFARE Classic Mini, 1K or 4K
    CardGone,   // the card or the reader went away mid-way
    Transfer,   // a command got no proper answer
    Cancelled,  // the caller asked to stop
    NoKey,      // no key of the list opens a sector that must be written
    Forbidden,  // the sector's access bits, or the card, refuse the write
    Declined,   // a write refused as unsafe: a text that blocks a sector, a freeze not confirmed
};

class ReaderError : public std::runtime_error {
public:
    ReaderError(Failure failure, const std::string& message)
        : std::runtime_error(message), failure_(failure) {}
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

} // namespace vessaro::reader
