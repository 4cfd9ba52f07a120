// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program writes to a card, for the command line and the windows alike: a plan
// of sectors (data blocks, then the trailer) written so that a fault costs one block at most.
// Nothing is written when a trailer of the plan would block its sector, when the card is not
// the one the person confirmed, or when a trailer would freeze a sector without a yes; every
// sector is checked before anything is written (a key that opens it, access bits that let that
// key write what changes), data blocks go before their trailer, and every block written is read
// back, or its keys tried, before it counts as verified. The front ends only ask and show:
//
//     auto service = reader::OpenReaders();
//     reader::CardSession session(*service, reader::ChooseReader(*service, std::nullopt, {}));
//     cards::Trailer trailer(std::nullopt, {0x7F, 0x07, 0x88, 0x69}, keyB); // key A kept
//     reader::WriteRequest request{reader::PlanOfTrailer(1, trailer)};
//     request.confirmFreeze = [](int sector) { return AskSomeone(sector); };
//     const reader::WriteOutcome outcome = reader::WriteToCard(session, request);
//     if (!reader::AllVerified(outcome))
//         Report(outcome.error ? outcome.error->what() : "a block did not read back");
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/dump.h"
#include "cards/trailer.h"
#include "reader/classic_card.h"
#include "reader/keys.h"
#include "reader/reader_error.h"

namespace vessaro::reader {

// A trailer to write: bytes 6 to 9 always; a key not given stays as the card holds it.
struct TrailerRequest {
    int sector = 0;
    std::array<std::uint8_t, 4> access{};
    std::optional<Key> keyA, keyB;
};

enum class BlockState {
    Verified,  // written, and read back (or its keys opened it) as written
    Written,   // written, but the new access bits let no key read it back
    Unchanged, // a trailer the card already holds; not written
    Mismatch,  // written, but what came back differs
    Skipped,   // the dump does not know every byte of it, or block 0 without its option
    Unknown,   // the card went away or the transfer failed while it was written
    Refused,   // the card, still present, refused it; not written
};
// The number of states, for the tables of their names: one past the last.
inline constexpr std::size_t kBlockStates = static_cast<std::size_t>(BlockState::Refused) + 1;
std::string_view BlockStateName(BlockState state); // "verified", "written", …
std::string_view BlockStateLabel(BlockState state); // "已校验", "已写入（无法读回）", …

struct BlockOutcome {
    int block = 0;
    BlockState state = BlockState::Skipped;
    std::string note; // why skipped or what differed; empty otherwise
};

struct WriteOutcome {
    std::vector<BlockOutcome> blocks;
    // Set when the writing stopped: a key or a right missing before anything was written
    // (NoKey, Forbidden), or the card lost mid-way (CardGone, Transfer), whose message then
    // names the block of unknown state and what was written before.
    std::optional<ReaderError> error;
};

// What to write to one sector.
struct SectorPlan {
    int sector = 0;
    std::vector<std::pair<int, Block>> data; // the card's block numbers, in order
    // The access bytes known; a key the trailer does not know stays as the card holds it.
    std::optional<cards::Trailer> trailer;
    std::vector<BlockOutcome> skipped; // blocks left out, and why; reported as Skipped
};
// Sectors the card does not have are left out.
using WritePlan = std::vector<SectorPlan>;

WritePlan PlanOfTrailer(int sector, const cards::Trailer& trailer);
// The dump's known blocks of the sectors chosen (all when none are), block 0 only when asked.
WritePlan PlanOfDump(const cards::Dump& dump, const std::set<int>& sectors, bool block0);

// Why a dump cannot go on this card as it stands (Declined, nothing written): sectors chosen
// that the card or the dump lacks, a dump larger than the card with no sectors chosen, or a
// block 0 to write that is no Classic's of the card's kind.
std::optional<ReaderError> DumpDoesNotFit(cards::CardKind card, const cards::Dump& dump,
                                          const std::set<int>& sectors, bool block0);

// Why the plan is refused before any card is asked: a trailer whose access bytes would block
// its sector (Declined, with the card-safety check's warning). The writing refuses it itself,
// and a block 0 that is no Classic's of the card's kind (Forbidden); a front end may ask
// first, to refuse before a reader is opened.
std::optional<ReaderError> Refusal(const WritePlan& plan);

// What a writing tells as it goes.
struct WriteObserver {
    // Before each key is tried, with the keys left for that sector and kind.
    std::function<void(const KeyTarget&, int keysLeft)> searching{};
    // As each sector's writing begins, once every sector is checked.
    std::function<void(int sector)> writing{};
};

// The one request every writing makes. The plan may hold block 0: the service tells the card
// first and chooses the route, through a gen1a card's backdoor (after every other block), else
// the ordinary authenticated write a gen2 card takes, which reads block 0 first with the key
// that writes it and never writes it where that read fails (Refused).
struct WriteRequest {
    WritePlan plan;
    // Tried first, in KeyOrder(); then the keys the plan writes (a card half written holds
    // them), then the default keys.
    KeySources keys{};
    // The card the person confirmed; another one in the reader is written nothing (NoCard).
    std::optional<std::vector<std::uint8_t>> confirmedUid{};
    // Asked, before anything is written, for each sector whose trailer would change to bits
    // that can never change again; without it, or when it says no, nothing is written
    // (Declined). A trailer the card already holds is not asked about.
    std::function<bool(int sector)> confirmFreeze{};
    // Every sector opened and checked as for the writing, and nothing written.
    bool checkOnly = false;
    // Each sector's data blocks read first, in order, while they hold what is planned: those
    // are left alone (Unchanged), so that a writing run again after an interruption writes only
    // what is missing. The first block that differs, and those after it, are written as usual.
    bool keepHeld = false;
    // Looked at before each block is written; when set, the writing stops there (Cancelled).
    const std::atomic<bool>* cancel = nullptr;
    WriteObserver observer{};
    // Whether the card is a gen1a, where the caller has told it already (IdentifyMagic); where
    // the plan holds block 0 and this is not given, the service tells it.
    std::optional<bool> gen1a{};
};

class CardSession;
WriteOutcome WriteToCard(CardSession& session, const WriteRequest& request);

// A dump's blocks written with a key finder the caller keeps over several writings (formatting
// sector by sector, issuing with the keys it expects): the same checks and order.
struct DumpWrite {
    std::set<int> sectors; // all the card and the dump share, when empty
    bool block0 = false;
    // As in WriteRequest. checkOnly says whether the writing could go ahead (no error) and
    // what it would change (Unchanged trailers); a cancelled writing's message says which
    // blocks were written.
    std::function<bool(int sector)> confirmFreeze;
    bool checkOnly = false;
    const std::atomic<bool>* cancel = nullptr;
    // Told as each sector's writing begins, once every sector is checked.
    std::function<void(int sector)> writing = {};
    // Each data block read first where the key may read it: one that holds what is planned
    // already is left alone (Unchanged), as a trailer the card holds is.
    bool skipHeld = false;
};

WriteOutcome WriteDumpWithFinder(ClassicCard& card, KeyFinder& keys, const cards::Dump& dump,
                                 const DumpWrite& what);

// Whether every outcome is Verified or Unchanged (skipped blocks aside) and nothing stopped.
bool AllVerified(const WriteOutcome& outcome);

} // namespace vessaro::reader
