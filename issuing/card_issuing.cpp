// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/card_issuing.h"

#include <algorithm>

#include "cards/trailer.h"
#include "issuing/card_plan.h"
#include "reader/keys.h"
#include "reader/read_card.h"

namespace vessaro::issuing {
namespace {

using reader::BlockState;
using reader::Failure;

std::string SectorName(int sector) {
    return "扇区 " + std::to_string(sector);
}

// One word for what became of a sector's blocks: the worst of them.
std::string SectorOutcome(const reader::WriteOutcome& outcome, int sector) {
    constexpr BlockState kWorstFirst[] = {BlockState::Unknown, BlockState::Mismatch,
                                          BlockState::Refused, BlockState::Written,
                                          BlockState::Verified};
    std::set<BlockState> states;
    for (const reader::BlockOutcome& block : outcome.blocks) {
        if (cards::SectorOfBlock(block.block) == sector && block.state != BlockState::Skipped)
            states.insert(block.state);
    }
    for (BlockState state : kWorstFirst) {
        if (states.contains(state))
            return std::string(reader::BlockStateName(state));
    }
    return states.empty() ? "not-written" : "unchanged";
}

bool AnyWritten(const reader::WriteOutcome& outcome) {
    return std::any_of(outcome.blocks.begin(), outcome.blocks.end(), [](const auto& block) {
        return block.state != BlockState::Skipped && block.state != BlockState::Unchanged &&
               block.state != BlockState::Refused;
    });
}

CardResult ResultOf(const reader::WriteOutcome& outcome) {
    if (!outcome.error)
        return reader::AllVerified(outcome) ? CardResult::Issued : CardResult::Failed;
    switch (outcome.error->failure()) {
    case Failure::CardGone:
    case Failure::Transfer:
    case Failure::Cancelled:
        return CardResult::Interrupted;
    case Failure::NoKey:
    case Failure::Forbidden:
    case Failure::Declined:
        return AnyWritten(outcome) ? CardResult::Failed : CardResult::Refused;
    case Failure::NoService:
    case Failure::NoReader:
    case Failure::NoCard:
    case Failure::InUse:
    case Failure::NotClassic:
        break;
    }
    return CardResult::Interrupted;
}

std::string KindsText(const std::set<cards::CardKind>& kinds) {
    std::string text;
    for (cards::CardKind kind : kinds)
        text += (text.empty() ? "" : "、") + std::string(cards::CardName(kind));
    return text;
}

std::string BlockList(const std::map<int, reader::Block>& blocks) {
    std::string text;
    for (const auto& [index, data] : blocks)
        text += (text.empty() ? "" : "、") + std::to_string(index);
    return text;
}

// What a card in hand holds against the plan: each data block, and each trailer's access bits
// and keys as the keys that opened it show them.
std::vector<std::string> Audit(reader::ClassicCard& card, const CardPlan& plan,
                               std::span<const reader::Key> keys) {
    reader::ReadOptions options;
    options.keys.assign(keys.begin(), keys.end());
    const reader::CardReading reading = reader::ReadCard(card, options);
    std::vector<std::string> notes;
    for (int sector : plan.sectors) {
        const int trailer = cards::TrailerBlock(sector);
        std::vector<std::string> differ;
        for (int block = cards::FirstBlock(sector); block < trailer; ++block) {
            if (!plan.dump.Known(block))
                continue;
            if (!reading.dump.Known(block))
                differ.push_back("块 " + std::to_string(block) + " 读不出");
            else if (!std::ranges::equal(reading.dump.Block(block), plan.dump.Block(block)))
                differ.push_back("块 " + std::to_string(block) + " 不同");
        }
        const cards::Trailer want = cards::Trailer::InDump(plan.dump, sector);
        const cards::Trailer have = cards::Trailer::InDump(reading.dump, sector);
        if (!have.Access() || have.Access() != want.Access())
            differ.push_back("控制字不同");
        const reader::SectorKeys& opened = reading.keys[static_cast<std::size_t>(sector)];
        if (!opened.a || opened.a != want.KeyA())
            differ.push_back("A密码不同");
        if (!opened.b || opened.b != want.KeyB())
            differ.push_back("B密码不同");
        std::string note;
        for (const std::string& part : differ)
            note += (note.empty() ? "" : "，") + part;
        if (!note.empty())
            notes.push_back(SectorName(sector) + "：" + note);
    }
    return notes;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : std::string(separator)) + part;
    return text;
}

} // namespace

void AddProfileKeys(reader::KeySources& sources, const Profile& profile,
                    std::span<const std::uint8_t> uid) {
    sources.profileCard = CardKeys(profile, uid);
    sources.profileFile = profile.keys;
}

std::vector<std::string> DescribePlan(const Profile& profile, std::optional<std::uint64_t> serial) {
    std::vector<std::string> lines;
    const auto keyWord = [](const ProfileKey& key) { return key.Derived() ? "派生" : "固定"; };
    for (const ProfileSector& sector : profile.sectors) {
        std::string line = SectorName(sector.number) + "：控制字 " + cards::HexText(sector.access) +
                           "，A密码" + keyWord(sector.keyA) + "，B密码" + keyWord(sector.keyB);
        if (!sector.blocks.empty())
            line += "，数据块 " + BlockList(sector.blocks);
        lines.push_back(line);
    }
    if (profile.serial && serial)
        lines.push_back(SectorName(profile.serial->sector) + " 块 " +
                        std::to_string(profile.serial->block) + "：卡号 " +
                        std::to_string(*serial));
    return lines;
}

CardIssue IssueCard(reader::ClassicCard& card, const Profile& profile, IssueLog& log,
                    const IssueRequest& request) {
    CardIssue issue;
    const std::vector<std::uint8_t> uid = card.Uid();
    LogEntry& entry = issue.entry;
    entry.time = LocalTimeText();
    entry.uid = cards::HexText(uid);
    entry.card = std::string(cards::CardName(card.Kind()));
    entry.reader = card.ReaderName();
    entry.profile = profile.name;
    entry.profileSha256 = profile.sha256;
    const auto finish = [&](CardResult result, std::string reason) -> CardIssue& {
        entry.result = result;
        entry.reason = std::move(reason);
        issue.message = entry.reason;
        if (request.dryRun)
            return issue;
        if (const auto failed = log.Append(entry)) {
            issue.message += (issue.message.empty() ? "" : "；") + failed->message;
            issue.failure = Failure::Transfer;
        }
        return issue;
    };
    if (!profile.kinds.contains(card.Kind()))
        return finish(CardResult::Skipped,
                      "卡片为 " + entry.card + "，配置只接受 " + KindsText(profile.kinds));
    const bool issuedBefore = log.Issued(entry.uid);
    if (issuedBefore && !request.again && !request.dryRun)
        return finish(CardResult::Skipped, "已发过（加 --again 重发）");
    if (profile.serial) {
        const auto unfinished = log.UnfinishedSerial(entry.uid);
        if (request.dryRun && issuedBefore)
            entry.serial = log.SerialOf(entry.uid);
        else if (unfinished && !request.again)
            entry.serial = unfinished;
        else
            entry.serial = log.NextSerial(profile.serial->start);
        const int bytes = profile.serial->bytes;
        if (bytes < 8 && *entry.serial >> (8 * bytes) != 0) {
            entry.serial.reset();
            return finish(CardResult::Refused,
                          "卡号已超出 " + std::to_string(bytes) + " 个字节能存的范围");
        }
    }
    const CardPlan plan = PlanCard(profile, card.Kind(), uid, entry.serial);
    // The profile's own keys go first sector by sector, not all of them first everywhere: a
    // fresh card would try every sector's keys on its first sector.
    reader::KeySources sources = request.keys;
    sources.profileFile = profile.keys;
    reader::KeyFinder finder(card, reader::KeyOrder(sources));
    finder.expected = [&plan](const reader::KeyTarget& target) {
        const cards::Trailer trailer = cards::Trailer::InDump(plan.dump, target.sector);
        std::vector<reader::Key> own;
        for (const auto& key : {trailer.KeyA(), trailer.KeyB()}) {
            if (key)
                own.push_back(*key);
        }
        return own;
    };
    reader::DumpWrite what;
    what.sectors = plan.sectors;
    what.confirmFreeze = [&](int) { return request.freezeConfirmed; };
    what.checkOnly = request.dryRun;
    what.cancel = request.cancel;
    what.writing = request.writing;
    issue.outcome = reader::WriteDump(card, finder, plan.dump, what);
    for (int sector : plan.sectors)
        entry.sectors.push_back(
            {sector, request.dryRun ? "checked" : SectorOutcome(issue.outcome, sector)});
    if (issue.outcome.error)
        issue.failure = issue.outcome.error->failure();
    if (request.dryRun) {
        if (!issue.outcome.error) {
            AddProfileKeys(sources, profile, uid);
            issue.auditNotes = Audit(card, plan, reader::KeyOrder(sources));
            issue.asProfile = issue.auditNotes.empty();
        }
        entry.result = issue.outcome.error ? CardResult::Refused : CardResult::Issued;
        issue.message = issue.outcome.error ? issue.outcome.error->what()
                        : *issue.asProfile  ? "每个扇区都与配置相符"
                                            : "可以发卡；" + Joined(issue.auditNotes, "；");
        return issue;
    }
    const CardResult result = ResultOf(issue.outcome);
    std::string reason;
    if (issue.outcome.error)
        reason = issue.outcome.error->what();
    else if (result == CardResult::Failed)
        reason = "有块写入后校验不符";
    if (result == CardResult::Refused)
        entry.serial.reset(); // nothing was written, so the number stays free
    return finish(result, reason);
}

FormatOutcome FormatCard(reader::ClassicCard& card, std::span<const reader::Key> keys,
                         const std::set<int>& sectors, const std::atomic<bool>* cancel) {
    FormatOutcome format;
    const CardPlan plan = PlanTransport(card.Kind(), sectors);
    reader::KeyFinder finder(card, {keys.begin(), keys.end()});
    for (int sector : plan.sectors) {
        reader::DumpWrite what;
        what.sectors = {sector};
        what.cancel = cancel;
        reader::WriteOutcome outcome = reader::WriteDump(card, finder, plan.dump, what);
        format.outcome.blocks.insert(format.outcome.blocks.end(), outcome.blocks.begin(),
                                     outcome.blocks.end());
        if (!outcome.error)
            continue;
        const Failure failure = outcome.error->failure();
        if ((failure == Failure::NoKey || failure == Failure::Forbidden) && !AnyWritten(outcome)) {
            format.refused.push_back(outcome.error->what());
            continue;
        }
        format.outcome.error = outcome.error;
        break;
    }
    return format;
}

} // namespace vessaro::issuing
