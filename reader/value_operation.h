// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on a value block of a card (a balance, a count), for the command line and the
// windows alike: read it, set it, increment or decrement it, or copy it to another block of
// its sector (restore and transfer). Each opens the block's sector, reads its access bits and
// asks the rights query whether the key may do the operation, and checks that the block is a
// well-formed value block, before the one command that changes anything; then it reads the
// block back in the same authentication. A value operation is not repeatable: one whose read
// back is lost is said as unknown, never tried again.
//
//     reader::ValueRequest request{reader::ValueAction::Increment, 5};
//     request.amount = 100;
//     request.keys = keys;
//     const reader::ValueOutcome outcome = reader::RunValueOperation(session.Card(), request);
//     if (outcome.result == reader::ValueResult::Verified) …
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/value_block.h"
#include "reader/classic_card.h"
#include "reader/reader_error.h"

namespace vessaro::reader {

enum class ValueAction { Get, Set, Increment, Decrement, Copy };
std::string_view ValueActionName(ValueAction action); // "get", "set", "inc", "dec", "copy"

// The largest amount an increment or decrement takes: the card's values are signed 32-bit.
inline constexpr std::uint32_t kMaxValueAmount = 0x7FFFFFFF;

// A block as the card showed it, and what it holds as a value block.
struct ValueBlockRead {
    int block = 0;
    Block bytes{};
    std::optional<std::int32_t> value; // nullopt: not a well-formed value block
    std::uint8_t address = 0;          // the address byte, where it is one
    std::string disagreements;         // what does not agree, for one that is not
};

ValueBlockRead ValueBlockOf(int block, const Block& bytes);

struct ValueRequest {
    ValueAction action = ValueAction::Get;
    int block = 0; // the card's block number: a data block, not block 0
    // Where the result goes (increment, decrement, copy): a data block of the same sector;
    // the block itself when not given. Copy needs it.
    std::optional<int> to{};
    std::uint32_t amount = 0;              // increment, decrement: 1 to kMaxValueAmount
    std::int32_t value = 0;                // set
    std::optional<std::uint8_t> address{}; // set; the block's number when not given
    std::vector<Key> keys{};               // in order of trial
    // Every check made (keys, rights, the block's format, the range) and nothing changed:
    // Read with the blocks as they are, or Refused with the reason.
    bool checkOnly = false;
    // The card's UID, where the caller has just asked this session for it (to derive its keys);
    // else it is asked for here.
    std::optional<std::vector<std::uint8_t>> uid{};
    // The card the person confirmed; another one in the reader gets nothing (NoCard).
    std::optional<std::vector<std::uint8_t>> confirmedUid{};
    // Asked for set and copy once the blocks are read and every check passed, before the
    // block is written: the block's value before, the target's (copy). Without it, or when it
    // says no, nothing is written (Declined).
    std::function<bool(const ValueBlockRead& from, const std::optional<ValueBlockRead>& to)>
        confirm{};
};

enum class ValueResult {
    Read,     // get: read and decoded
    Verified, // read back as the operation leaves it: the old value ± the amount, or the copy
    Mismatch, // read back, and not so
    Unknown,  // the change was sent, and what the card holds now is not known
    Refused,  // nothing changed: a check, the card or the person said no (see `error`)
};
std::string_view ValueResultName(ValueResult result); // "read", "verified", …

struct ValueOutcome {
    std::vector<std::uint8_t> uid;
    int sector = 0;
    ValueResult result = ValueResult::Refused;
    std::optional<KeyKind> key;           // the key kind the operation ran with
    std::optional<ValueBlockRead> before; // the block before
    std::optional<ValueBlockRead> target; // the target before (copy, or --to), where read
    std::optional<ValueBlockRead> after;  // the target as read back
    // Why it was refused, or why the result is unknown (the card lost: CardGone, Transfer).
    std::optional<ReaderError> error;
    int commands = 0; // sent to the card, the UID's included
};

// The message of an unknown result: the program never repeats a value operation.
inline constexpr const char* kValueUnknown = "余额状态未知：请先读卡再操作";

// Never throws for what the card or the checks do; what the reader cannot do at all (no
// card, no service) before anything is sent is thrown as its ReaderError.
ValueOutcome RunValueOperation(ClassicCard& card, const ValueRequest& request);

} // namespace vessaro::reader
