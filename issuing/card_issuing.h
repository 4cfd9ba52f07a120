// SPDX-License-Identifier: GPL-3.0-or-later
// Issuing one card by a profile, and putting one back to transport settings: the plan for the
// card, the keys to try in their order, the writing through the reader's write service (every
// sector checked before the first write, every block read back), and the log's line. The
// command line and the batch window drive these; neither decides anything about a card itself.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "issuing/card_profile.h"
#include "issuing/issue_log.h"
#include "reader/classic_card.h"
#include "reader/read_card.h"
#include "reader/reader_error.h"
#include "reader/write_card.h"
#include "texts/issuing_texts.h"

namespace vessaro::issuing {

struct IssueRequest {
    // The keys given for the run (--keys); the profile's key file and the dictionary are added.
    reader::KeySources keys;
    bool again = false;  // issue a card the log records as issued, with a new number
    bool dryRun = false; // check and say, write nothing, log nothing
    // Whether the run may write the profile's freezing trailers; asked once, before the run.
    bool freezeConfirmed = false;
    const std::atomic<bool>* cancel = nullptr; // stops the card at a block boundary
    std::function<void(int sector)> writing;   // told as each sector's writing begins
    std::function<void()> logWaiting; // told when another run has kept the log for a second
};

struct CardIssue {
    LogEntry entry; // logged unless a dry run
    std::optional<reader::Failure> failure;
    // What became of the card, said by texts::Sentence; never a key. The log's reason is the
    // same sentence without a failure of the log itself.
    texts::CardIssueText text = texts::CardIssueText::Nothing;
    texts::CardIssueParams params;
    reader::WriteOutcome outcome;
    // A dry run's verdict: the card could be issued as the profile says. A dry run issues
    // nothing: its entry's result is never Issued.
    bool couldIssue = false;
    // A dry run on a card that holds what the profile says, sector by sector.
    std::optional<bool> asProfile;
    std::vector<std::string> auditNotes; // the sectors that differ, and how
    // The log could not be written: the run stops at this card.
    std::optional<LogError> logError;
    // The profile's card numbers are all given out: the run ends.
    bool numbersExhausted = false;
    // What the log holds of the card from before: issued, when and under which number.
    bool issuedBefore = false;
    std::optional<std::string> issuedAt;
    std::optional<std::uint64_t> issuedSerial;
    std::optional<std::uint64_t> againSerial; // the number --again would give an issued card
};

// A card as read against the profile: the card number its block holds, and every sector that
// differs from what the profile gives this card (empty: as the profile says).
struct ProfileAudit {
    std::optional<std::uint64_t> serial;
    std::vector<std::string> notes;
};
ProfileAudit AuditReading(const reader::CardReading& reading, const Profile& profile);

// The highest card number the profile's bytes hold; nullopt without [serial].
std::optional<std::uint64_t> HighestSerial(const Profile& profile);

// The profile's keys for this card (a card stopped half-way holds them) and its key file, as
// sources of the keys tried on the card.
void AddProfileKeys(reader::KeySources& sources, const Profile& profile,
                    std::span<const std::uint8_t> uid);

// Issues the card in the reader and logs it; throws what the reader throws before the first
// write (the card gone as it is looked at). A failed log write is said with the card's code and
// counted as a failure.
CardIssue IssueCard(reader::ClassicCard& card, const Profile& profile, IssueLog& log,
                    const IssueRequest& request);

// Puts the sectors (all when empty) back to transport settings, each sector on its own: one
// whose bits forbid it is named in `refused` and left as it is, the others are written.
struct FormatOutcome {
    reader::WriteOutcome outcome;
    std::vector<std::string> refused; // a message a sector left as it was
};
FormatOutcome FormatCard(reader::ClassicCard& card, std::span<const reader::Key> keys,
                         const std::set<int>& sectors, const std::atomic<bool>* cancel);

// A plan's description for a dry run: each sector's access text, which keys are derived, its
// data blocks; no key.
std::vector<std::string> DescribePlan(const Profile& profile, std::optional<std::uint64_t> serial);

} // namespace vessaro::issuing
