// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/validators.h"

#include <cctype>
#include <optional>

#include "cards/display_text.h"
#include "cards/dump.h"
#include "rules/hex.h"
#include "rules/presets.h"

namespace vessaro::cli {

using cards::Quoted;

CLI::Validator TripleValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            const bool bits =
                value.size() == 3 && value.find_first_not_of("01") == std::string::npos;
            return bits ? std::string() : "控制位应为三位 0 或 1（C1C2C3），实为 " + Quoted(value);
        },
        "");
}

CLI::Validator HexValidator(std::size_t digits) {
    return CLI::Validator(
        [digits](std::string& value) -> std::string {
            const bool hex = value.size() == digits &&
                             ParseHex(value, HexBytes::Exactly(digits / 2)).has_value();
            return hex ? std::string()
                       : "应为 " + std::to_string(digits) + " 位十六进制数字，实为 " +
                             Quoted(value);
        },
        "");
}

CLI::Validator PresetValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (FindPreset(value))
                return {};
            std::string names;
            for (const Preset& preset : Presets())
                names += (names.empty() ? "" : "、") + std::string(preset.name);
            return "没有名为 " + Quoted(value) + " 的常用配置，可用：" + names;
        },
        "");
}

CLI::Validator FormatValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return cards::FormatNamed(value)
                       ? std::string()
                       : "格式应为 bin、eml、json、mct 或 nfc，实为 " + Quoted(value);
        },
        "");
}

CLI::Validator RangeValidator(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& value) -> std::string {
            const bool digits = !value.empty() && value.size() <= 4 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoi(value) >= low && std::stoi(value) <= high)
                return {};
            return "应为 " + std::to_string(low) + " 到 " + std::to_string(high) +
                   " 的整数，实为 " + Quoted(value);
        },
        "");
}

namespace {

// The sectors of `list`, or nothing when it is not a list of numbers and ranges.
std::optional<std::set<int>> ParseSectorList(std::string_view list) {
    std::set<int> sectors;
    std::size_t at = 0;
    const auto number = [&]() -> std::optional<int> {
        const std::size_t start = at;
        while (at < list.size() && at - start < 3 &&
               std::isdigit(static_cast<unsigned char>(list[at])))
            ++at;
        if (at == start || at - start > 2)
            return std::nullopt;
        return std::stoi(std::string(list.substr(start, at - start)));
    };
    for (;;) {
        const std::optional<int> first = number();
        std::optional<int> last = first;
        if (first && at < list.size() && list[at] == '-') {
            ++at;
            last = number();
        }
        if (!first || !last || *last < *first || *last >= cards::kMaxSectors)
            return std::nullopt;
        for (int sector = *first; sector <= *last; ++sector)
            sectors.insert(sector);
        if (at == list.size())
            return sectors;
        if (list[at++] != ',')
            return std::nullopt;
    }
}

} // namespace

CLI::Validator SectorListValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.find_first_not_of(" \t") == std::string::npos)
                return "扇区列表为空（要写所有扇区，请不给 --sectors）";
            if (SectorsOfList(value))
                return {};
            return "应为 0 到 " + std::to_string(cards::kMaxSectors - 1) +
                   " 的扇区号或范围，以逗号分隔，如 0,3-5，实为 " + Quoted(value);
        },
        "");
}

std::optional<std::set<int>> SectorsOfList(std::string_view list) {
    if (list.find_first_not_of(" \t") == std::string_view::npos)
        return std::nullopt;
    return ParseSectorList(list);
}

CLI::Validator FileNameValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return value.empty() ? "文件名为空" : std::string();
        },
        "");
}

CLI::Validator ReportBesideValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty())
                return "文件名为空";
            return value == "-" ? "不能为 -：标准输出用来输出报告（名为 - 的文件请写作 ./-；"
                                  "要把卡片数据写到标准输出，请用 vessaro-cli convert）"
                                : std::string();
        },
        "");
}

std::string UnknownExtensionMessage(std::string_view file) {
    return "无法由 " + Quoted(file, 80) +
           " 的扩展名判断格式（.bin .mfd .eml .json .mct .txt .nfc），请用 --to 指定";
}

} // namespace vessaro::cli
