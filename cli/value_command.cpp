// SPDX-License-Identifier: GPL-3.0-or-later
// value: a value block on the card read, set, incremented, decremented or copied, each checked
// against the sector's access bits first and read back after; --log keeps each operation as a
// JSON line on disk, for the audit of those who run a purse on the card.
#include <cctype>
#include <memory>

#include "cards/display_text.h"
#include "cards/report_json.h"
#include "cli/card_confirmation.h"
#include "cli/card_failures.h"
#include "cli/card_keys.h"
#include "cli/card_opening.h"
#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/reader_commands.h"
#include "cli/validators.h"
#include "issuing/issue_log.h"
#include "os/append_file.h"
#include "reader/value_operation.h"
#include "texts/system_error_texts.h"

namespace vessaro::cli {
namespace {

using cards::Json;
using cards::JsonLine;
using reader::ValueAction;
using reader::ValueResult;

constexpr std::pair<std::string_view, ValueAction> kActions[] = {
    {"get", ValueAction::Get},       {"set", ValueAction::Set},   {"inc", ValueAction::Increment},
    {"dec", ValueAction::Decrement}, {"copy", ValueAction::Copy},
};

ValueAction ActionNamed(const std::string& name) {
    for (const auto& [text, action] : kActions) {
        if (text == name)
            return action;
    }
    return ValueAction::Get;
}

// A whole number in decimal digits, or 0x and hex digits; nullopt for anything else (a sign
// only where `negative` allows one, for decimal).
std::optional<std::int64_t> NumberOf(const std::string& text, bool negative) {
    std::string_view digits = text;
    bool minus = false;
    if (negative && digits.starts_with('-')) {
        minus = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (!minus && (digits.starts_with("0x") || digits.starts_with("0X"))) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
    }
    return minus ? -value : value;
}

// A usage error, said before any reader is opened.
[[noreturn]] void Usage(const std::string& message) {
    throw Stop{kExitUsage, message};
}

// The request the command line asks for, every number checked.
reader::ValueRequest RequestOf(const ValueOptions& options) {
    reader::ValueRequest request;
    request.action = ActionNamed(options.action);
    const int sector = options.sector;
    const int dataBlocks = cards::BlocksInSector(sector) - 1;
    if (options.block < 0 || options.block >= dataBlocks)
        Usage("--block 为扇区内的数据块序号，扇区 " + std::to_string(sector) + " 为 0 到 " +
              std::to_string(dataBlocks - 1) + "，实为 " + std::to_string(options.block));
    request.block = cards::FirstBlock(sector) + options.block;
    if (request.block == 0)
        Usage("块 0 是厂商块，不是值块");
    if (options.to) {
        if (*options.to < 0 || *options.to >= dataBlocks)
            Usage("--to 为同一扇区内的数据块序号，扇区 " + std::to_string(sector) + " 为 0 到 " +
                  std::to_string(dataBlocks - 1) + "，实为 " + std::to_string(*options.to));
        request.to = cards::FirstBlock(sector) + *options.to;
        if (*request.to == 0)
            Usage("块 0 是厂商块，不能传送数值到那里");
    }
    const bool takesValue = request.action == ValueAction::Set ||
                            request.action == ValueAction::Increment ||
                            request.action == ValueAction::Decrement;
    if (takesValue && !options.value)
        Usage("value " + options.action + " 需要一个" +
              (request.action == ValueAction::Set ? "值 VALUE" : "数额 N"));
    if (!takesValue && options.value)
        Usage("value " + options.action + " 不带数值，实为 " + cards::Quoted(*options.value));
    if (options.to && request.action != ValueAction::Increment &&
        request.action != ValueAction::Decrement && request.action != ValueAction::Copy)
        Usage("--to 只用于 inc、dec 和 copy");
    if (request.action == ValueAction::Copy && (!options.to || *request.to == request.block))
        Usage("value copy 需要 --to 指向同一扇区的另一个块");
    if (options.address && request.action != ValueAction::Set)
        Usage("--address 只用于 set");
    if (request.action == ValueAction::Set) {
        const auto value = NumberOf(*options.value, true);
        if (!value || *value < INT32_MIN || *value > INT32_MAX)
            Usage("值应为 -2147483648 到 2147483647 的整数（十进制，或 0x 开头的十六进制），实为 " +
                  cards::Quoted(*options.value));
        request.value = static_cast<std::int32_t>(*value);
        if (options.address) {
            const auto address = NumberOf(*options.address, false);
            if (!address || *address > 0xFF)
                Usage("--address 应为 0 到 255（或 0x00 到 0xFF），实为 " +
                      cards::Quoted(*options.address));
            request.address = static_cast<std::uint8_t>(*address);
        }
    }
    if (request.action == ValueAction::Increment || request.action == ValueAction::Decrement) {
        const auto amount = NumberOf(*options.value, false);
        if (!amount || *amount < 1 || *amount > reader::kMaxValueAmount)
            Usage("数额 N 应为 1 到 2147483647 的整数（十进制，或 0x 开头的十六进制），实为 " +
                  cards::Quoted(*options.value));
        request.amount = static_cast<std::uint32_t>(*amount);
    }
    return request;
}

// The audit log: each operation one JSON line, on disk before the command says its result.
class ValueLog {
public:
    explicit ValueLog(const std::optional<std::string>& path) {
        if (!path)
            return;
        path_ = *path;
        int error = 0;
        fd_ = os::OpenForAppending(*path, error);
        if (fd_ < 0)
            throw Stop{kExitCantCreate, cards::EscapedName(*path) + "：无法打开日志：" +
                                            texts::SystemErrorText(error)};
    }
    ~ValueLog() {
        if (fd_ >= 0)
            os::CloseAppended(fd_);
    }
    ValueLog(const ValueLog&) = delete;
    ValueLog& operator=(const ValueLog&) = delete;

    // Nullopt once the line is on disk, else why not.
    std::optional<std::string> Append(const Json& entry) {
        if (fd_ < 0)
            return std::nullopt;
        if (const int error = os::AppendDurably(fd_, JsonLine(entry) + '\n'))
            return cards::EscapedName(path_) + "：写不进日志：" + texts::SystemErrorText(error);
        return std::nullopt;
    }

private:
    std::string path_;
    int fd_ = -1;
};

Json BlockJson(const std::optional<reader::ValueBlockRead>& read) {
    if (!read)
        return nullptr;
    Json object = {{"block", read->block}, {"bytes", cards::HexText(read->bytes)}};
    object["valid"] = read->value.has_value();
    object["value"] = read->value ? Json(*read->value) : Json(nullptr);
    object["address"] = read->value ? Json(read->address) : Json(nullptr);
    if (!read->value)
        object["disagreements"] = read->disagreements;
    return object;
}

Json ValueOf(const std::optional<reader::ValueBlockRead>& read) {
    return read && read->value ? Json(*read->value) : Json(nullptr);
}

std::string ValueText(const reader::ValueBlockRead& read) {
    if (!read.value)
        return "不是有效的值块（" + read.disagreements + "不符：" + cards::HexText(read.bytes) +
               "）";
    return "值 " + std::to_string(*read.value) + "，地址 " +
           cards::HexText(std::span(&read.address, 1)) + "（反码和副本相符）";
}

// "扇区 1 块 1（卡上块 5）"
std::string Where(int sector, int block) {
    return "扇区 " + std::to_string(sector) + " 块 " +
           std::to_string(block - cards::FirstBlock(sector)) + "（卡上块 " + std::to_string(block) +
           "）";
}

std::string_view ResultLabel(ValueResult result) {
    switch (result) {
    case ValueResult::Read:
        return "已读出";
    case ValueResult::Verified:
        return "已校验";
    case ValueResult::Mismatch:
        return "读回不符";
    case ValueResult::Unknown:
        return "状态未知";
    case ValueResult::Refused:
        break;
    }
    return "未执行";
}

void PrintOutcome(std::ostream& out, const reader::ValueRequest& request,
                  const reader::ValueOutcome& outcome) {
    const int to = request.to.value_or(request.block);
    if (request.action == ValueAction::Get) {
        out << Where(outcome.sector, request.block) << "：" << ValueText(*outcome.before) << '\n';
        return;
    }
    if (outcome.before)
        out << Where(outcome.sector, request.block) << " 原为：" << ValueText(*outcome.before)
            << '\n';
    if (outcome.target)
        out << Where(outcome.sector, to) << " 原为：" << ValueText(*outcome.target) << '\n';
    if (outcome.after)
        out << Where(outcome.sector, to) << " 现为：" << ValueText(*outcome.after) << '\n';
    if (outcome.result == ValueResult::Verified || outcome.result == ValueResult::Mismatch)
        out << std::string(reader::ValueActionName(request.action)) << "："
            << ResultLabel(outcome.result) << '\n';
}

int ExitOfOutcome(const reader::ValueOutcome& outcome) {
    switch (outcome.result) {
    case ValueResult::Read:
        return outcome.before && outcome.before->value ? kExitClean : kExitWarning;
    case ValueResult::Verified:
        return kExitClean;
    case ValueResult::Mismatch:
    case ValueResult::Unknown:
        return kExitIoError;
    case ValueResult::Refused:
        break;
    }
    return outcome.error ? ExitOf(outcome.error->failure()) : kExitNoPermission;
}

bool ConfirmChange(const ValueOptions& options, const reader::ValueRequest& request,
                   const reader::ValueBlockRead& from,
                   const std::optional<reader::ValueBlockRead>& to, int sector, Streams io) {
    std::string question;
    if (request.action == ValueAction::Copy)
        question = "把" + Where(sector, request.block) + "（" + ValueText(from) + "）恢复并传送到" +
                   Where(sector, *request.to) + "（" + (to ? ValueText(*to) : "未读出") +
                   "），后者原有内容将被覆盖。";
    else
        question = "把" + Where(sector, request.block) + "（" + ValueText(from) + "）写成值 " +
                   std::to_string(request.value) + "。";
    if (Confirmed(options.yes, question, io))
        return true;
    io.err << "vessaro-cli value: 拒绝写入：" << question << "须加 --yes 确认（没有终端可询问）\n";
    return false;
}

} // namespace

int ValueOnCard(const ValueOptions& options, Streams io) {
    return Guarded("value", io, [&]() -> int {
        reader::ValueRequest request = RequestOf(options);
        const std::optional<issuing::Profile> profile = ProfileOption(options.card);
        const reader::KeySources keys = KeySourcesOf(options.card);
        ValueLog log(options.log);
        OpenCard card = Open(options.card, "value", io);
        reader::ClassicCard& classic = card.session->Card();
        if (options.sector >= cards::SectorCount(classic.Kind()))
            throw Stop{kExitUsage, ReaderOf(card.session->ReaderName()) + "中的卡片为 " +
                                       std::string(cards::CardName(classic.Kind())) +
                                       "，没有扇区 " + std::to_string(options.sector)};
        request.uid = classic.Uid();
        request.keys = KeysForCard(keys, profile, *request.uid);
        request.confirm = [&](const reader::ValueBlockRead& from,
                              const std::optional<reader::ValueBlockRead>& to) {
            return ConfirmChange(options, request, from, to, options.sector, io);
        };
        const reader::ValueOutcome outcome = reader::RunValueOperation(classic, request);
        const int to = request.to.value_or(request.block);
        const std::string reason = outcome.error ? outcome.error->what() : "";
        const Json entry = {{"time", issuing::LocalTimeText()},
                            {"uid", cards::HexText(outcome.uid)},
                            {"reader", card.session->ReaderName()},
                            {"sector", outcome.sector},
                            {"block", request.block},
                            {"to", to},
                            {"operation", reader::ValueActionName(request.action)},
                            {"amount", request.action == ValueAction::Increment ||
                                               request.action == ValueAction::Decrement
                                           ? Json(request.amount)
                                           : Json(nullptr)},
                            {"before", ValueOf(outcome.before)},
                            {"after", ValueOf(outcome.after)},
                            {"outcome", reader::ValueResultName(outcome.result)},
                            {"reason", reason}};
        const auto logFailure = log.Append(entry);
        if (options.card.json) {
            Json object = entry;
            object.erase("time");
            object["card"] = cards::CardName(classic.Kind());
            object["key"] = outcome.key ? Json(reader::KeyKindName(*outcome.key)) : Json(nullptr);
            object["before"] = BlockJson(outcome.before);
            object["target"] = BlockJson(outcome.target);
            object["after"] = BlockJson(outcome.after);
            object["commands"] = outcome.commands;
            io.out << JsonLine(object) << '\n';
        } else {
            io.out << CardLine(*card.session, outcome.uid) << '\n';
            PrintOutcome(io.out, request, outcome);
        }
        if (outcome.result == ValueResult::Unknown)
            io.err << "vessaro-cli value: " << reader::kValueUnknown << "（" << reason << "）\n";
        else if (outcome.result == ValueResult::Mismatch)
            io.err << "vessaro-cli value: " << Where(outcome.sector, to) << " 读回的值与预期不符："
                   << reader::kValueUnknown << '\n';
        else if (outcome.error)
            io.err << "vessaro-cli value: " << reason << '\n';
        if (logFailure) {
            io.err << "vessaro-cli value: " << *logFailure << '\n';
            return kExitCantCreate;
        }
        return ExitOfOutcome(outcome);
    });
}

void AddValue(CLI::App& app, CommandRuns& runs) {
    const auto owned = std::make_shared<ValueOptions>();
    ValueOptions& options = *owned;
    auto* command = app.add_subcommand(
        "value", "卡上的值块（余额、次数）：读出、写入、加值、减值或复制，先查控制位，后读回校验");
    command->add_option("ACTION", options.action, "get、set、inc、dec 或 copy")
        ->required()
        ->check(CLI::IsMember({"get", "set", "inc", "dec", "copy"}))
        ->type_name("");
    command
        ->add_option(
            "VALUE", options.value,
            "set 的值（可为负），或 inc、dec 的数额 N（1 到 2147483647；0x 开头为十六进制）")
        ->type_name("");
    command->add_option("--sector", options.sector, "扇区号")
        ->required()
        ->check(RangeValidator(0, cards::kMaxSectors - 1))
        ->type_name("S");
    command->add_option("--block", options.block, "扇区内的数据块序号（0 起）")
        ->required()
        ->check(RangeValidator(0, 14))
        ->type_name("B");
    command->add_option("--to", options.to, "结果传送到同一扇区的这个数据块（inc、dec、copy）")
        ->check(RangeValidator(0, 14))
        ->type_name("BLOCK");
    command->add_option("--address", options.address, "set 时值块的地址字节，默认为卡上块号")
        ->type_name("A");
    command->add_option("--log", options.log, "每次操作追加一行 JSON 到此文件并同步到磁盘")
        ->check(FileNameValidator())
        ->type_name("FILE");
    command->add_flag("--yes", options.yes, "确认 set 和 copy 覆盖块的内容");
    AddCardOptions(command, options.card, true);
    runs.Set(command, [owned](Streams io) { return ValueOnCard(*owned, io); });
}

} // namespace vessaro::cli
