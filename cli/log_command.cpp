// SPDX-License-Identifier: GPL-3.0-or-later
// log: the issuing log as a register of the cards, for a person, a spreadsheet or a script.
#include <CLI/CLI.hpp>
#include <memory>

#include "cards/display_text.h"
#include "cards/report_json.h"
#include "cli/card_failures.h"
#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/validators.h"
#include "issuing/log_register.h"
#include "texts/issuing_texts.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using issuing::CardResult;

struct LogOptions {
    std::string log;
    std::optional<std::string> uid;
    bool csv = false, json = false;
};

constexpr CardResult kResults[] = {
    CardResult::Issued, CardResult::Skipped, CardResult::Refused, CardResult::Interrupted,
    CardResult::Failed, CardResult::Started, CardResult::Returned};

std::string Serial(const issuing::LogEntry& entry) {
    return entry.serial ? std::to_string(*entry.serial) : std::string();
}

// A spreadsheet's field: quoted where it holds a separator, a quote or a line break, and a
// text a spreadsheet would take for a formula is kept as text.
std::string CsvField(std::string text) {
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
        text.insert(0, "'");
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void WriteCsv(const issuing::LogRegister& record, std::ostream& out) {
    // UTF-8 with its byte-order mark, and CRLF line ends: what spreadsheet programs take as
    // UTF-8 text when the file is opened with a double-click.
    out << "\xEF\xBB\xBF"
        << "time,uid,card,serial,result,reader,profile,reason\r\n";
    for (const issuing::LogEntry& entry : record.cards) {
        const std::string fields[] = {entry.time,
                                      entry.uid,
                                      entry.card,
                                      Serial(entry),
                                      std::string(issuing::CardResultName(entry.result)),
                                      entry.reader,
                                      entry.profile,
                                      entry.reason};
        std::string line;
        for (const std::string& field : fields) {
            if (!line.empty())
                line += ',';
            line += CsvField(field);
        }
        out << line << "\r\n";
    }
}

Json SummaryJson(const issuing::LogRegister& record) {
    Json counts = Json::object();
    for (CardResult result : kResults)
        counts[std::string(issuing::CardResultName(result))] =
            record.counts.contains(result) ? record.counts.at(result) : 0;
    Json numbers = Json::array(), uids = Json::array();
    for (const issuing::NumberGivenTwice& fault : record.numbersTwice)
        numbers.push_back({{"serial", fault.serial}, {"uids", fault.uids}});
    for (const issuing::UidIssuedTwice& fault : record.uidsTwice)
        uids.push_back({{"uid", fault.uid}, {"serials", fault.serials}});
    const auto number = [](const std::optional<std::uint64_t>& value) {
        return value ? Json(*value) : Json(nullptr);
    };
    return {{"cards", record.cards.size()},           {"counts", counts},
            {"lowest_serial", number(record.lowest)}, {"highest_serial", number(record.highest)},
            {"numbers_given_twice", numbers},         {"uids_issued_twice", uids}};
}

void WriteJson(const issuing::LogRegister& record, std::ostream& out) {
    Json cards = Json::array();
    for (const issuing::LogEntry& entry : record.cards)
        cards.push_back(Json::parse(issuing::LogLine(entry)));
    out << cards::JsonLine(Json{{"cards", cards}, {"summary", SummaryJson(record)}}) << '\n';
}

void WriteText(const issuing::LogRegister& record, std::ostream& out) {
    for (const issuing::LogEntry& entry : record.cards) {
        out << entry.time << "  " << entry.uid << "  " << (entry.serial ? Serial(entry) : "-")
            << "  " << issuing::CardResultLabel(entry.result) << "  "
            << cards::EscapedName(entry.reader);
        if (!entry.reason.empty())
            out << "  " << entry.reason;
        out << '\n';
    }
    out << "共 " << record.cards.size() << " 条";
    for (CardResult result : kResults) {
        if (record.counts.contains(result))
            out << "，" << issuing::CardResultLabel(result) << " " << record.counts.at(result);
    }
    if (record.lowest)
        out << "；卡号 " << *record.lowest << "–" << *record.highest;
    out << '\n';
    for (const issuing::NumberGivenTwice& fault : record.numbersTwice) {
        out << "错误：卡号 " << fault.serial << " 发给了 " << fault.uids.size() << " 张卡：";
        for (std::size_t i = 0; i < fault.uids.size(); ++i)
            out << (i ? "、" : "") << fault.uids[i];
        out << '\n';
    }
    for (const issuing::UidIssuedTwice& fault : record.uidsTwice) {
        out << "错误：UID " << fault.uid << " 发卡 " << fault.serials.size() << " 次（卡号 ";
        for (std::size_t i = 0; i < fault.serials.size(); ++i)
            out << (i ? "、" : "") << fault.serials[i];
        out << "）\n";
    }
}

int ShowLog(const LogOptions& options, Streams io) {
    return Guarded("log", io, [&]() -> int {
        std::optional<std::string> uid;
        if (options.uid) {
            uid = *options.uid;
            for (char& c : *uid)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        auto read = issuing::ReadRegister(options.log, uid);
        if (const auto* error = std::get_if<issuing::LogError>(&read))
            throw Stop{error->kind == issuing::LogError::Kind::BadLine ? kExitBadData
                                                                       : kExitNoInput,
                       error->message};
        const issuing::LogRegister& record = std::get<issuing::LogRegister>(read);
        if (record.torn)
            io.err << "vessaro-cli log: " << texts::Sentence(*record.torn) << '\n';
        if (options.csv)
            WriteCsv(record, io.out);
        else if (options.json)
            WriteJson(record, io.out);
        else
            WriteText(record, io.out);
        if (record.Faulty() && (options.csv || options.json))
            io.err << "vessaro-cli log: 发卡记录中有卡号重复或同一张卡发了两次\n";
        return record.Faulty() ? kExitWarning : kExitClean;
    });
}

} // namespace

void AddLog(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<LogOptions>();
    LogOptions& options = *owned;
    auto* command = app.add_subcommand(
        "log", "把发卡记录列成登记表：每张卡的时间、UID、卡号、结果、读卡器，以及汇总");
    command->add_option("LOG", options.log, "发卡记录（.issued.jsonl）")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    auto* csv =
        command->add_flag("--csv", options.csv, "输出 CSV（UTF-8 带 BOM，可直接用电子表格打开）");
    auto* json = command->add_flag("--json", options.json, "输出一个 JSON 对象：cards 与 summary");
    csv->excludes(json);
    command->add_option("--uid", options.uid, "只列这个 UID 的记录")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const bool uid =
                    (value.size() == 8 || value.size() == 14 || value.size() == 20) &&
                    value.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
                return uid ? std::string()
                           : "应为 8、14 或 20 位十六进制数字的 UID，实为 " + cards::Quoted(value);
            },
            ""))
        ->type_name("HEX");
    runs.Set(command, [owned](Streams io) { return ShowLog(*owned, io); });
}

} // namespace vessaro::cli
