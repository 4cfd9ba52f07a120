// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/usage_errors.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "cards/display_text.h"
#include "os/path.h"

namespace vessaro::cli {
namespace {

using cards::Quoted;

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "、") + name;
    return text;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option :
         command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

bool TakesPositionals(const CLI::App& command) {
    return !command.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
}

// "-3" is a value (CLI11 takes it as one), which the option's own check then judges.
bool LooksLikeOption(const std::string& arg) {
    const bool negativeNumber = arg.find_first_not_of("0123456789", 1) == std::string::npos;
    return arg.size() > 1 && arg[0] == '-' && !negativeNumber;
}

std::string UnknownCommand(const CLI::App& app, const std::string& word) {
    if (word == "help")
        return "没有 help 命令：帮助见 vessaro-cli --help，各命令的帮助见 vessaro-cli 命令 --help";
    const std::vector<std::string> names = CommandNames(app);
    if (const auto nearest = NearestName(word, names))
        return "未知命令 " + Quoted(word) + "，是不是 “" + *nearest + "”？";
    return "未知命令 " + Quoted(word) + "：可用的命令有 " + Joined(names);
}

std::string UnknownOption(const CLI::App& command, const std::string& arg) {
    const std::string name = arg.substr(0, arg.find('='));
    std::string message = command.get_name() + " 没有选项 " + Quoted(name);
    if (const auto nearest = NearestName(name, OptionNames(command)))
        message += "，是不是 “" + *nearest + "”？";
    const bool couldBeAName = arg[1] != '-' || std::filesystem::exists(os::PathFromUtf8(arg));
    if (TakesPositionals(command) && couldBeAName)
        message += "（以 - 开头的文件名或参数请写在 -- 之后，例如 vessaro-cli " +
                   command.get_name() + " -- " + cards::EscapedName(arg.substr(0, 40)) + "）";
    return message;
}

// Command and option problems CLI11 reports in its own order, looked for in ours: what a person
// typed wrong first.
std::optional<std::string> FromArguments(const CLI::App& app,
                                         const std::vector<std::string>& args) {
    if (args.empty())
        return "应给出命令：" + Joined(CommandNames(app));
    const CLI::App* command = nullptr;
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (!command) {
            if (LooksLikeOption(arg)) {
                const std::string name = arg.substr(0, arg.find('='));
                if (name != "-h" && name != "--help" && name != "--version")
                    return "未知选项 " + Quoted(name) + "：命令之前只能用 --help 或 --version";
                continue;
            }
            const auto names = CommandNames(app);
            if (std::find(names.begin(), names.end(), arg) == names.end())
                return UnknownCommand(app, arg);
            command = app.get_subcommand(arg);
            continue;
        }
        if (LooksLikeOption(arg) && !command->get_option_no_throw(arg.substr(0, arg.find('='))))
            return UnknownOption(*command, arg);
    }
    if (!command)
        return "应给出命令：" + Joined(CommandNames(app));
    return std::nullopt;
}

struct Translation {
    std::regex pattern;
    std::string chinese; // $1, $2 … for the parts
};

// Names (of options, arguments, types) are ASCII; what a person typed may be anything, so only
// the value parts match any character.
const std::vector<Translation>& Translations() {
    static const std::string name = "([ -~]+)";
    static const std::vector<Translation> translations = {
        {std::regex("^" + name + ": (\\d+) required " + name + " missing$"),
         "$1 缺少值（应为 $3）"},
        {std::regex("^" + name + ": At least (\\d+) required but received (\\d+)$"),
         "$1 应有 $2 个值，只给了 $3 个"},
        {std::regex("^" + name + ": At Most 1 required but received (\\d+)$"),
         "$1 只能给一次（给了 $2 次）"},
        {std::regex("^" + name + ": At Most (\\d+) required but received (\\d+)$"),
         "$1 最多 $2 个值，给了 $3 个"},
        {std::regex("^Expected exactly (\\d+) arguments to " + name + ", got (\\d+)$"),
         "$2 应有 $1 个值，给了 $3 个"},
        {std::regex("^Expected at least (\\d+) arguments to " + name + ", got (\\d+)$"),
         "$2 至少应有 $1 个值，给了 $3 个"},
        {std::regex("^" + name + " is required$"), "缺少 $1"},
        {std::regex("^" + name + " excludes " + name + "$"), "$1 与 $2 不能同时使用"},
        {std::regex("^" + name + " requires " + name + "$"), "$1 须与 $2 一起使用"},
        {std::regex("^The following arguments? (?:was|were) not expected: (.*)$"),
         "多余的参数：$1"},
        {std::regex("^" + name + ": too many inputs for a flag$"), "$1 是开关，不带值"},
        {std::regex("^Could not convert: " + name + " = (.*)$"), "$1 的值无效：$2"},
        {std::regex("^The value (.*) is not an allowed value for " + name + "$"),
         "$2 的值无效：$1"},
        {std::regex("^" + name + ": Should be true/false or a number$"), "$1 是开关，不带值"},
        {std::regex("^" + name + " was given a disallowed flag override$"), "$1 是开关，不带值"},
    };
    return translations;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Translated(const std::string& what) {
    // CLI11's sentences may quote what a person typed, in any script: they are matched first.
    for (const Translation& translation : Translations()) {
        if (std::regex_match(what, translation.pattern))
            return std::regex_replace(what, translation.pattern, translation.chinese);
    }
    // The program's own checks already speak Chinese ("--gpb: 应为 2 位十六进制数字…").
    if (!IsAscii(what))
        return what;
    return "命令行有误（" + what + "）";
}

} // namespace

std::optional<std::string> NearestName(const std::string& word,
                                       const std::vector<std::string>& candidates) {
    std::optional<std::string> nearest;
    std::size_t best = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = EditDistance(word, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string UsageErrorMessage(const CLI::App& app, const CLI::Error& error,
                              const std::vector<std::string>& args) {
    if (auto message = FromArguments(app, args))
        return *message;
    // CLI11 names the extra arguments last first; they are said as they were typed.
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        std::string extras;
        for (const std::string& extra : app.remaining(true))
            extras += (extras.empty() ? "" : "、") + cards::Quoted(extra);
        if (!extras.empty())
            return cards::Excerpt("多余的参数：" + extras, 200);
    }
    return Translated(cards::Excerpt(error.what(), 200));
}

} // namespace vessaro::cli
