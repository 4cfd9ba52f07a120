// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/contents_commands.h"

#include <CLI/CLI.hpp>

#include "cards/card_number.h"
#include "cards/display_text.h"
#include "cards/dump_diff.h"
#include "cards/report_contents.h"
#include "cards/report_json.h"
#include "cli/card_failures.h"
#include "cli/card_keys.h"
#include "cli/card_opening.h"
#include "cli/exit_codes.h"
#include "cli/validators.h"
#include "rules/hex.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;

struct UidOptions {
    std::optional<std::string> uid;
    CardOptions card;
};

// The UID as people copy it: hex digits with blanks, colons or dashes between them.
std::optional<std::vector<std::uint8_t>> ParseUid(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != ':' && c != '-' && c != '\t')
            digits += c;
    }
    auto bytes = ParseHex(digits, HexBytes{4, 10});
    if (!bytes || (bytes->size() != 4 && bytes->size() != 7 && bytes->size() != 10))
        return std::nullopt;
    return bytes;
}

Json NumbersJson(const std::vector<cards::CardNumber>& numbers) {
    Json json = Json::array();
    for (const cards::CardNumber& number : numbers)
        json.push_back({{"form", number.form},
                        {"value", number.value},
                        {"order", cards::ByteOrderName(number.order)},
                        {"bytes", number.bytes},
                        {"label", number.label}});
    return json;
}

void PrintNumbers(std::ostream& out, std::span<const std::uint8_t> uid) {
    const auto numbers = cards::CardNumbers(uid);
    out << "UID " << cards::HexText(uid) << "（" << uid.size() << " 字节";
    if (cards::NumbersOfLastBytes(uid))
        out << "；十进制与韦根各式取其后 4 字节，如 4 字节 UID 的读卡器所见";
    out << "）\n" << cards::CardNumbersTable(numbers, "  ");
}

int Uid(const UidOptions& options, Streams io) {
    return Guarded("uid", io, [&]() -> int {
        if (options.uid) {
            const auto uid = ParseUid(*options.uid);
            if (!uid)
                throw Stop{kExitBadData, cards::Quoted(*options.uid) +
                                             " 不是 UID：应为 4、7 或 10 字节的十六进制数字"};
            if (options.card.json)
                io.out << JsonLine(Json{{"uid", cards::HexText(*uid)},
                                        {"card_numbers", NumbersJson(cards::CardNumbers(*uid))}})
                       << '\n';
            else
                PrintNumbers(io.out, *uid);
            return kExitClean;
        }
        // The UID alone, as the selection gives it: no key is tried, no block read.
        OpenCard card = Open(options.card, "uid", io);
        const std::vector<std::uint8_t> uid = card.session->Card().Uid();
        if (options.card.json) {
            io.out << JsonLine(Json{{"reader", card.session->ReaderName()},
                                    {"card", cards::CardName(card.session->Card().Kind())},
                                    {"uid", cards::HexText(uid)},
                                    {"card_numbers", NumbersJson(cards::CardNumbers(uid))}})
                   << '\n';
        } else {
            io.out << CardLine(*card.session, uid) << '\n';
            PrintNumbers(io.out, uid);
        }
        return kExitClean;
    });
}

struct DiffCommandOptions {
    std::string before, after;
    cards::DiffOptions diff;
    bool json = false;
};

std::string ByteJson(const std::optional<std::uint8_t>& byte) {
    return byte ? cards::HexText(std::span(&*byte, 1)) : std::string();
}

Json DifferenceJson(const cards::Difference& difference) {
    Json bytes = Json::array();
    for (const cards::ByteChange& change : difference.bytes)
        bytes.push_back({{"offset", change.offset},
                         {"before", change.before ? Json(ByteJson(change.before)) : Json(nullptr)},
                         {"after", change.after ? Json(ByteJson(change.after)) : Json(nullptr)}});
    Json json = {{"kind", cards::DiffKindName(difference.kind)},
                 {"sector", difference.sector ? Json(*difference.sector) : Json(nullptr)},
                 {"block", difference.block ? Json(*difference.block) : Json(nullptr)},
                 {"before", difference.before},
                 {"after", difference.after},
                 {"unknown_on_one_side", difference.unknownOnOneSide},
                 {"message", difference.message},
                 {"bytes", std::move(bytes)}};
    if (difference.valueChange)
        json["change"] = *difference.valueChange;
    return json;
}

void PrintDiff(std::ostream& out, const std::string& a, const std::string& b,
               const cards::DumpDiff& diff) {
    out << a << " → " << b << "：";
    if (diff.Same()) {
        out << "内容相同\n";
        return;
    }
    out << diff.differences.size() << " 处不同\n";
    std::string shown;
    for (const cards::Difference& difference : diff.differences) {
        const bool contents =
            difference.kind == cards::DiffKind::Mad || difference.kind == cards::DiffKind::Ndef;
        const std::string heading = contents ? "应用目录与 NDEF"
                                    : difference.sector
                                        ? "扇区 " + std::to_string(*difference.sector)
                                        : "卡片";
        if (heading != shown)
            out << heading << "：\n";
        shown = heading;
        out << "  " << difference.message << '\n';
    }
}

int Diff(const DiffCommandOptions& options, Streams io) {
    return Guarded("diff", io, [&]() -> int {
        if (options.before == "-" && options.after == "-")
            throw Stop{kExitUsage, "标准输入（-）只能读一次：A 和 B 至多一个为 -"};
        const cards::Dump before = LoadDump(options.before);
        const cards::Dump after = LoadDump(options.after);
        const cards::DumpDiff diff = cards::DiffDumps(before, after, options.diff);
        const std::string a = cards::EscapedName(options.before);
        const std::string b = cards::EscapedName(options.after);
        if (options.json) {
            Json differences = Json::array();
            for (const cards::Difference& difference : diff.differences)
                differences.push_back(DifferenceJson(difference));
            io.out << JsonLine(Json{{"a", a},
                                    {"b", b},
                                    {"same", diff.Same()},
                                    {"differences", std::move(differences)}})
                   << '\n';
        } else {
            PrintDiff(io.out, a, b, diff);
        }
        return diff.Same() ? kExitClean : kExitWarning;
    });
}

} // namespace

void AddUid(CLI::App& app, CommandRuns& runs) {
    const auto options = std::make_shared<UidOptions>();
    auto* command = app.add_subcommand(
        "uid", "卡号：给出的 UID，或读卡器上卡片的 UID（只读 UID，不用密码）的各种卡号格式");
    command->add_option("HEX", options->uid, "UID（4、7 或 10 字节的十六进制数字）")->type_name("");
    AddCardOptions(command, options->card, false);
    runs.Set(command, [options](Streams io) { return Uid(*options, io); });
}

void AddDiff(CLI::App& app, CommandRuns& runs) {
    const auto options = std::make_shared<DiffCommandOptions>();
    auto* command = app.add_subcommand(
        "diff", "按含义比较两个卡片数据文件：密码、控制字、数据块、值块、应用目录和 NDEF；"
                "相同时退出码 0，不同时 1；A 或 B 为 - 时读标准输入");
    command->add_option("A", options->before, "前一个卡片数据文件")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    command->add_option("B", options->after, "后一个卡片数据文件")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    command->add_flag("--ignore-keys", options->diff.ignoreKeys, "不比较 A密码和 B密码");
    command->add_flag("--ignore-block0", options->diff.ignoreBlock0, "不比较块 0（和其中的 UID）");
    command->add_flag("--json", options->json, "输出一行 JSON");
    runs.Set(command, [options](Streams io) { return Diff(*options, io); });
}

} // namespace vessaro::cli
