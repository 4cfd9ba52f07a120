// SPDX-License-Identifier: GPL-3.0-or-later
// Writing trailers and dumps to a card so that a fault costs one block at most: every sector
// is checked before anything is written (a key that opens it, access bits that let that key
// write what changes), data blocks go before their trailer, and every block written is read
// back, or its keys tried, before it counts as verified. The callers refuse blocking texts and
// ask about freezing ones before they get here.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/dump.h"
#include "reader/classic_card.h"
#include "reader/keys.h"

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

WriteOutcome WriteTrailer(ClassicCard& card, KeyFinder& keys, const TrailerRequest& request);

struct DumpWrite {
    std::set<int> sectors; // all the card and the dump share, when empty
    bool block0 = false;
    // Asked, before anything is written, for each sector whose trailer would change to bits
    // that can never change again; without it, or when it says no, nothing is written
    // (Declined). A trailer the card already holds is not asked about.
    std::function<bool(int sector)> confirmFreeze;
    // Every sector opened and checked as for the writing, and nothing written: whether the
    // writing could go ahead (no error) and what it would change (Unchanged trailers).
    bool checkOnly = false;
    // Each sector's keys as the dump gives them tried first there: a card written before, or
    // half-way, holds them already, and a fresh card costs a failed try or two only where no
    // key opened the sector before.
    bool dumpKeysFirst = false;
    // Looked at before each block is written; when set, the writing stops there (Cancelled),
    // its message saying which blocks were written.
    const std::atomic<bool>* cancel = nullptr;
};

WriteOutcome WriteDump(ClassicCard& card, KeyFinder& keys, const cards::Dump& dump,
                       const DumpWrite& what);

// Whether every outcome is Verified or Unchanged (skipped blocks aside) and nothing stopped.
bool AllVerified(const WriteOutcome& outcome);

} // namespace vessaro::reader
