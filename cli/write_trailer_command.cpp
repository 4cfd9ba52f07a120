// SPDX-License-Identifier: GPL-3.0-or-later
// write-trailer: one sector's trailer written to the card by the write service and verified.
#include <algorithm>

#include "cards/report_json.h"
#include "cards/report_text.h"
#include "cards/sector_report.h"
#include "cli/access_input.h"
#include "cli/card_confirmation.h"
#include "cli/card_failures.h"
#include "cli/card_keys.h"
#include "cli/card_opening.h"
#include "cli/card_outcome.h"
#include "cli/exit_codes.h"
#include "cli/stop_on_signals.h"
#include "cli/terminal_progress.h"
#include "cli/validators.h"
#include "reader/write_card.h"
namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;

} // namespace

int WriteTrailerToCard(const WriteTrailerOptions& options, Streams io) {
    return Guarded("write-trailer", io, [&]() -> int {
        const auto parsed = TrailerOf(
            {options.preset, options.access, options.trailer, options.keyA, options.keyB});
        if (const std::string* expected = std::get_if<std::string>(&parsed))
            throw Stop{kExitBadData, *expected};
        const AccessInput& input = std::get<AccessInput>(parsed);
        // A key not given is written as the card holds it.
        reader::WriteRequest request{reader::PlanOfTrailer(options.sector, input.trailer)};
        if (const auto refused = reader::Refusal(request.plan))
            throw *refused;
        const cards::TrailerReport report = cards::ReportTrailer(input.trailer, false);
        const std::optional<issuing::Profile> profile = ProfileOption(options.card);
        const reader::KeySources keys = KeySourcesOf(options.card);
        OpenCard card = Open(options.card, "write-trailer", io);
        reader::ClassicCard& classic = card.session->Card();
        if (options.sector >= cards::SectorCount(classic.Kind()))
            throw Stop{kExitUsage, ReaderOf(card.session->ReaderName()) + "中的卡片为 " +
                                       std::string(cards::CardName(classic.Kind())) +
                                       "，没有扇区 " + std::to_string(options.sector)};
        const std::vector<std::uint8_t> uid = classic.Uid();
        request.keys = SourcesForCard(keys, profile, uid);
        request.confirmFreeze = [&](int sector) {
            return ConfirmedFreeze("write-trailer", options.yes, sector, report.findings, io);
        };
        const StopOnSignals interrupts;
        request.cancel = &StopOnSignals::Asked();
        TerminalProgress progress(io.err, "写密码块", options.card.json);
        request.observer.searching = SearchShownBy(progress, classic.Kind());
        const reader::WriteOutcome outcome = reader::WriteToCard(*card.session, request);
        progress.Done(classic.Apdus());
        const int trailer = cards::TrailerBlock(options.sector);
        if (options.card.json)
            io.out << JsonLine(Json{{"reader", card.session->ReaderName()},
                                    {"card", cards::CardName(classic.Kind())},
                                    {"uid", cards::HexText(uid)},
                                    {"sector", options.sector},
                                    {"trailer_block", trailer},
                                    {"verified", reader::AllVerified(outcome)},
                                    {"blocks", OutcomeJson(outcome)}})
                   << '\n';
        if (const auto failed = FailedWrite("write-trailer", outcome, io)) {
            interrupts.EndIfAsked("write-trailer", io.out, io.err);
            return *failed;
        }
        if (!options.card.json) {
            io.out << CardLine(*card.session, uid) << '\n';
            for (const reader::BlockOutcome& block : outcome.blocks)
                io.out << "扇区 " << options.sector << " 的密码块（块 " << trailer << "）："
                       << reader::BlockStateLabel(block.state) << '\n';
        }
        interrupts.EndIfAsked("write-trailer", io.out, io.err);
        return ExitFor(cards::HighestLevel(report.findings));
    });
}

void AddWriteTrailer(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<WriteTrailerOptions>();
    WriteTrailerOptions& options = *owned;
    auto* command = app.add_subcommand(
        "write-trailer", "把一个扇区的密码块写到卡上并校验；会锁死扇区的控制字总被拒绝");
    command->add_option("--sector", options.sector, "扇区号")
        ->required()
        ->check(RangeValidator(0, cards::kMaxSectors - 1))
        ->type_name("N");
    auto* trailer =
        command
            ->add_option("TRAILER32", options.trailer, "32 位完整密码块（A密码 + 控制字 + B密码）")
            ->type_name("");
    auto* access =
        command->add_option("--access", options.access, "控制字，读法同 decode")->type_name("TEXT");
    auto* preset = command->add_option("--preset", options.preset, "使用常用配置")
                       ->check(PresetValidator())
                       ->type_name("NAME");
    trailer->excludes(access)->excludes(preset);
    access->excludes(preset);
    command->add_option("--key-a", options.keyA, "写入的 A密码，默认保持卡上的")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    command->add_option("--key-b", options.keyB, "写入的 B密码，默认保持卡上的")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    command->add_flag("--yes", options.yes, "确认写入会冻结控制字或密码的配置");
    AddCardOptions(command, options.card, true);
    runs.Set(
        command, [owned](Streams io) { return WriteTrailerToCard(*owned, io); },
        [trailer, access, preset] {
            if (trailer->count() + access->count() + preset->count() == 0)
                throw CLI::RequiredError("应给出 TRAILER32、--access TEXT 或 --preset NAME",
                                         CLI::ExitCodes::RequiredError);
        });
}

} // namespace vessaro::cli
