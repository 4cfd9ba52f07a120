// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/value_operation.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "cards/card_kind.h"
#include "reader/keys.h"
#include "reader/sector_access.h"

namespace vessaro::reader {
namespace {

// What the operation needs of the key, right by right.
struct Needs {
    bool write = false, increment = false, decrement = false;
};

Needs NeedsOf(ValueAction action) {
    switch (action) {
    case ValueAction::Get:
        return {};
    case ValueAction::Set:
        return {.write = true};
    case ValueAction::Increment:
        return {.increment = true};
    case ValueAction::Decrement:
    case ValueAction::Copy:
        break;
    }
    return {.decrement = true};
}

// The action, as the messages say what was refused.
texts::ValueActionText ActionText(ValueAction action) {
    switch (action) {
    case ValueAction::Get:
        return texts::ValueActionText::Get;
    case ValueAction::Set:
        return texts::ValueActionText::Set;
    case ValueAction::Increment:
        return texts::ValueActionText::Increment;
    case ValueAction::Decrement:
        return texts::ValueActionText::Decrement;
    case ValueAction::Copy:
        break;
    }
    return texts::ValueActionText::Copy;
}

// Whether `kind` may read both blocks, do the operation on the source and (for the value
// commands) transfer the result to the target: the transfer is a decrement's right.
bool Allowed(const SectorAccess& access, ValueAction action, int block, int to, KeyKind kind) {
    const Needs needs = NeedsOf(action);
    const bool transfers = needs.increment || needs.decrement;
    return access.MayRead(block, kind) && access.MayRead(to, kind) &&
           (!needs.write || access.MayWrite(block, kind)) &&
           (!needs.increment || access.MayIncrement(block, kind)) &&
           (!needs.decrement || access.MayDecrement(block, kind)) &&
           (!transfers || access.MayDecrement(to, kind));
}

ValueOutcome Refuse(ValueOutcome& outcome, ReaderError error) {
    outcome.result = ValueResult::Refused;
    outcome.error = std::move(error);
    return std::move(outcome);
}

ValueOutcome Refuse(ValueOutcome& outcome, Failure failure, ReaderText text,
                    ReaderTextParams params = {}) {
    return Refuse(outcome, ReaderError(failure, text, std::move(params)));
}

std::optional<std::int64_t> Expected(const ValueRequest& request, const ValueBlockRead& before) {
    const std::int64_t old = before.value.value_or(0);
    switch (request.action) {
    case ValueAction::Set:
        return request.value;
    case ValueAction::Increment:
        return old + request.amount;
    case ValueAction::Decrement:
        return old - request.amount;
    case ValueAction::Copy:
        return old;
    case ValueAction::Get:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string_view ValueActionName(ValueAction action) {
    switch (action) {
    case ValueAction::Get:
        return "get";
    case ValueAction::Set:
        return "set";
    case ValueAction::Increment:
        return "inc";
    case ValueAction::Decrement:
        return "dec";
    case ValueAction::Copy:
        break;
    }
    return "copy";
}

std::string_view ValueResultName(ValueResult result) {
    switch (result) {
    case ValueResult::Read:
        return "read";
    case ValueResult::Verified:
        return "verified";
    case ValueResult::Mismatch:
        return "mismatch";
    case ValueResult::Unknown:
        return "unknown";
    case ValueResult::Refused:
        break;
    }
    return "refused";
}

ValueBlockRead ValueBlockOf(int block, const Block& bytes) {
    ValueBlockRead read{block, bytes, std::nullopt, 0, {}};
    if (const auto decoded = cards::DecodeValueBlock(bytes)) {
        read.value = decoded->value;
        read.address = decoded->address;
    } else {
        read.disagreements = cards::CheckValueBlock(bytes).Disagreements();
    }
    return read;
}

namespace {

// The block `set` writes.
Block SetValueBlock(const ValueRequest& request) {
    return cards::EncodeValueBlock(
        {request.value, request.address.value_or(static_cast<std::uint8_t>(request.block))});
}

// The sector opened with a key of either kind, its trailer read: the access it grants.
struct OpenedSector {
    KeyKind kind;
    SectorAccess access;
};

class ValueRun {
public:
    ValueRun(ClassicCard& card, const ValueRequest& request)
        : card_(card), request_(request), keys_(card, request.keys) {}

    ValueOutcome Run();

private:
    std::optional<ReaderError> BlockProblem(int block) const;
    std::optional<KeyKind> OpenAny();
    std::optional<ValueBlockRead> ReadValue(int block);
    ValueOutcome Change(ValueOutcome outcome, int to);
    ValueOutcome Denied(ValueOutcome& outcome, const SectorAccess& access, int to) const;

    ClassicCard& card_;
    const ValueRequest& request_;
    KeyFinder keys_;
};

std::optional<ReaderError> ValueRun::BlockProblem(int block) const {
    if (block < 0 || block >= cards::BlockCount(card_.Kind()))
        return ReaderError(Failure::Forbidden, ReaderText::NoSuchBlock,
                           {.block = block, .card = std::string(cards::CardName(card_.Kind()))});
    const int sector = cards::SectorOfBlock(block);
    if (block == cards::TrailerBlock(sector))
        return ReaderError(Failure::Forbidden, ReaderText::TrailerNotValue,
                           {.block = block, .sector = sector});
    if (block == 0)
        return ReaderError(Failure::Forbidden, ReaderText::BlockZeroNotValue);
    return std::nullopt;
}

std::optional<KeyKind> ValueRun::OpenAny() {
    const int sector = cards::SectorOfBlock(request_.block);
    if (keys_.Find(sector, KeyKind::A))
        return KeyKind::A;
    if (keys_.Find(sector, KeyKind::B))
        return KeyKind::B;
    return std::nullopt;
}

std::optional<ValueBlockRead> ValueRun::ReadValue(int block) {
    const auto bytes = card_.ReadBlock(block);
    if (!bytes)
        return std::nullopt;
    return ValueBlockOf(block, *bytes);
}

ValueOutcome ValueRun::Denied(ValueOutcome& outcome, const SectorAccess& access, int to) const {
    return Refuse(outcome, Failure::Forbidden, ReaderText::ValueForbidden,
                  {.block = request_.block,
                   .sector = outcome.sector,
                   .action = ActionText(request_.action),
                   .to = to,
                   .keyBReadable = access.KeyBReadable()});
}

ValueOutcome ValueRun::Run() {
    const int start = card_.Apdus();
    ValueOutcome outcome;
    const auto finish = [&](ValueOutcome done) {
        done.commands = card_.Apdus() - start;
        return done;
    };
    outcome.sector = cards::SectorOfBlock(std::max(0, request_.block));
    const int to = request_.to.value_or(request_.block);
    for (const int block : {request_.block, to}) {
        if (auto problem = BlockProblem(block))
            return Refuse(outcome, std::move(*problem));
    }
    if (cards::SectorOfBlock(to) != outcome.sector)
        return Refuse(outcome, Failure::Forbidden, ReaderText::ValueOtherSector,
                      {.block = request_.block, .sector = outcome.sector, .to = to});
    if (request_.action == ValueAction::Increment || request_.action == ValueAction::Decrement) {
        if (request_.amount == 0 || request_.amount > kMaxValueAmount)
            return Refuse(outcome, Failure::Declined, ReaderText::AmountOutOfRange,
                          {.number = request_.amount});
    }

    outcome.uid = request_.uid ? *request_.uid : card_.Uid();
    if (request_.confirmedUid && *request_.confirmedUid != outcome.uid)
        return finish(Refuse(outcome, Failure::NoCard, ReaderText::CardNotConfirmed,
                             {.expected = cards::HexText(*request_.confirmedUid)}));

    const auto opened = OpenAny();
    if (!opened)
        return finish(Refuse(outcome, Failure::NoKey, ReaderText::NoKeyOpensValueSector,
                             {.sector = outcome.sector}));
    const int trailerBlock = cards::TrailerBlock(outcome.sector);
    const auto trailer = card_.ReadBlock(trailerBlock);
    const auto access = trailer ? SectorAccess::Of(outcome.sector, *trailer) : std::nullopt;
    if (!access)
        return finish(Refuse(outcome, Failure::Forbidden, ReaderText::AccessUnreadable,
                             {.sector = outcome.sector}));

    KeyKind kind = *opened;
    if (!Allowed(*access, request_.action, request_.block, to, kind)) {
        const KeyKind other = kind == KeyKind::A ? KeyKind::B : KeyKind::A;
        if (!Allowed(*access, request_.action, request_.block, to, other))
            return finish(Denied(outcome, *access, to));
        if (!keys_.Find(outcome.sector, other))
            return finish(Refuse(outcome, Failure::NoKey, ReaderText::ValueOnlyOtherKey,
                                 {.sector = outcome.sector,
                                  .key = KeyTextOf(other),
                                  .action = ActionText(request_.action)}));
        kind = other;
    }
    outcome.key = kind;

    outcome.before = ReadValue(request_.block);
    if (!outcome.before)
        return finish(Refuse(outcome, Failure::Forbidden, ReaderText::CardRefusedRead,
                             {.block = request_.block}));
    if (to != request_.block) {
        outcome.target = ReadValue(to);
        if (!outcome.target)
            return finish(
                Refuse(outcome, Failure::Forbidden, ReaderText::CardRefusedRead, {.block = to}));
    }
    if (request_.action == ValueAction::Get) {
        outcome.result = ValueResult::Read;
        return finish(std::move(outcome));
    }
    if (request_.action != ValueAction::Set && !outcome.before->value)
        return finish(Refuse(outcome, Failure::Forbidden, ReaderText::NotValueBlock,
                             {.block = request_.block}));
    const std::int64_t expected = *Expected(request_, *outcome.before);
    if (expected > std::numeric_limits<std::int32_t>::max() ||
        expected < std::numeric_limits<std::int32_t>::min())
        return finish(Refuse(outcome, Failure::Declined, ReaderText::ValueResultOutOfRange,
                             {.action = ActionText(request_.action), .number = expected}));
    if (request_.checkOnly) {
        outcome.result = ValueResult::Read;
        return finish(std::move(outcome));
    }
    if (request_.action == ValueAction::Set || request_.action == ValueAction::Copy) {
        if (!request_.confirm || !request_.confirm(*outcome.before, outcome.target))
            return finish(Refuse(outcome, Failure::Declined, ReaderText::ChangeNotConfirmed));
    }
    return finish(Change(std::move(outcome), to));
}

// The one command that changes the card, then the read back in the same authentication.
ValueOutcome ValueRun::Change(ValueOutcome outcome, int to) {
    bool accepted = false;
    try {
        switch (request_.action) {
        case ValueAction::Set:
            accepted = card_.WriteBlock(request_.block, SetValueBlock(request_));
            break;
        case ValueAction::Increment:
            accepted = card_.Increment(request_.block, request_.amount, to);
            break;
        case ValueAction::Decrement:
            accepted = card_.Decrement(request_.block, request_.amount, to);
            break;
        case ValueAction::Copy:
            accepted = card_.Restore(request_.block, to);
            break;
        case ValueAction::Get:
            break;
        }
    } catch (const ReaderError& error) {
        // A reader without value commands says so before it sends one: nothing changed.
        if (error.failure() == Failure::Forbidden)
            return Refuse(outcome, error);
        outcome.result = ValueResult::Unknown;
        outcome.error = error;
        return outcome;
    }
    if (!accepted)
        return Refuse(outcome, Failure::Forbidden, ReaderText::CardRefusedValue,
                      {.block = to, .action = ActionText(request_.action)});
    try {
        outcome.after = ReadValue(to);
    } catch (const ReaderError& error) {
        outcome.result = ValueResult::Unknown;
        outcome.error = error;
        return outcome;
    }
    if (!outcome.after) {
        outcome.result = ValueResult::Unknown;
        outcome.error =
            ReaderError(Failure::Transfer, ReaderText::CardRefusedReadBack, {.block = to});
        return outcome;
    }
    const bool asExpected =
        request_.action == ValueAction::Set
            ? outcome.after->bytes == SetValueBlock(request_)
            : outcome.after->value && *outcome.after->value == *Expected(request_, *outcome.before);
    outcome.result = asExpected ? ValueResult::Verified : ValueResult::Mismatch;
    return outcome;
}

} // namespace

ValueOutcome RunValueOperation(ClassicCard& card, const ValueRequest& request) {
    return ValueRun(card, request).Run();
}

} // namespace vessaro::reader
