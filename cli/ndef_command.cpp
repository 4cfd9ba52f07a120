// SPDX-License-Identifier: GPL-3.0-or-later
// ndef: the NDEF records of the card read through its directory, or a URI or a text written to
// the card's free sectors as NFC Forum sectors, keeping a key B of the user's, then read back.
#include <ctime>
#include <memory>
#include <random>

#include "cards/atomic_file.h"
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
#include "cli/validators.h"
#include "reader/keys.h"
#include "reader/ndef_card.h"
#include "rules/hex.h"
#include "texts/file_texts.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;

// A key of the user's nobody else knows: from the system's random source.
reader::Key RandomKey() {
    std::random_device source;
    reader::Key key{};
    for (std::uint8_t& byte : key)
        byte = static_cast<std::uint8_t>(source() & 0xFF);
    return key;
}

bool PublicKey(const reader::Key& key) {
    const auto keys = reader::DefaultKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The key B every sector written keeps: given, or made and saved before the card is touched.
reader::Key KeyBOf(const NdefOptions& options) {
    if (options.keyB) {
        const reader::Key key = ParseHexArray<6>(*options.keyB).value();
        if (PublicKey(key))
            throw Stop{kExitUsage, "--key-b " + reader::KeyText(key) +
                                       " 是公开的默认密码：只有公开密码的卡谁都能改，也就谈不上"
                                       "由你恢复；请给出自己的 B密码"};
        return key;
    }
    if (!options.saveKeys)
        throw Stop{kExitUsage,
                   "须用 --key-b 给出自己的 B密码，或用 --save-keys FILE 保存随机生成的 "
                   "B密码：只用公开密码格式化的卡再也无法恢复"};
    const reader::Key key = RandomKey();
    const std::time_t now = std::time(nullptr);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    // On disk before any card has it, and the user's alone.
    if (const auto failed = cards::WriteFileAtomically(
            *options.saveKeys, reader::KeyFileText(std::span(&key, 1), {}, date),
            cards::NewFileAccess::OwnerOnly))
        throw Stop{kExitCantCreate, texts::Sentence(failed->text, failed->params)};
    return key;
}

Json RecordsJson(const std::optional<cards::NdefContents>& ndef) {
    Json records = Json::array();
    if (!ndef)
        return records;
    for (const cards::NdefMessage& message : ndef->messages) {
        for (const cards::NdefRecord& record : message.records) {
            Json object = {{"tnf", cards::TnfName(record.tnf)},
                           {"type", cards::EscapedName(record.type)},
                           {"payload_length", record.payloadLength},
                           {"complete", record.complete}};
            if (record.uri)
                object["uri"] = cards::EscapedName(*record.uri);
            if (record.text) {
                object["text"] = cards::EscapedName(*record.text);
                object["language"] = cards::EscapedName(record.language.value_or(""));
            }
            records.push_back(object);
        }
    }
    return records;
}

void PrintRecords(std::ostream& out, const std::optional<cards::NdefContents>& ndef) {
    if (!ndef || ndef->messages.empty()) {
        out << "卡上没有 NDEF 消息\n";
        return;
    }
    int number = 0;
    for (const cards::NdefMessage& message : ndef->messages) {
        for (const cards::NdefRecord& record : message.records) {
            out << "记录 " << ++number << "：";
            if (record.uri)
                out << "网址 " << cards::EscapedName(*record.uri);
            else if (record.text)
                out << "文本（" << cards::EscapedName(record.language.value_or("")) << "）"
                    << cards::EscapedName(*record.text);
            else
                out << cards::TnfName(record.tnf) << " 类型 " << cards::EscapedName(record.type)
                    << "，" << record.payloadLength << " 字节";
            out << (record.complete ? "" : "（不完整）") << '\n';
        }
    }
    for (const cards::Finding& finding : ndef->findings)
        out << cards::LevelLabel(finding.level) << " " << finding.message << '\n';
}

int ReadOnCard(const NdefOptions& options, Streams io) {
    const reader::KeySources keys = KeySourcesOf(options.card);
    OpenCard card = Open(options.card, "ndef", io);
    const reader::NdefReading reading = reader::ReadNdef(*card.session, reader::KeyOrder(keys));
    if (options.card.json) {
        Json sectors = reading.ndef ? Json(reading.ndef->sectors) : Json::array();
        io.out << JsonLine(Json{{"reader", card.session->ReaderName()},
                                {"uid", cards::HexText(reading.uid)},
                                {"mad", reading.mad.has_value()},
                                {"sectors", sectors},
                                {"records", RecordsJson(reading.ndef)}})
               << '\n';
    } else {
        io.out << CardLine(*card.session, reading.uid) << '\n';
        if (!reading.mad)
            io.out << "卡上没有应用目录（MAD）\n";
        PrintRecords(io.out, reading.ndef);
    }
    const bool found = reading.ndef && !reading.ndef->messages.empty();
    return found ? kExitClean : kExitWarning;
}

int WriteOnCard(const NdefOptions& options, Streams io) {
    std::vector<cards::NdefRecordInput> records;
    if (options.uri)
        records.push_back({cards::NdefRecordInput::Kind::Uri, *options.uri, {}});
    if (options.text)
        records.push_back({cards::NdefRecordInput::Kind::Text, *options.text, options.language});
    if (records.empty())
        throw Stop{kExitUsage, "ndef write 须给出 --uri URL 或 --text TEXT"};
    const reader::KeySources keys = KeySourcesOf(options.card);
    const reader::Key keyB = KeyBOf(options);
    OpenCard card = Open(options.card, "ndef", io);
    reader::NdefWriteRequest request;
    request.records = records;
    request.keyB = keyB;
    request.keys = reader::KeyOrder(keys);
    request.overwrite = options.yes;
    const reader::NdefWriteOutcome outcome = reader::WriteNdef(*card.session, request);
    if (!outcome.notFree.empty() && options.yes)
        io.err << "vessaro-cli ndef: 覆盖了不空闲的扇区 " << NumberList(outcome.notFree) << '\n';
    const std::string verdict = outcome.error      ? outcome.error->what()
                                : outcome.verified ? "已写入，已校验"
                                                   : "读回的 NDEF 与写入的不符";
    if (options.card.json) {
        io.out << JsonLine(
                      Json{{"reader", card.session->ReaderName()},
                           {"uid", cards::HexText(outcome.uid)},
                           {"sectors", outcome.sectors},
                           {"not_free", outcome.notFree},
                           {"blocks", OutcomeJson(outcome.write)},
                           {"records",
                            RecordsJson(outcome.readBack ? outcome.readBack->ndef
                                                         : std::optional<cards::NdefContents>())},
                           {"verified", outcome.verified},
                           {"result", verdict}})
               << '\n';
    } else {
        io.out << CardLine(*card.session, outcome.uid) << '\n';
        if (!outcome.write.blocks.empty()) {
            io.out << "目录在扇区 0，NDEF 在扇区 " << NumberList(outcome.sectors) << '\n';
            PrintOutcome(io.out, outcome.write);
        }
        if (outcome.readBack)
            PrintRecords(io.out, outcome.readBack->ndef);
        io.out << verdict << '\n';
    }
    if (outcome.error) {
        io.err << "vessaro-cli ndef: " << verdict << '\n';
        return ExitOf(outcome.error->failure());
    }
    if (!outcome.verified) {
        io.err << "vessaro-cli ndef: " << verdict << '\n';
        return kExitIoError;
    }
    return kExitClean;
}

} // namespace

int NdefOnCard(const NdefOptions& options, Streams io) {
    return Guarded("ndef", io, [&]() -> int {
        if (options.action == "read") {
            if (options.uri || options.text || options.keyB || options.saveKeys)
                throw Stop{kExitUsage, "ndef read 不带 --uri、--text、--key-b 或 --save-keys"};
            return ReadOnCard(options, io);
        }
        return WriteOnCard(options, io);
    });
}

void AddNdef(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<NdefOptions>();
    NdefOptions& options = *owned;
    auto* command = app.add_subcommand(
        "ndef", "卡上的 NDEF：经应用目录读出记录，或把网址、文本写到空闲扇区（保留你的 B密码）");
    command->add_option("ACTION", options.action, "read 或 write")
        ->required()
        ->check(CLI::IsMember({"read", "write"}))
        ->type_name("");
    command->add_option("--uri", options.uri, "写入的网址记录")->type_name("URL");
    command->add_option("--text", options.text, "写入的文本记录")->type_name("TEXT");
    command->add_option("--language", options.language, "文本的语言代码，默认 en")
        ->type_name("CODE");
    command->add_option("--key-b", options.keyB, "每个写入的扇区保留的 B密码（你自己的）")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    command
        ->add_option("--save-keys", options.saveKeys,
                     "随机生成 B密码，先存到此密码文件（仅本人可读），再写卡")
        ->check(ReportBesideValidator())
        ->type_name("FILE");
    command->add_flag("--yes", options.yes, "确认覆盖不空闲的扇区");
    AddCardOptions(command, options.card, true);
    runs.Set(command, [owned](Streams io) { return NdefOnCard(*owned, io); });
}

} // namespace vessaro::cli
