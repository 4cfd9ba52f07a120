// SPDX-License-Identifier: GPL-3.0-or-later
// clone: a dump, or a card read first, put whole onto a UID-changeable card by the clone
// service, block 0 last, then read again and compared.
#include <chrono>
#include <memory>
#include <thread>

#include "cards/display_text.h"
#include "cards/report_json.h"
#include "cli/card_confirmation.h"
#include "cli/card_failures.h"
#include "cli/card_keys.h"
#include "cli/card_opening.h"
#include "cli/card_outcome.h"
#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/reader_commands.h"
#include "cli/stop_on_signals.h"
#include "cli/validators.h"
#include "reader/clone_card.h"
#include "reader/read_card.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;
using namespace std::chrono_literals;

// Waits until the reader's card is taken away and another is laid on it.
void WaitForTheTarget(reader::Service& service, const std::string& reader, Streams io) {
    io.err << "vessaro-cli clone: 已读出源卡；请拿走源卡，放上目标卡（60 秒内）\n";
    io.err.flush();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool gone = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (StopOnSignals::Asked().load())
            throw reader::ReaderError(reader::Failure::Cancelled,
                                      reader::ReaderText::StoppedNothingWritten);
        const bool present = service.CardsPresent({reader}).at(0);
        if (!present)
            gone = true;
        else if (gone)
            return;
        std::this_thread::sleep_for(100ms);
    }
    throw reader::ReaderError(reader::Failure::NoCard, reader::ReaderText::TargetNotLaid,
                              {.reader = reader, .seconds = 60});
}

// The source card read whole; a block no key opens leaves the clone incomplete, so refuses.
cards::Dump ReadSource(reader::Service& service, const std::string& reader,
                       const std::vector<reader::Key>& keys) {
    reader::CardSession session(service, reader);
    const reader::CardReading reading = reader::ReadCard(session.Card(), {keys, {}, nullptr});
    std::vector<int> unknown;
    for (int block = 0; block < cards::BlockCount(reading.kind); ++block) {
        if (!reading.dump.Known(block))
            unknown.push_back(block);
    }
    if (!unknown.empty())
        throw Stop{kExitNoPermission, "源卡的块 " + NumberList(unknown) +
                                          " 读不出（没有密码能读），无法完整克隆；可用 --keys "
                                          "给出密码"};
    return reading.dump;
}

} // namespace

int CloneCard(const CloneOptions& options, Streams io) {
    return Guarded("clone", io, [&]() -> int {
        if (!options.source && !options.fromReader)
            throw Stop{kExitUsage, "应给出源数据文件 SOURCE-DUMP 或 --from-reader"};
        if (options.source && options.fromReader)
            throw Stop{kExitUsage, "SOURCE-DUMP 与 --from-reader 只能给出一个"};
        reader::KeySources sources = KeySourcesOf(options.card);
        const std::vector<reader::Key> keys = reader::KeyOrder(sources);
        const StopOnSignals interrupts;
        std::unique_ptr<reader::Service> service =
            reader::OpenReaders(options.toReader ? options.toReader : options.fromReader);
        std::string from;
        std::optional<cards::Dump> dump;
        if (options.source) {
            dump = LoadDump(*options.source);
            from = cards::EscapedName(*options.source);
        } else {
            const std::string source = reader::ChooseReader(*service, options.fromReader, 0s);
            dump = ReadSource(*service, source, keys);
            from = "读卡器“" + source + "”中的卡片";
            if (!options.toReader || reader::ChooseReader(*service, options.toReader, 0s) == source)
                WaitForTheTarget(*service, source, io);
        }
        const std::string target =
            reader::ChooseReader(*service, options.toReader ? options.toReader : options.fromReader,
                                 std::chrono::seconds(options.card.wait));
        reader::CloneRequest request{.source = std::move(*dump)};
        request.keys = keys;
        request.uidOnly = options.uidOnly;
        request.cancel = &StopOnSignals::Asked();
        request.confirmFreeze = [&](int sector) {
            return Confirmed(options.yes,
                             "扇区 " + std::to_string(sector) + " 的控制字写入后再也不能改。", io);
        };
        request.confirm = [&](std::span<const std::uint8_t> uid, reader::Magic magic) {
            const std::string question =
                "把" + from + "克隆到" + ReaderOf(target) + "中的卡片（UID " + cards::HexText(uid) +
                "，" + reader::MagicLabel(magic) +
                (options.uidOnly ? "）：只写块 0。" : "）：卡上原有内容将被覆盖。");
            if (Confirmed(options.yes, question, io))
                return true;
            io.err << "vessaro-cli clone: 拒绝写入：" << question
                   << "须加 --yes 确认（没有终端可询问）\n";
            return false;
        };
        Json steps = Json::array();
        request.told = [&](reader::CloneStep step, const std::string& result) {
            steps.push_back({{"step", reader::CloneStepLabel(step)}, {"result", result}});
            if (!options.card.json)
                io.out << reader::CloneStepLabel(step) << "：" << result << '\n';
        };
        if (!options.card.json)
            io.out << "源：" << from << "，" << cards::CardName(request.source.Card()) << '\n';
        const reader::CloneOutcome outcome = reader::CloneToCard(*service, target, request);
        std::string verdict;
        int code = kExitClean;
        if (reader::Cloned(outcome)) {
            verdict = "已克隆，已校验";
        } else if (reader::ClonedButBlockZero(outcome)) {
            verdict = "普通卡不接受块 0：除块 0 外已克隆并校验，UID 未改";
            code = kExitWarning;
        } else if (outcome.error) {
            verdict = outcome.error->what();
            code = ExitOf(outcome.error->failure());
            if (!outcome.write.blocks.empty() || outcome.block0)
                verdict += outcome.sectorsDone.empty()
                               ? "；目标卡还没有扇区与源相同，再运行一次即可完成"
                               : "；目标卡的扇区 " + NumberList(outcome.sectorsDone) +
                                     " 已与源相同，再运行一次即可完成";
        } else {
            verdict = "比较不符：块 " + NumberList(outcome.differing) + " 与源不同或读不出";
            code = kExitIoError;
            for (const std::string& difference : outcome.differences)
                io.err << "vessaro-cli clone: " << difference << '\n';
        }
        if (options.card.json) {
            io.out << JsonLine(Json{{"reader", target},
                                    {"source", from},
                                    {"target", cards::CardName(outcome.target)},
                                    {"uid_before", cards::HexText(outcome.uidBefore)},
                                    {"magic", reader::MagicName(outcome.magic)},
                                    {"steps", steps},
                                    {"blocks", OutcomeJson(outcome.write)},
                                    {"differing", outcome.differing},
                                    {"differences", outcome.differences},
                                    {"sectors_done", outcome.sectorsDone},
                                    {"cloned", reader::Cloned(outcome)},
                                    {"result", verdict}})
                   << '\n';
        } else {
            io.out << verdict << '\n';
        }
        if (code != kExitClean && code != kExitWarning)
            io.err << "vessaro-cli clone: " << verdict << '\n';
        interrupts.EndIfAsked("clone", io.out, io.err);
        return code;
    });
}

void AddClone(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<CloneOptions>();
    CloneOptions& options = *owned;
    auto* command = app.add_subcommand(
        "clone", "把卡片数据文件或另一张卡整张克隆到 UID 可改写卡：块 0 最后写，写完重读比较");
    command->add_option("SOURCE-DUMP", options.source, "源卡片数据文件")
        ->check(FileNameValidator())
        ->type_name("");
    command->add_option("--from-reader", options.fromReader, "先从此读卡器读源卡")
        ->type_name("NAME");
    command->add_option("--to-reader", options.toReader, "目标卡所在的读卡器")->type_name("NAME");
    command->add_flag("--uid-only", options.uidOnly, "只写块 0（UID）");
    command->add_flag("--yes", options.yes, "确认覆盖目标卡");
    command->add_option("--keys", options.card.keyFiles, "密码文件，每行 12 位十六进制")
        ->check(FileNameValidator())
        ->type_name("FILE");
    command->add_option("--wait", options.card.wait, "等待目标卡的秒数")
        ->check(RangeValidator(0, 3600))
        ->type_name("S");
    command->add_flag("--json", options.card.json, "以 JSON 输出");
    runs.Set(command, [owned](Streams io) { return CloneCard(*owned, io); });
}

} // namespace vessaro::cli
