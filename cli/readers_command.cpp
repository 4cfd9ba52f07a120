// SPDX-License-Identifier: GPL-3.0-or-later
// readers: the readers attached, and the card in each.
#include <algorithm>

#include "cards/card_identity.h"
#include "cards/report_json.h"
#include "cards/report_text.h"
#include "cli/card_failures.h"
#include "cli/exit_codes.h"
#include "cli/reader_commands.h"
#include "reader/readers.h"
#include "reader/write_card.h"
#include "texts/serial_device.h"
namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;
using cards::PrintTable;
using reader::Failure;
using reader::ReaderError;
using reader::ReaderText;

constexpr const char* kLibnfcDeviceHelp =
    "libnfc 设备，如 " VESSARO_SERIAL_CONNSTRING_EXAMPLE "（串口设备须指明才会查找）";

} // namespace

int ListReaders(const ReadersOptions& options, Streams io) {
    return Guarded("readers", io, [&] {
        const auto service = reader::OpenReaders(options.reader);
        const std::vector<std::string> readers = service->Readers();
        const std::vector<bool> present = service->CardsPresent(readers);
        Json list = Json::array();
        std::vector<std::vector<std::string>> cells;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            const std::string backend(service->BackendOf(readers[i]));
            Json entry = {{"name", readers[i]},
                          {"backend", backend},
                          {"card", nullptr},
                          {"atr", nullptr},
                          {"in_use", false}};
            std::string card = "无卡片";
            if (present[i]) {
                try {
                    const auto connection = service->Connect(readers[i], reader::Access::Shared);
                    const reader::Bytes atr = connection->Atr();
                    const auto kind = cards::ClassicKindOfAtr(atr);
                    entry["card"] = kind ? Json(cards::CardName(*kind)) : Json("other");
                    entry["atr"] = cards::HexText(atr);
                    card = kind ? "M1 " + std::string(cards::CardName(*kind)) + " 卡"
                                : "其他卡片（ATR " + cards::HexText(atr) + "）";
                } catch (const ReaderError& error) {
                    if (error.failure() == Failure::NoService)
                        throw;
                    entry["in_use"] = error.failure() == Failure::InUse;
                    // A libnfc device is held whole: its card cannot be seen.
                    card = error.text() == reader::ReaderText::DeviceHeldElsewhere
                               ? "设备正被另一个程序使用"
                           : entry["in_use"] ? "卡片正被另一个程序使用"
                                             : "卡片无法连接";
                }
            }
            list.push_back(entry);
            cells.push_back({readers[i], card, backend});
        }
        if (options.json) {
            io.out << JsonLine(Json{{"readers", list}}) << '\n';
        } else {
            std::vector<std::vector<std::string_view>> rows = {{"读卡器", "卡片", "接口"}};
            for (const auto& row : cells)
                rows.push_back({row[0], row[1], row[2]});
            if (!readers.empty())
                PrintTable(io.out, rows, "");
        }
        if (readers.empty())
            throw ReaderError(Failure::NoReader, ReaderText::ReadersNone);
        // Said on standard error, so a script reading the list still gets the list only.
        if (const auto& problem = service->Problem()) {
            std::string listed;
            for (const std::string_view name : service->ListedBackends())
                listed += (listed.empty() ? "" : "、") + std::string(name);
            io.err << "vessaro-cli readers: " << *problem << "；只列出了 " << listed << " 设备\n";
        }
        return kExitClean;
    });
}

void AddReaders(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<ReadersOptions>();
    ReadersOptions& options = *owned;
    auto* command = app.add_subcommand("readers", "列出读卡器及其中的卡片");
    command->add_flag("--json", options.json, "以 JSON 输出");
    command->add_option("--reader", options.reader, kLibnfcDeviceHelp)->type_name("CONNSTRING");
    runs.Set(command, [owned](Streams io) { return ListReaders(*owned, io); });
}

} // namespace vessaro::cli
