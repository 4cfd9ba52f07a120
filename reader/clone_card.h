// SPDX-License-Identifier: GPL-3.0-or-later
// A dump put whole onto a UID-changeable card, for the command line and the windows alike.
// Before anything is written: the target is told (gen1a, or an ordinary or gen2 card), its size
// fits the source, the source's block 0 is one the target can be selected with again, and every
// sector opens and may be written (the write service's own check). Then the data blocks and
// the trailers, each verified, then block 0 last (through the backdoor of a gen1a card, else an
// ordinary write, which a gen2 card takes and a genuine card refuses); then the card is
// selected again, read whole with the source's keys and compared with the source.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cards/dump.h"
#include "reader/card_session.h"
#include "reader/card_transport.h"
#include "reader/magic_card.h"
#include "reader/write_card.h"

namespace vessaro::reader {

enum class CloneStep { Target, Checks, Writing, BlockZero, Comparing };
std::string_view CloneStepLabel(CloneStep step); // "目标", "检查", "写入", "块 0", "比较"

struct CloneRequest {
    cards::Dump source;
    std::vector<Key> keys{}; // keys that may open the target as it is, in order of trial
    bool uidOnly = false;    // block 0 alone
    // Asked before anything is written for each sector whose trailer would freeze.
    std::function<bool(int sector)> confirmFreeze{};
    // Asked once the target is told and checked, before anything is written: without it, or
    // when it says no, nothing is written (Declined).
    std::function<bool(std::span<const std::uint8_t> uid, Magic magic)> confirm{};
    const std::atomic<bool>* cancel = nullptr;
    // Told as each step ends, with what it found.
    std::function<void(CloneStep step, const std::string& result)> told{};
};

struct CloneOutcome {
    cards::CardKind target = cards::CardKind::OneK;
    std::vector<std::uint8_t> uidBefore;
    Magic magic = Magic::Unknown;
    WriteOutcome write;                 // data blocks and trailers
    std::optional<BlockOutcome> block0; // nullopt where it was not written
    bool compared = false;              // the card read again and compared
    // Blocks that differ from the source on the card read again, or that it did not show,
    // and each difference as the dump diff says it.
    std::vector<int> differing;
    std::vector<std::string> differences;
    // Sectors the target holds as the source has them, where the writing stopped.
    std::vector<int> sectorsDone;
    // What refused or stopped the cloning.
    std::optional<ReaderError> error;
};

// Why a source does not fit a target: a code and its parameters (texts/reader_texts.h).
struct CloneUnfit {
    ReaderText reason;
    ReaderTextParams params;
};

// The target as the cloning finds it before anything is written, and why the source does not
// fit it (nullopt when it does): its size, its block 0 and the UID's length.
struct CloneTarget {
    cards::CardKind kind = cards::CardKind::OneK;
    std::vector<std::uint8_t> uid;
    Magic magic = Magic::Unknown;
    std::optional<CloneUnfit> unfit;
};
CloneTarget TellCloneTarget(CardSession& session, const cards::Dump& source);

// Whether the card was compared and holds the source whole, block 0 and keys included.
bool Cloned(const CloneOutcome& outcome);
// Whether a genuine card took everything but block 0, as it does.
bool ClonedButBlockZero(const CloneOutcome& outcome);

// The card in `reader` cloned from the request's source. What the reader cannot do at all
// before anything is written (no card, no service) is thrown as its ReaderError.
CloneOutcome CloneToCard(Service& service, const std::string& reader, const CloneRequest& request);

} // namespace vessaro::reader
