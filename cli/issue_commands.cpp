// SPDX-License-Identifier: GPL-3.0-or-later
// issue and format: cards issued one after another by a profile, each logged, and cards put back
// to transport settings. The issuing library decides; these commands wait for cards and say.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "cards/display_text.h"
#include "cli/card_confirmation.h"
#include "cli/card_failures.h"
#include "cli/card_keys.h"
#include "cli/card_opening.h"
#include "cli/card_outcome.h"
#include "cli/exit_codes.h"
#include "cli/stop_on_signals.h"
#include "cli/validators.h"
#include "issuing/card_issuing.h"
#include "issuing/card_waiter.h"
#include "issuing/issue_log.h"
#include "issuing/issuing_run.h"
#include "reader/readers.h"
#include "texts/issuing_texts.h"
#include "texts/serial_device.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using issuing::CardResult;

// Set by Ctrl+C (or a polite kill): the run stops between cards, or at the card's next block.
const std::atomic<bool>& stopAsked = StopOnSignals::Asked();

std::string SectorList(const std::vector<issuing::FrozenSector>& frozen) {
    std::string text;
    for (const issuing::FrozenSector& sector : frozen)
        text += (text.empty() ? "" : "、") + std::to_string(sector.sector);
    return text;
}

// The profile's freezing trailers, asked about once for the whole run.
void ConfirmFreezing(const issuing::Profile& profile, bool yes, Streams io) {
    const std::vector<issuing::FrozenSector> frozen = issuing::FrozenSectors(profile);
    if (frozen.empty())
        return;
    // Asked once for the run: each sector on its own line, with what freezes there.
    std::string what =
        "配置“" + cards::EscapedName(profile.name) + "”中这些扇区写入后将无法再更改：";
    for (const issuing::FrozenSector& sector : frozen)
        what += "\n  扇区 " + std::to_string(sector.sector) + "：" + sector.note;
    const bool askable = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
    if (!Confirmed(yes, what, io))
        throw Stop{kExitDanger, "配置中扇区 " + SectorList(frozen) + " 写入后控制字将无法再更改，" +
                                    (askable ? std::string("未确认（回答的不是 yes）")
                                             : std::string("须加 --yes 确认（没有终端可询问）")) +
                                    "；未写入任何卡片"};
}

// What became of the card, in words.
std::string Said(const issuing::CardIssue& issue) {
    return texts::Sentence(issue.text, issue.params);
}

int CardExit(const issuing::CardIssue& issue) {
    if (issue.couldIssue)
        return kExitClean;
    switch (issue.entry.result) {
    case CardResult::Issued:
        return issue.failure ? kExitIoError : kExitClean; // the log line could not be written
    case CardResult::Skipped:
        return issue.failure ? kExitIoError : kExitWarning;
    case CardResult::Refused:
        return issue.failure ? ExitOf(*issue.failure) : kExitDanger;
    case CardResult::Interrupted:
        return kExitIoError;
    case CardResult::Failed:
        return issue.failure && *issue.failure != reader::Failure::CardGone &&
                       *issue.failure != reader::Failure::Transfer
                   ? ExitOf(*issue.failure)
                   : kExitIoError;
    case CardResult::Started:
    case CardResult::Returned:
        break;
    }
    return kExitIoError;
}

// The sectors the card would have frozen: those whose trailer it does not hold already.
std::vector<int> WouldFreeze(const issuing::CardIssue& issue, const issuing::Profile& profile) {
    std::vector<int> sectors;
    for (const issuing::FrozenSector& frozen : issuing::FrozenSectors(profile)) {
        const bool held = std::any_of(
            issue.outcome.blocks.begin(), issue.outcome.blocks.end(), [&](const auto& block) {
                return block.block == cards::TrailerBlock(frozen.sector) &&
                       block.state == reader::BlockState::Unchanged;
            });
        if (!held)
            sectors.push_back(frozen.sector);
    }
    return sectors;
}

// What a dry run finds of the card, in one word for JSON: as the real run would take it.
std::string_view DryVerdict(const issuing::CardIssue& issue) {
    if (issue.couldIssue)
        return issue.issuedBefore ? "issued-before" : "issue";
    return issue.entry.result == CardResult::Skipped ? "skip" : "refuse";
}

Json DryRunJson(const issuing::CardIssue& issue, const issuing::Profile& profile) {
    const issuing::LogEntry& entry = issue.entry;
    const auto number = [](const std::optional<std::uint64_t>& value) {
        return value ? Json(*value) : Json(nullptr);
    };
    return {{"reader", entry.reader},
            {"uid", entry.uid},
            {"card", entry.card},
            {"profile", entry.profile},
            {"verdict", DryVerdict(issue)},
            {"serial", number(entry.serial)},
            {"could_issue", DryVerdict(issue) == "issue"},
            {"issued_before", issue.issuedBefore},
            {"issued_at", issue.issuedAt ? Json(*issue.issuedAt) : Json(nullptr)},
            {"again_serial", number(issue.againSerial)},
            {"would_freeze", WouldFreeze(issue, profile)},
            {"as_profile", issue.asProfile ? Json(*issue.asProfile) : Json(nullptr)},
            {"reason", Said(issue)}};
}

// A dry run's words: what the real run would do with the card, and what it holds.
void SayDryRun(const issuing::CardIssue& issue, const issuing::Profile& profile, bool again,
               Streams io) {
    const issuing::LogEntry& entry = issue.entry;
    const std::string_view verdict = DryVerdict(issue);
    if (verdict == "skip" || verdict == "refuse") {
        io.out << (verdict == "skip" ? "发卡时将跳过：" : "不能发卡：") << Said(issue) << '\n';
        return;
    }
    if (verdict == "issued-before") {
        io.out << "已发过（"
               << (issue.issuedSerial ? "卡号 " + std::to_string(*issue.issuedSerial) + "，"
                                      : std::string())
               << issue.issuedAt.value_or("") << "）；";
        io.out << (again ? "加了 --again，将重发" : "发卡时将跳过，加 --again 将重发");
        if (issue.againSerial)
            io.out << "为卡号 " << *issue.againSerial;
        io.out << '\n';
    } else {
        io.out << "可以发卡" << (entry.serial ? "，卡号 " + std::to_string(*entry.serial) : "")
               << '\n';
    }
    for (const std::string& line : issuing::DescribePlan(profile, entry.serial))
        io.out << "  " << line << '\n';
    const std::vector<int> freeze = WouldFreeze(issue, profile);
    for (int sector : freeze)
        io.out << "  扇区 " << sector << " 写入后控制字将无法再更改，发卡时须加 --yes\n";
    io.out << "  " << Said(issue) << '\n';
}

void SayCard(const issuing::CardIssue& issue, const issuing::Profile& profile,
             const IssueOptions& options, Streams io, const std::string& progress = {}) {
    const issuing::LogEntry& entry = issue.entry;
    if (options.bell)
        io.err << '\a' << std::flush;
    if (options.json) {
        io.out << (options.dryRun ? cards::JsonLine(DryRunJson(issue, profile))
                                  : issuing::LogLine(entry))
               << '\n';
        io.out.flush();
        return;
    }
    io.out << progress << ReaderOf(entry.reader) << "：" << entry.card << " 卡，UID " << entry.uid
           << "：";
    if (options.dryRun) {
        SayDryRun(issue, profile, options.again, io);
    } else {
        io.out << issuing::CardResultLabel(entry.result);
        if (entry.serial)
            io.out << "，卡号 " << *entry.serial;
        else if (entry.result == CardResult::Skipped && issue.issuedSerial)
            io.out << "，卡号 " << *issue.issuedSerial;
        if (entry.result == CardResult::Issued && !issue.logError)
            io.out << "，已校验";
        if (const std::string said = Said(issue); !said.empty())
            io.out << "：" << said;
        io.out << '\n';
    }
    io.out.flush();
}

std::string NumberRange(const issuing::RunTally& tally) {
    if (!tally.firstSerial)
        return {};
    if (*tally.firstSerial == *tally.lastSerial)
        return "，卡号 " + std::to_string(*tally.firstSerial);
    return "，卡号 " + std::to_string(*tally.firstSerial) + "–" + std::to_string(*tally.lastSerial);
}

// The card in hand checked against the profile and the log, and nothing written or logged.
int DryRun(const issuing::Profile& profile, issuing::IssueLog& log,
           const issuing::RunSettings& settings, const IssueOptions& options, Streams io) {
    CardOptions cardOptions;
    cardOptions.reader = options.reader;
    cardOptions.wait = options.wait;
    OpenCard card = Open(cardOptions, "issue", io);
    const issuing::CardIssue issue =
        issuing::IssueCard(card.session->Card(), profile, log, settings.request);
    SayCard(issue, profile, options, io);
    (options.json ? io.err : io.out) << "已检查 1 张卡片，未写入、未记录\n";
    // The code the real run would end with: a skip 1, a refusal its own, an issued card that
    // differs from the profile 1.
    if (issue.couldIssue)
        return issue.issuedBefore && issue.asProfile == false ? kExitWarning : kExitClean;
    if (issue.entry.result == CardResult::Skipped)
        return kExitWarning;
    return issue.numbersExhausted ? int(kExitDanger) : CardExit(issue);
}

} // namespace

int IssueCards(const IssueOptions& options, Streams io) {
    return Guarded("issue", io, [&]() -> int {
        if (options.profile == "-")
            throw Stop{kExitUsage,
                       "发卡配置须是文件，不能是 -（标准输入）：它旁边的主密钥、密码文件和"
                       "发卡记录都按它的位置找"};
        const issuing::Profile profile = LoadProfileOrStop(options.profile);
        if (!options.dryRun)
            ConfirmFreezing(profile, options.yes, io);
        CardOptions keyOptions;
        keyOptions.keyFiles = options.keyFiles;
        issuing::RunSettings settings;
        settings.readers = options.reader;
        settings.count = options.count;
        issuing::IssueRequest& request = settings.request;
        request.keys = KeySourcesOf(keyOptions);
        request.again = options.again;
        request.dryRun = options.dryRun;
        request.freezeConfirmed = true;
        request.cancel = &stopAsked;
        const std::string logPath = issuing::LogPathFor(options.profile, profile, options.log);
        auto opened =
            issuing::IssueLog::Open(logPath, {!options.dryRun, issuing::HighestSerial(profile)});
        if (const auto* error = std::get_if<issuing::LogError>(&opened))
            throw Stop{error->kind == issuing::LogError::Kind::BadLine      ? kExitBadData
                       : error->kind == issuing::LogError::Kind::Unreadable ? kExitNoInput
                                                                            : kExitCantCreate,
                       error->message};
        issuing::IssueLog log = std::get<issuing::IssueLog>(std::move(opened));
        if (log.TornNotice())
            io.err << "vessaro-cli issue: " << texts::Sentence(*log.TornNotice()) << '\n';
        if (options.dryRun)
            return DryRun(profile, log, settings, options, io);
        if (profile.serial && log.Empty())
            io.err << "vessaro-cli issue: 新的发卡记录 " << cards::EscapedName(logPath)
                   << "，卡号从 " << log.NextSerial(profile.serial->start) << " 开始\n";
        const auto service = reader::OpenReaders(options.reader);
        const StopOnSignals interrupts;
        int code = kExitClean;
        int done = 0;
        issuing::RunObserver observer;
        if (!options.json)
            io.err << "发卡配置“" << cards::EscapedName(profile.name) << "”，Ctrl+C 结束\n";
        observer.waiting = [&] {
            io.err << "等待卡片…\n";
            io.err.flush();
        };
        observer.logWaiting = [&] {
            io.err << "vessaro-cli issue: 发卡记录 " << cards::EscapedName(logPath)
                   << " 正被另一个发卡程序使用，等待…\n";
            io.err.flush();
        };
        observer.done = [&](const issuing::CardIssue& issue) {
            const bool counts =
                issue.couldIssue || (issue.entry.result == CardResult::Issued && !issue.failure);
            const std::string progress = options.count > 0
                                             ? std::to_string(done + (counts ? 1 : 0)) + "/" +
                                                   std::to_string(options.count) + " "
                                             : std::string();
            done += counts ? 1 : 0;
            SayCard(issue, profile, options, io, progress);
            code = std::max(code, issue.logError ? int(kExitCantCreate) : CardExit(issue));
        };
        observer.takeAway = [&] {
            if (!options.json) {
                io.err << "请取走卡片\n";
                io.err.flush();
            }
        };
        observer.unreadable = [&](const std::string& name, const reader::ReaderError& error) {
            if (options.bell)
                io.err << '\a';
            io.err << "vessaro-cli issue: " << ReaderOf(name) << "：" << error.what() << '\n';
            const bool lost = error.failure() == reader::Failure::CardGone ||
                              error.failure() == reader::Failure::Transfer;
            code = std::max(code, lost ? int(kExitIoError) : int(kExitWarning));
        };
        const issuing::RunEnd end = issuing::RunIssuing(*service, profile, log, settings, observer);
        const issuing::RunTally& tally = end.tally;
        std::ostream& summary = options.json ? io.err : io.out;
        switch (end.why) {
        case issuing::RunEnd::Why::LogFailed:
            io.err << "vessaro-cli issue: 发卡记录无法写入，已停止发卡\n";
            code = std::max(code, int(kExitCantCreate));
            break;
        case issuing::RunEnd::Why::NumbersExhausted:
            io.err << "vessaro-cli issue: 卡号已用完"
                   << (end.lastGiven ? "，最后发出的卡号为 " + std::to_string(*end.lastGiven)
                                     : std::string())
                   << "，已停止发卡\n";
            code = std::max(code, int(kExitDanger));
            break;
        case issuing::RunEnd::Why::Count:
        case issuing::RunEnd::Why::Stopped:
            break;
        }
        summary << (stopAsked.load() ? "已停止：" : "完成：");
        if (options.dryRun)
            summary << "可以发卡 " << tally.couldIssue << " 张（只检查，未写入），";
        else
            summary << "已发 " << tally.issued << " 张" << NumberRange(tally) << "，";
        summary << "失败 " << tally.failed << " 张，跳过 " << tally.skipped + tally.unreadable
                << " 张\n";
        return code;
    });
}

namespace {

// The line under format's table: what became of the blocks, and the sectors left as they were.
std::string FormatSummary(const issuing::FormatOutcome& format) {
    std::map<reader::BlockState, int> counts;
    for (const reader::BlockOutcome& block : format.outcome.blocks)
        ++counts[block.state];
    std::string line = "共 " + std::to_string(format.outcome.blocks.size()) + " 块";
    for (const auto& [state, count] : counts)
        line += "，" + std::string(reader::BlockStateLabel(state)) + " " + std::to_string(count);
    if (!format.refused.empty())
        line += "；" + std::to_string(format.refused.size()) + " 个扇区保持原样";
    return line;
}

void RecordReturned(const FormatOptions& options, const std::optional<issuing::Profile>& profile,
                    reader::CardSession& session, std::span<const std::uint8_t> uid, Streams io) {
    const std::string path =
        profile ? issuing::LogPathFor(*options.card.profile, *profile, options.log) : *options.log;
    auto opened = issuing::IssueLog::Open(path, {true, std::nullopt});
    if (const auto* error = std::get_if<issuing::LogError>(&opened))
        throw Stop{kExitCantCreate, error->message + "；卡片已恢复，但未记为已退回"};
    issuing::IssueLog& log = std::get<issuing::IssueLog>(opened);
    issuing::LogEntry entry;
    entry.time = issuing::LocalTimeText();
    entry.uid = cards::HexText(uid);
    entry.card = std::string(cards::CardName(session.Card().Kind()));
    entry.reader = session.ReaderName();
    if (profile) {
        entry.profile = profile->name;
        entry.profileSha256 = profile->sha256;
    }
    entry.serial = log.SerialOf(entry.uid);
    entry.result = CardResult::Returned;
    entry.reason = "已恢复为出厂设置";
    if (const auto failed = log.Append(entry))
        throw Stop{kExitCantCreate, failed->message + "；卡片已恢复，但未记为已退回"};
    io.err << "vessaro-cli format: 已在发卡记录 " << cards::EscapedName(path) << " 中记为已退回"
           << (entry.serial ? "，卡号 " + std::to_string(*entry.serial) + " 不再使用" : "") << '\n';
}

} // namespace

int FormatCardInReader(const FormatOptions& options, Streams io) {
    return Guarded("format", io, [&]() -> int {
        std::set<int> sectors;
        if (options.sectors)
            sectors = Validated(SectorsOfList(*options.sectors), "--sectors");
        const std::optional<issuing::Profile> profile = ProfileOption(options.card);
        const reader::KeySources keys = KeySourcesOf(options.card);
        const std::string which =
            sectors.empty() ? "全部扇区" : "扇区 " + cards::Quoted(*options.sectors);
        if (!Confirmed(options.yes, "将把" + which + "恢复为出厂设置，其中的数据将被清除。", io))
            throw Stop{kExitDanger,
                       "恢复出厂设置会清除数据，须加 --yes 确认（没有终端可询问）；未写入"};
        OpenCard card = Open(options.card, "format", io);
        reader::ClassicCard& classic = card.session->Card();
        std::vector<int> missing;
        for (int sector : sectors) {
            if (sector >= cards::SectorCount(classic.Kind()))
                missing.push_back(sector);
        }
        if (!missing.empty())
            throw Stop{kExitUsage, ReaderOf(card.session->ReaderName()) + "中的卡片为 " +
                                       std::string(cards::CardName(classic.Kind())) +
                                       "，没有扇区 " + std::to_string(missing.front())};
        const std::vector<std::uint8_t> uid = classic.Uid();
        const StopOnSignals interrupts;
        const issuing::FormatOutcome format = issuing::FormatCard(
            classic, KeysForCard(keys, profile, uid), sectors, &StopOnSignals::Asked());
        if (options.card.json) {
            Json refused = Json::array();
            for (const std::string& message : format.refused)
                refused.push_back(message);
            io.out << cards::JsonLine(Json{{"reader", card.session->ReaderName()},
                                           {"card", cards::CardName(classic.Kind())},
                                           {"uid", cards::HexText(uid)},
                                           {"verified", reader::AllVerified(format.outcome) &&
                                                            format.refused.empty()},
                                           {"refused", refused},
                                           {"blocks", OutcomeJson(format.outcome)}})
                   << '\n';
        } else {
            io.out << CardLine(*card.session, uid) << '\n';
            if (!format.outcome.blocks.empty())
                PrintOutcome(io.out, format.outcome);
            io.out << FormatSummary(format) << '\n';
        }
        const std::optional<int> failed = FailedWrite("format", format.outcome, io);
        interrupts.EndIfAsked("format", io.out, io.err);
        if (failed)
            return *failed;
        for (const std::string& message : format.refused)
            io.err << "vessaro-cli format: " << message << "；该扇区保持原样\n";
        if (!format.refused.empty() && !profile)
            io.err << "vessaro-cli format: 按发卡配置发过的卡，可加 --profile PROFILE "
                      "用配置为这张卡派生的密码打开\n";
        // A card of the profile's log, formatted whole, is returned: its number is retired.
        if ((profile || options.log) && sectors.empty() && format.refused.empty() &&
            reader::AllVerified(format.outcome))
            RecordReturned(options, profile, *card.session, uid, io);
        return format.refused.empty() ? kExitClean : kExitNoPermission;
    });
}

void AddIssue(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<IssueOptions>();
    IssueOptions& options = *owned;
    auto* command = app.add_subcommand(
        "issue", "按发卡配置逐张发卡：等待放卡、写入并校验、记录，取走后等下一张");
    command->add_option("PROFILE", options.profile, "发卡配置（TOML）")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    command
        ->add_option("--reader", options.reader,
                     "读卡器名称中的一段，或 libnfc 设备（如 " VESSARO_SERIAL_CONNSTRING_EXAMPLE
                     "）；默认所有读卡器")
        ->type_name("NAME");
    command->add_option("--keys", options.keyFiles, "密码文件：每行 12 位十六进制，# 为注释")
        ->check(FileNameValidator())
        ->type_name("FILE");
    command->add_option("--log", options.log, "发卡记录，默认 PROFILE 改扩展名为 .issued.jsonl")
        ->type_name("FILE");
    command->add_option("--count", options.count, "发满这么多张后结束；默认直到 Ctrl+C")
        ->check(RangeValidator(1, 1000000))
        ->type_name("N");
    command->add_flag("--again", options.again, "记录中已发过的卡也重发（给新卡号）");
    command->add_flag("--yes", options.yes, "确认写入会冻结控制字的扇区");
    command->add_flag("--dry-run", options.dryRun,
                      "只检查手中这一张卡能否发卡、是否与配置相符，不写卡、不记录");
    command
        ->add_option("--wait", options.wait, "--dry-run 等待放卡的秒数（默认 0：卡须已在读卡器上）")
        ->check(RangeValidator(0, 3600))
        ->type_name("SECONDS");
    command->add_flag("--bell", options.bell, "每张卡有结果时终端响铃");
    command->add_flag("--json", options.json, "每张卡输出一行 JSON（与记录相同）");
    runs.Set(command, [owned](Streams io) { return IssueCards(*owned, io); });
}

void AddFormat(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<FormatOptions>();
    FormatOptions& options = *owned;
    auto* command = app.add_subcommand(
        "format", "把卡片恢复为出厂设置：数据块清零（块 0 除外），密码块 FFFFFFFFFFFF FF078069 "
                  "FFFFFFFFFFFF，并校验");
    command->add_option("--sectors", options.sectors, "只恢复这些扇区，如 1,4-6；默认全部")
        ->check(SectorListValidator())
        ->type_name("LIST");
    command->add_flag("--yes", options.yes, "确认清除数据");
    command
        ->add_option("--log", options.log,
                     "发卡记录：恢复了全部扇区的卡记为已退回（有 --profile 时默认其记录）")
        ->type_name("FILE");
    AddCardOptions(command, options.card, true);
    runs.Set(command, [owned](Streams io) { return FormatCardInReader(*owned, io); });
}

} // namespace vessaro::cli
