// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/card_issuing.h"

#include <algorithm>
#include <map>

#include "cards/display_text.h"
#include "cards/mad.h"
#include "cards/trailer.h"
#include "issuing/card_plan.h"
#include "issuing/content_audit.h"
#include "reader/keys.h"
#include "reader/read_card.h"

namespace vessaro::issuing {
namespace {

using reader::BlockState;
using reader::Failure;

// Issues one card from a profile, audits a card against it, or returns sectors to transport
// settings. IssueCard turns away cards by kind and by what the log holds, settles the card number,
// has PlanCard lay out the content as a dump, and gives that with a key finder to
// reader::WriteDump. The outcome becomes a result, a log entry and a message. A dry run takes the
// same path with checkOnly set, then reads the card and compares it with the plan. FormatCard
// writes a transport plan sector by sector, so one refused sector doesn't hold up the others.
std::string SectorName(int sector) {
    return "扇区 " + std::to_string(sector);
}

// What became of a sector, from what was written and read back against what the plan holds for
// it: verified only when every planned block was; a sector stopped half-way is partial, with the
// blocks written named; one not begun is not-written.
SectorResult SectorOutcome(const reader::WriteOutcome& outcome, const CardPlan& plan, int sector) {
    constexpr BlockState kWorstFirst[] = {BlockState::Unknown, BlockState::Mismatch,
                                          BlockState::Refused, BlockState::Written,
                                          BlockState::Verified};
    std::map<int, BlockState> states;
    for (const reader::BlockOutcome& block : outcome.blocks) {
        if (cards::SectorOfBlock(block.block) == sector && block.state != BlockState::Skipped)
            states[block.block] = block.state;
    }
    SectorResult result{sector, {}, {}};
    bool missing = false;
    std::set<BlockState> seen;
    for (int block = cards::FirstBlock(sector); block <= cards::TrailerBlock(sector); ++block) {
        if (block == 0 || !plan.dump.Known(block))
            continue;
        const auto found = states.find(block);
        if (found == states.end()) {
            missing = true;
            continue;
        }
        seen.insert(found->second);
        if (found->second == BlockState::Verified || found->second == BlockState::Written)
            result.written.push_back(block);
    }
    if (seen.empty()) {
        result.outcome = "not-written";
        return result;
    }
    for (BlockState state : kWorstFirst) {
        if (seen.contains(state)) {
            result.outcome = std::string(reader::BlockStateName(state));
            break;
        }
    }
    if (result.outcome.empty())
        result.outcome = "unchanged";
    if (missing && (result.outcome == "verified" || result.outcome == "written" ||
                    result.outcome == "unchanged"))
        result.outcome = "partial";
    if (result.outcome != "partial" && result.outcome != "unknown")
        result.written.clear();
    return result;
}

// The test names the states that leave a block as it was, so Unknown and Mismatch count as
// written. ResultOf and FormatCard need it that way: a block that may have changed must not pass
// for a clean refusal.
bool AnyWritten(const reader::WriteOutcome& outcome) {
    return std::any_of(outcome.blocks.begin(), outcome.blocks.end(), [](const auto& block) {
        return block.state != BlockState::Skipped && block.state != BlockState::Unchanged &&
               block.state != BlockState::Refused;
    });
}

// With no error, the result rests on every block having been verified. With one, the kind of
// failure and what was already written decide together.
CardResult ResultOf(const reader::WriteOutcome& outcome) {
    if (!outcome.error)
        return reader::AllVerified(outcome) ? CardResult::Issued : CardResult::Failed;
    switch (outcome.error->failure()) {
    case Failure::CardGone:
    case Failure::Transfer:
    case Failure::Cancelled:
        return CardResult::Interrupted;
    // A refusal counts as Refused just while the card is untouched. If sector 1 was written and
    // sector 2 then finds no key, the card is half done and the result is Failed, which also keeps
    // its number in the entry.
    case Failure::NoKey:
    case Failure::Forbidden:
    case Failure::Declined:
        return AnyWritten(outcome) ? CardResult::Failed : CardResult::Refused;
    // Spelled out instead of a default label, so a compiler that checks switches can point at a
    // newly added Failure. They share the Interrupted result below.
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

std::vector<std::string> KindNames(const std::set<cards::CardKind>& kinds) {
    std::vector<std::string> names;
    for (cards::CardKind kind : kinds)
        names.emplace_back(cards::CardName(kind));
    return names;
}

texts::ReaderFault FaultOf(const reader::ReaderError& error) {
    return {error.text(), error.params()};
}

texts::LogFault FaultOf(const LogError& error) {
    return {error.text, error.params};
}

// The map's keys are positions within the sector, not card-wide block numbers, and come out in
// ascending order.
std::string BlockList(const std::map<int, reader::Block>& blocks) {
    std::string text;
    for (const auto& [index, data] : blocks)
        text += (text.empty() ? "" : "、") + std::to_string(index);
    return text;
}

// What a card in hand holds against the plan: each data block, and each trailer's access bits
// and keys as the keys that opened it show them.
std::vector<std::string> Compare(const reader::CardReading& reading, const Profile& profile,
                                 const CardPlan& plan) {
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
    // In the users' terms too: which application a sector has, which records the message.
    for (std::string& note : AuditContents(profile, reading.dump, reading.kind))
        notes.push_back(std::move(note));
    return notes;
}

std::vector<std::string> Audit(reader::ClassicCard& card, const Profile& profile,
                               const CardPlan& plan, std::span<const reader::Key> keys) {
    reader::ReadOptions options;
    options.keys.assign(keys.begin(), keys.end());
    return Compare(reader::ReadCard(card, options), profile, plan);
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
    if (profile.mad) {
        std::string line = SectorName(0) + "：应用目录（MAD），A密码 A0A1A2A3A4A5，B密码" +
                           keyWord(profile.mad->keyB);
        for (const auto& [sector, aid] : profile.mad->applications)
            line += "，" + SectorName(sector) + " " + cards::AidText(aid);
        lines.push_back(line);
    }
    if (profile.ndef) {
        std::string sectors;
        for (int sector : profile.ndef->sectors)
            sectors += (sectors.empty() ? "" : "、") + std::to_string(sector);
        std::string line = "扇区 " + sectors + "：NDEF 消息";
        for (const cards::NdefRecordInput& record : NdefRecords(*profile.ndef))
            line +=
                record.kind == cards::NdefRecordInput::Kind::Uri
                    ? "，URI " + cards::Quoted(record.value, 80)
                    : "，文本 " + cards::Quoted(record.value, 80) + "（" + record.language + "）";
        lines.push_back(line + "，A密码 D3F7D3F7D3F7，B密码" + keyWord(profile.ndef->keyB));
    }
    if (profile.serial && serial)
        lines.push_back(SectorName(profile.serial->sector) + " 块 " +
                        std::to_string(profile.serial->block) + "：卡号 " +
                        std::to_string(*serial));
    return lines;
}

namespace {

// The number this card takes: the one a run gave it that did not finish it, else the next.
std::uint64_t SerialFor(const IssueLog& log, const std::string& uid, const Profile& profile,
                        const IssueRequest& request) {
    if (request.dryRun && log.Issued(uid) && !request.again)
        return log.SerialOf(uid).value();
    if (const auto unfinished = log.UnfinishedSerial(uid); unfinished && !request.again)
        return *unfinished;
    return log.NextSerial(profile.serial->start);
}

} // namespace

ProfileAudit AuditReading(const reader::CardReading& reading, const Profile& profile) {
    ProfileAudit audit;
    if (profile.serial) {
        const int block = cards::FirstBlock(profile.serial->sector) + profile.serial->block;
        if (block < cards::BlockCount(reading.kind) && reading.dump.Known(block)) {
            std::uint64_t number = 0;
            const auto bytes = reading.dump.Block(block);
            for (int i = 0; i < profile.serial->bytes; ++i)
                number = number << 8 | bytes[static_cast<std::size_t>(i)];
            audit.serial = number;
        }
    }
    if (!profile.kinds.contains(reading.kind)) {
        audit.notes.push_back("卡片为 " + std::string(cards::CardName(reading.kind)) +
                              "，配置只接受 " + KindsText(profile.kinds));
        return audit;
    }
    audit.notes =
        Compare(reading, profile, PlanCard(profile, reading.kind, reading.uid, audit.serial));
    return audit;
}

std::optional<std::uint64_t> HighestSerial(const Profile& profile) {
    if (!profile.serial)
        return std::nullopt;
    const int bytes = profile.serial->bytes;
    return bytes >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * bytes)) - 1;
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
    // Held while what others appended is read and this card's number is taken, and again
    // while its final line is added.
    struct Held {
        IssueLog& log;
        bool on = false;
        ~Held() {
            if (on)
                log.Unlock();
        }
    } held{log};
    const auto logFailed = [&](const LogError& error) -> CardIssue& {
        issue.logError = error;
        if (entry.result != CardResult::Skipped && entry.serial) {
            issue.text = texts::CardIssueText::WrittenNotLogged;
            issue.params.serial = *entry.serial;
        }
        issue.params.log = FaultOf(error);
        issue.failure = Failure::Transfer;
        return issue;
    };
    const auto finish = [&](CardResult result, texts::CardIssueText text,
                            texts::CardIssueParams params = {}) -> CardIssue& {
        entry.result = result;
        issue.text = text;
        issue.params = std::move(params);
        // The log's line says what became of the card in the words the person is shown.
        entry.reason = texts::Sentence(issue.text, issue.params);
        if (request.dryRun || issue.logError)
            return issue;
        if (const auto failed = log.Append(entry))
            return logFailed(*failed);
        return issue;
    };
    if (!profile.kinds.contains(card.Kind()))
        return finish(CardResult::Skipped, texts::CardIssueText::WrongKind,
                      {.card = entry.card, .kinds = KindNames(profile.kinds)});
    if (!request.dryRun) {
        if (const auto failed = log.Lock(request.logWaiting, request.cancel)) {
            issue.params.log = FaultOf(*failed);
            entry.result = CardResult::Interrupted;
            issue.failure =
                failed->kind == LogError::Kind::Stopped ? Failure::Cancelled : Failure::Transfer;
            if (failed->kind != LogError::Kind::Stopped)
                issue.logError = *failed;
            return issue;
        }
        held.on = true;
    }
    const bool issuedBefore = log.Issued(entry.uid);
    issue.issuedBefore = issuedBefore;
    if (issuedBefore) {
        issue.issuedAt = log.IssuedAt(entry.uid);
        issue.issuedSerial = log.SerialOf(entry.uid);
        if (profile.serial)
            issue.againSerial = log.NextSerial(profile.serial->start);
    }
    if (issuedBefore && !request.again && !request.dryRun)
        return finish(CardResult::Skipped, texts::CardIssueText::IssuedBefore);
    if (profile.serial) {
        entry.serial = SerialFor(log, entry.uid, profile, request);
        if (*entry.serial > *HighestSerial(profile)) {
            entry.serial.reset();
            issue.numbersExhausted = true;
            return finish(CardResult::Refused, texts::CardIssueText::NumbersUsedUp,
                          {.bytes = profile.serial->bytes});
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
    // Once every sector is checked, the number goes on disk before the card is touched (a
    // crash after this cannot give it to another card), and the log is let go for the writing.
    bool started = false;
    what.writing = [&](int sector) {
        if (!request.dryRun && !started) {
            LogEntry line = entry;
            line.result = CardResult::Started;
            if (const auto failed = log.Append(line)) {
                issue.logError = *failed;
                throw reader::ReaderError(Failure::Cancelled, reader::ReaderText::CardNotWrittenFor,
                                          {.detail = failed->message});
            }
            started = true;
            log.Unlock();
            held.on = false;
        }
        if (request.writing)
            request.writing(sector);
    };
    try {
        issue.outcome = reader::WriteDumpWithFinder(card, finder, plan.dump, what);
    } catch (const reader::ReaderError& error) {
        issue.outcome.error = error;
    }
    if (!started)
        entry.serial.reset(); // nothing was written, so the number stays free
    for (int sector : plan.sectors)
        entry.sectors.push_back(request.dryRun ? SectorResult{sector, "checked", {}}
                                               : SectorOutcome(issue.outcome, plan, sector));
    if (issue.outcome.error)
        issue.failure = issue.outcome.error->failure();
    if (request.dryRun) {
        if (!issue.outcome.error) {
            AddProfileKeys(sources, profile, uid);
            issue.auditNotes = Audit(card, profile, plan, reader::KeyOrder(sources));
            issue.asProfile = issue.auditNotes.empty();
        }
        entry.result = issue.outcome.error ? CardResult::Refused : CardResult::Skipped;
        issue.couldIssue = !issue.outcome.error;
        if (issue.outcome.error) {
            issue.text = texts::CardIssueText::ReaderFailed;
            issue.params.reader = FaultOf(*issue.outcome.error);
        } else if (*issue.asProfile) {
            issue.text = texts::CardIssueText::AsProfile;
            issue.params.directory = profile.mad.has_value();
            issue.params.ndef = profile.ndef.has_value();
        } else {
            issue.text = texts::CardIssueText::NotAsProfile;
            issue.params.notes = issue.auditNotes;
        }
        return issue;
    }
    const CardResult result = ResultOf(issue.outcome);
    if (issue.outcome.error)
        return finish(result, texts::CardIssueText::ReaderFailed,
                      {.reader = FaultOf(*issue.outcome.error)});
    return finish(result, result == CardResult::Failed ? texts::CardIssueText::Unverified
                                                       : texts::CardIssueText::Nothing);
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
        // A block already zero is not written again, as a transport trailer is not.
        what.skipHeld = true;
        reader::WriteOutcome outcome = reader::WriteDumpWithFinder(card, finder, plan.dump, what);
        for (reader::BlockOutcome& block : outcome.blocks) {
            // Block 0 holds the UID: formatting leaves it, whatever a dump's writing says of it.
            if (block.block == 0 && block.state == BlockState::Skipped)
                block.note = "块 0 存 UID 与厂商数据，恢复出厂设置不改它";
        }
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
