// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/clone_card.h"

#include <algorithm>
#include <memory>
#include <set>

#include "cards/block_zero.h"
#include "cards/card_identity.h"
#include "cards/display_text.h"
#include "cards/dump_diff.h"
#include "reader/card_session.h"
#include "reader/keys.h"
#include "reader/ndef_card.h"
#include "reader/read_card.h"

namespace vessaro::reader {
namespace {

Block BlockOf(const cards::Dump& dump, int block) {
    Block bytes{};
    const auto held = dump.Block(block);
    std::copy(held.begin(), held.end(), bytes.begin());
    return bytes;
}

// The length of the UID the dump's block 0 gives a card: 7 where the file says so or its
// ATQA announces a double-size UID and the 4-byte check does not hold.
std::size_t UidLengthOf(const cards::Dump& dump) {
    if (dump.StatedUid())
        return dump.StatedUid()->size();
    const Block block0 = BlockOf(dump, 0);
    const bool bccHolds = (block0[0] ^ block0[1] ^ block0[2] ^ block0[3]) == block0[4];
    return !bccHolds && cards::IsDoubleSizeAtqa(block0[8], block0[9]) ? 7 : 4;
}

std::vector<int> SectorsVerified(const WriteOutcome& write, int sectors) {
    std::vector<int> done;
    for (int sector = 0; sector < sectors; ++sector) {
        bool any = false, all = true;
        for (const BlockOutcome& block : write.blocks) {
            if (cards::SectorOfBlock(block.block) != sector || block.block == 0)
                continue;
            any = true;
            all &= block.state == BlockState::Verified || block.state == BlockState::Unchanged;
        }
        if (any && all)
            done.push_back(sector);
    }
    return done;
}

// The sectors every block of which the card held already, so none was written.
std::vector<int> SectorsHeld(const WriteOutcome& write, int sectors) {
    std::vector<int> held;
    for (int sector = 0; sector < sectors; ++sector) {
        bool any = false, all = true;
        for (const BlockOutcome& block : write.blocks) {
            if (cards::SectorOfBlock(block.block) != sector || block.state == BlockState::Skipped)
                continue;
            any = true;
            all &= block.state == BlockState::Unchanged;
        }
        if (any && all)
            held.push_back(sector);
    }
    return held;
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string list;
    for (int number : numbers)
        list += (list.empty() ? "" : "、") + std::to_string(number);
    return list;
}

std::string WritingResult(const WriteOutcome& write, int sectors) {
    const std::vector<int> held = SectorsHeld(write, sectors);
    if (static_cast<int>(held.size()) == sectors)
        return "各扇区" + std::string(BlockStateLabel(BlockState::Unchanged));
    const std::string done = "数据块和密码块已写入并校验";
    if (held.empty())
        return done;
    return done + "；扇区 " + NumberList(held) + " " +
           std::string(BlockStateLabel(BlockState::Unchanged));
}

// Why the source does not fit the target, nullopt when it does.
std::optional<CloneUnfit> Unfit(const cards::Dump& source, cards::CardKind target,
                                std::size_t uidLength) {
    const int sectors = cards::SectorCount(target);
    if (!source.Known(0))
        return CloneUnfit{ReaderText::CloneNoBlockZero, {}};
    const std::string card(cards::CardName(target));
    for (int sector = sectors; sector < cards::SectorCount(source.Card()); ++sector) {
        if (!FreeSector(source, sector))
            return CloneUnfit{ReaderText::CloneSectorNotFree,
                              {.sector = sector,
                               .card = card,
                               .source = std::string(cards::CardName(source.Card()))}};
    }
    if (UidLengthOf(source) != uidLength)
        return CloneUnfit{ReaderText::CloneUidLength,
                          {.uidLength = static_cast<int>(UidLengthOf(source)),
                           .targetUidLength = static_cast<int>(uidLength)}};
    if (const auto fault = cards::CheckBlockZero(BlockOf(source, 0), target))
        return CloneUnfit{ReaderText::CloneBlockZeroUnfit, {.card = card, .blockZero = *fault}};
    return std::nullopt;
}

class CloneRun {
public:
    CloneRun(Service& service, const std::string& reader, const CloneRequest& request)
        : service_(service), reader_(reader), request_(request) {}

    CloneOutcome Run();

private:
    void Tell(CloneStep step, const std::string& result) const {
        if (request_.told)
            request_.told(step, result);
    }
    CloneOutcome Refuse(Failure failure, ReaderText text, ReaderTextParams params = {}) {
        outcome_.error = ReaderError(failure, text, std::move(params));
        return std::move(outcome_);
    }
    void WriteBlockZero(CardSession& session, const Block& block0);
    void Compare(int sectors);

    Service& service_;
    std::string reader_;
    const CloneRequest& request_;
    CloneOutcome outcome_;
};

void CloneRun::WriteBlockZero(CardSession& session, const Block& block0) {
    // The write opens sector 0 again and reads block 0 first: one the card holds already (a
    // run again, an ordinary card of the same UID) is left as it is.
    std::vector<Key> keys = KeysOfDump(request_.source);
    keys.insert(keys.end(), request_.keys.begin(), request_.keys.end());
    try {
        outcome_.block0 = reader::WriteBlockZero(session, outcome_.magic, block0, keys);
    } catch (const ReaderError& error) {
        outcome_.block0 = BlockOutcome{0, BlockState::Unknown, error.what()};
        if (error.failure() != Failure::Forbidden && error.failure() != Failure::NoKey)
            outcome_.error = error;
    }
}

// The card selected again and read whole with the source's keys, and compared with the source
// by the dump diff, block 0 and keys included. Where the source is larger than the card, the
// sectors the card lacks (as a transport card has them, or the clone was refused) are not
// compared.
void CloneRun::Compare(int sectors) {
    CardSession session(service_, reader_);
    ReadOptions options;
    options.keys = KeysOfDump(request_.source);
    options.keys.insert(options.keys.end(), request_.keys.begin(), request_.keys.end());
    options.cancel = request_.cancel;
    const CardReading reading = ReadCard(session.Card(), options);
    outcome_.compared = true;
    const bool smaller =
        cards::SectorCount(reading.kind) < cards::SectorCount(request_.source.Card());
    std::set<int> blocks;
    for (const cards::Difference& difference :
         cards::DiffDumps(request_.source, reading.dump).differences) {
        if (difference.sector && *difference.sector >= sectors)
            continue;
        if (difference.kind == cards::DiffKind::Card && smaller && !difference.block)
            continue;
        if (request_.uidOnly && difference.kind != cards::DiffKind::Card &&
            difference.block.value_or(-1) != 0)
            continue;
        const int block = difference.block ? *difference.block
                          : difference.sector && difference.kind != cards::DiffKind::Card
                              ? cards::TrailerBlock(*difference.sector)
                              : 0;
        blocks.insert(block);
        outcome_.differences.push_back(difference.message);
    }
    outcome_.differing.assign(blocks.begin(), blocks.end());
}

CloneOutcome CloneRun::Run() {
    Block block0{};
    int sectors = 0;
    {
        CardSession session(service_, reader_);
        const CloneTarget target = TellCloneTarget(session, request_.source);
        outcome_.target = target.kind;
        outcome_.uidBefore = target.uid;
        outcome_.magic = target.magic;
        Tell(CloneStep::Target, std::string(cards::CardName(outcome_.target)) + " 卡，UID " +
                                    cards::HexText(outcome_.uidBefore) + "，" +
                                    MagicLabel(outcome_.magic));
        sectors = std::min(cards::SectorCount(outcome_.target),
                           cards::SectorCount(request_.source.Card()));
        if (const auto& unfit = target.unfit) {
            Tell(CloneStep::Checks, texts::Sentence(unfit->reason, unfit->params));
            ReaderTextParams refused = unfit->params;
            refused.reason = unfit->reason;
            return Refuse(Failure::Declined, ReaderText::CloneRefused, std::move(refused));
        }
        block0 = BlockOf(request_.source, 0);
        WriteRequest write;
        if (!request_.uidOnly) {
            std::set<int> chosen;
            for (int sector = 0; sector < sectors; ++sector)
                chosen.insert(sector);
            write.plan = PlanOfDump(request_.source, chosen, false);
            if (const auto refused = Refusal(write.plan)) {
                Tell(CloneStep::Checks, refused->what());
                outcome_.error = *refused;
                return std::move(outcome_);
            }
            write.keys.given = request_.keys;
            write.keys.dump = KeysOfDump(request_.source);
            write.confirmedUid = outcome_.uidBefore;
            write.confirmFreeze = request_.confirmFreeze;
            // Run again after an interruption, what the card holds already is not written again.
            write.keepHeld = true;
        }
        Tell(CloneStep::Checks, "尺寸与块 0 合适");
        if (!request_.confirm || !request_.confirm(outcome_.uidBefore, outcome_.magic))
            return Refuse(Failure::Declined, ReaderText::ChangeNotConfirmed);
        // The writing opens every sector and checks its rights before the first block.
        if (!request_.uidOnly) {
            write.cancel = request_.cancel;
            outcome_.write = WriteToCard(session, write);
            outcome_.sectorsDone = SectorsVerified(outcome_.write, sectors);
            if (outcome_.write.error) {
                Tell(CloneStep::Writing, outcome_.write.error->what());
                outcome_.error = outcome_.write.error;
                return std::move(outcome_);
            }
            Tell(CloneStep::Writing, WritingResult(outcome_.write, sectors));
        }
        if (request_.cancel && request_.cancel->load())
            return Refuse(Failure::Cancelled, ReaderText::CloneStoppedBeforeBlock0);
        WriteBlockZero(session, block0);
        Tell(CloneStep::BlockZero,
             std::string(BlockStateLabel(outcome_.block0->state)) +
                 (outcome_.block0->note.empty() ? "" : "（" + outcome_.block0->note + "）"));
        if (outcome_.error)
            return std::move(outcome_);
    }
    try {
        Compare(sectors);
    } catch (const ReaderError& error) {
        Tell(CloneStep::Comparing, error.what());
        outcome_.error = error;
        return std::move(outcome_);
    }
    Tell(CloneStep::Comparing, outcome_.differing.empty()
                                   ? std::string("与源完全相同")
                                   : std::to_string(outcome_.differing.size()) + " 个块与源不同");
    return std::move(outcome_);
}

} // namespace

std::string_view CloneStepLabel(CloneStep step) {
    switch (step) {
    case CloneStep::Target:
        return "目标";
    case CloneStep::Checks:
        return "检查";
    case CloneStep::Writing:
        return "写入";
    case CloneStep::BlockZero:
        return "块 0";
    case CloneStep::Comparing:
        break;
    }
    return "比较";
}

CloneTarget TellCloneTarget(CardSession& session, const cards::Dump& source) {
    CloneTarget target;
    target.kind = session.Card().Kind();
    target.uid = session.Card().Uid();
    target.magic = IdentifyMagic(session).magic;
    target.unfit = Unfit(source, target.kind, target.uid.size());
    return target;
}

bool Cloned(const CloneOutcome& outcome) {
    return outcome.compared && outcome.differing.empty() && !outcome.error;
}

bool ClonedButBlockZero(const CloneOutcome& outcome) {
    return outcome.compared && !outcome.error && outcome.block0 &&
           outcome.block0->state == BlockState::Refused && outcome.differing == std::vector<int>{0};
}

CloneOutcome CloneToCard(Service& service, const std::string& reader, const CloneRequest& request) {
    return CloneRun(service, reader, request).Run();
}

} // namespace vessaro::reader
