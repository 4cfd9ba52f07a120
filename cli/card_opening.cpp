// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_opening.h"

#include "cards/display_text.h"
#include "cli/terminal_progress.h"
#include "cli/validators.h"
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

OpenCard Open(const CardOptions& options, std::string_view command, Streams io) {
    OpenCard card;
    card.service = reader::OpenReaders(options.reader);
    const std::string name =
        reader::ChooseReader(*card.service, options.reader, std::chrono::seconds(options.wait));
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
