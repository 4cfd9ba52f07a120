// SPDX-License-Identifier: GPL-3.0-or-later
// What can go wrong between the program and a card, as one exception type: a failure (what
// the callers map to an exit code or a window's state) and the code of what exactly and its
// parameters, whose sentence comes from the shared table (texts/reader_texts.h). what() holds
// that sentence.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "texts/reader_texts.h"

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

using texts::ReaderText;
using texts::ReaderTextParams;
using texts::Step;

class ReaderError : public std::runtime_error {
public:
    ReaderError(Failure failure, ReaderText text, ReaderTextParams params = {})
        : std::runtime_error(texts::Sentence(text, params)), failure_(failure), text_(text),
          params_(std::move(params)) {}
    // The same failure, said with what the writing it stopped had done.
    ReaderError Stopping(texts::WritingSoFar writing) const {
        ReaderTextParams params = params_;
        params.writing = std::move(writing);
        return ReaderError(failure_, text_, std::move(params));
    }
    Failure failure() const { return failure_; }
    ReaderText text() const { return text_; }
    const ReaderTextParams& params() const { return params_; }

private:
    Failure failure_;
    ReaderText text_;
    ReaderTextParams params_;
};

} // namespace vessaro::reader
