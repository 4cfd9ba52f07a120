// SPDX-License-Identifier: GPL-3.0-or-later
// A run of issuing, the same for the command line and the batch window: wait for a card on any
// of the batch's readers, check it, write it sector by sector, log it, and wait until it is
// taken away before the next; until enough cards are issued, the numbers run out, the log
// cannot be written, or the run is stopped. The front ends only turn what the observer is told
// into words, colours and sounds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "issuing/card_issuing.h"
#include "issuing/card_profile.h"
#include "issuing/issue_log.h"
#include "reader/magic_card.h"
#include "reader/pcsc.h"
#include "reader/reader_error.h"

namespace vessaro::issuing {

// The log of a profile: `given` (--log) when set, else the profile's own `log`, else the
// profile's file with `.issued.jsonl` for its extension.
std::string LogPathFor(const std::string& profileFile, const Profile& profile,
                       const std::optional<std::string>& given = std::nullopt);

// What a run tells as it goes; each is told on the run's thread, any may be left empty.
struct RunObserver {
    std::function<void()> waiting;                           // no card lies on a reader: lay one on
    std::function<void(const std::string& reader)> checking; // a card came: being looked at
    std::function<void(int sector)> writing;                 // the sector being written
    std::function<void(const CardIssue&)> done;              // a card's result, logged
    std::function<void()> takeAway;                          // the card is done: take it away
    // A card that could not be looked at (gone as it came, held by another program).
    std::function<void(const std::string& reader, const reader::ReaderError&)> unreadable;
    std::function<void(std::optional<std::uint64_t> next)> nextNumber; // before each card
    std::function<void()> logWaiting; // another run has kept the log for a second
    // The kind of card, told before it is checked, only where asked for: a reader that sends
    // raw frames (libnfc) asks the card the gen1a unlock once, writing nothing; a PC/SC
    // reader cannot, and sends no command for it.
    std::function<void(const reader::MagicFinding&)> identified;
};

struct RunSettings {
    std::optional<std::string> readers; // a part of the readers' names; all readers without it
    int count = 0;                      // cards to issue; 0 until stopped
    IssueRequest request;               // its `cancel` stops the run, at a block boundary
};

struct RunTally {
    int issued = 0, failed = 0, skipped = 0, unreadable = 0;
    int couldIssue = 0;                                   // a dry run's cards that could be issued
    std::optional<std::uint64_t> firstSerial, lastSerial; // numbers of the cards issued
    void Count(const CardIssue& issue);
};

struct RunEnd {
    enum class Why { Count, Stopped, NumbersExhausted, LogFailed };
    Why why = Why::Stopped;
    RunTally tally;
    std::optional<std::uint64_t> lastGiven; // the last number the log gave, when they ran out
};

// Runs until the count is reached or the request's cancel is set; rethrows NoService (the
// readers' service went away) and what choosing the readers throws.
RunEnd RunIssuing(reader::Service& service, const Profile& profile, IssueLog& log,
                  const RunSettings& settings, const RunObserver& observer);

} // namespace vessaro::issuing
