// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_opening.h"

#include "cards/display_text.h"
#include "cli/card_failures.h"
#include "cli/terminal_progress.h"
#include "cli/validators.h"
#include "reader/magic_card.h"
#include "texts/serial_device.h"

namespace vessaro::cli {

void AddCardOptions(CLI::App* command, CardOptions& options, bool keys) {
    command
        ->add_option("--reader", options.reader,
                     "读卡器名称中的一段，或 libnfc 设备（如 " VESSARO_SERIAL_CONNSTRING_EXAMPLE
                     "、acr122_usb）；默认唯一的或有卡的读卡器")
        ->type_name("NAME|CONNSTRING");
    command->add_option("--wait", options.wait, "等待放卡的秒数，默认 0（卡片须已在读卡器上）")
        ->check(RangeValidator(0, 3600))
        ->type_name("SECONDS");
    if (keys)
        command->add_option("--keys", options.keyFiles, "密码文件：每行 12 位十六进制，# 为注释")
            ->check(FileNameValidator())
            ->type_name("FILE");
    if (keys)
        command
            ->add_option("--profile", options.profile,
                         "发卡配置：其中为这张卡派生的密码和固定密码最先试")
            ->check(FileNameValidator())
            ->type_name("PROFILE");
    command->add_flag("--json", options.json, "以 JSON 输出");
}

std::string ReaderOf(const std::string& name) {
    return "读卡器“" + name + "”";
}

namespace {

// No card was found: where a gen1a card in a libnfc device's field answers its unlock and no
// selection, its block 0 went bad, and the backdoor is the way back. The devices are let go
// first, so the look can open them.
Stop WithBlockZeroHint(const reader::ReaderError& error, OpenCard& card) {
    card.service.reset();
    std::string message = error.what();
    if (const auto gen1a = reader::UnselectableGen1a(error.params().readers))
        message += "；但" + ReaderOf(*gen1a) +
                   "中有一张 gen1a 卡应答解锁却选不中，它的块 0 多半已损坏（如 BCC 不符）：可用 "
                   "vessaro-cli magic --restore-block0 卡片数据文件 --reader " +
                   *gen1a + " 写回";
    return Stop{ExitOf(error.failure()), message};
}

} // namespace

OpenCard Open(const CardOptions& options, std::string_view command, Streams io) {
    OpenCard card;
    card.service = reader::OpenReaders(options.reader);
    std::string name;
    try {
        name =
            reader::ChooseReader(*card.service, options.reader, std::chrono::seconds(options.wait));
    } catch (const reader::ReaderError& error) {
        if (error.failure() != reader::Failure::NoCard)
            throw;
        throw WithBlockZeroHint(error, card);
    }
    reader::HoldWait hold;
    hold.waiting = [&](const std::string& message) {
        io.err << "vessaro-cli " << command << ": " << message << '\n';
        io.err.flush();
    };
    card.session = std::make_unique<reader::CardSession>(*card.service, name, hold);
    return card;
}

std::string CardLine(reader::CardSession& session, std::span<const std::uint8_t> uid) {
    return ReaderOf(session.ReaderName()) + "：" +
           std::string(cards::CardName(session.Card().Kind())) + " 卡，UID " + cards::HexText(uid);
}

std::function<void(const reader::KeyTarget&, int)> SearchShownBy(TerminalProgress& progress,
                                                                 cards::CardKind kind) {
    return
        [&progress, sectors = cards::SectorCount(kind)](const reader::KeyTarget& at, int keysLeft) {
            progress.At(at.sector, sectors, keysLeft);
        };
}

} // namespace vessaro::cli
