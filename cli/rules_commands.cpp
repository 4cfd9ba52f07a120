// SPDX-License-Identifier: GPL-3.0-or-later
// decode, encode, trailer, presets and check as entries of the command table: their options
// and what runs each.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/access_input.h"
#include "cli/command_table.h"
#include "cli/rules_commands.h"
#include "cli/validators.h"
#include "rules/presets.h"

namespace vessaro::cli {
namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " ") + part;
    return joined;
}

} // namespace

void AddDecode(CLI::App& app, CommandRuns& runs) {
    struct Options {
        std::vector<std::string> text;
        bool json = false;
    };
    const auto options = std::make_shared<Options>();
    auto* decode = app.add_subcommand(
        "decode", "解释控制字：8 位十六进制（字节 6–9）、6 位（字节 6–8）或 32 位完整密码块；"
                  "空格、: 和 - 忽略");
    decode->add_option("TEXT", options->text, "控制字")->required()->type_name("");
    decode->add_flag("--json", options->json, "以 JSON 输出");
    runs.Set(decode,
             [options](Streams io) { return Decode(Joined(options->text), options->json, io); });
}

void AddEncode(CLI::App& app, CommandRuns& runs) {
    const auto options = std::make_shared<EncodeOptions>();
    auto* encode = app.add_subcommand("encode", "由块 0–3 的控制位 C1C2C3 生成 8 位控制字");
    auto* triples = encode
                        ->add_option("B0 B1 B2 B3", options->triples,
                                     "块 0、1、2 和密码块 3 的控制位，例如 000 000 000 001")
                        ->expected(4)
                        ->check(TripleValidator())
                        ->type_name("C1C2C3");
    auto* preset = encode->add_option("--preset", options->preset, "使用常用配置")
                       ->check(PresetValidator())
                       ->type_name("NAME");
    triples->excludes(preset);
    encode->add_option("--gpb", options->gpb, "字节 9（GPB），两位十六进制，默认 69")
        ->check(HexValidator(2))
        ->type_name("HH");
    runs.Set(
        encode, [options](Streams io) { return Encode(*options, io); },
        [triples, preset] {
            if (triples->count() == 0 && preset->count() == 0)
                throw CLI::RequiredError("应给出四组控制位 B0 B1 B2 B3，或 --preset NAME",
                                         CLI::ExitCodes::RequiredError);
        });
}

void AddTrailer(CLI::App& app, CommandRuns& runs) {
    struct Options {
        TrailerOptions trailer;
        std::vector<std::string> text;
    };
    const auto options = std::make_shared<Options>();
    auto* trailer = app.add_subcommand(
        "trailer", "生成 32 位完整密码块（A密码 + 控制字 + B密码）；会锁死扇区的控制字被拒绝");
    auto* text = trailer->add_option("TEXT", options->text, "控制字，读法同 decode")->type_name("");
    auto* preset = trailer->add_option("--preset", options->trailer.preset, "使用常用配置")
                       ->check(PresetValidator())
                       ->type_name("NAME");
    text->excludes(preset);
    trailer->add_option("--key-a", options->trailer.keyA, "A密码，12 位十六进制，默认 FFFFFFFFFFFF")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    trailer->add_option("--key-b", options->trailer.keyB, "B密码，12 位十六进制，默认 FFFFFFFFFFFF")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    trailer->add_flag("--force", options->trailer.force,
                      "即使会锁死扇区也输出（原因仍写到标准错误）");
    runs.Set(
        trailer,
        [options](Streams io) {
            if (!options->text.empty())
                options->trailer.text = Joined(options->text);
            return Trailer(options->trailer, io);
        },
        [text, preset] {
            if (text->count() == 0 && preset->count() == 0)
                throw CLI::RequiredError("应给出控制字 TEXT，或 --preset NAME",
                                         CLI::ExitCodes::RequiredError);
        });
}

void AddPresets(CLI::App& app, CommandRuns& runs) {
    const auto json = std::make_shared<bool>(false);
    auto* presets = app.add_subcommand("presets", "列出常用配置");
    presets->add_flag("--json", *json, "以 JSON 输出");
    runs.Set(presets, [json](Streams io) { return ListPresets(*json, io); });
}

void AddCheck(CLI::App& app, CommandRuns& runs) {
    struct Options {
        std::vector<std::string> files;
        CheckOptions check;
        std::optional<std::string> format;
    };
    const auto options = std::make_shared<Options>();
    auto* check = app.add_subcommand(
        "check", "写卡之前检查卡片数据文件：每个扇区的控制字、是否锁死、密码、块 0 的 BCC；"
                 "FILE 为 - 时读标准输入");
    check->add_option("FILE", options->files, "卡片数据文件（.bin .mfd .eml .json .mct .nfc）")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    check->add_flag("--json", options->check.json, "每个文件输出一行 JSON");
    check->add_option("--format", options->format, "指定格式，不自动识别")
        ->check(FormatValidator())
        ->type_name(std::string(kFormatChoices));
    runs.Set(check, [options](Streams io) {
        if (options->format)
            options->check.format = cards::FormatNamed(*options->format);
        return Check(options->files, options->check, io);
    });
}

} // namespace vessaro::cli
