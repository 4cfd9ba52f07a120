// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <stdexcept>

#include "cli/contents_commands.h"
#include "cli/dump_commands.h"
#include "cli/reader_commands.h"
#include "cli/rules_commands.h"
#include "texts/serial_device.h"

namespace vessaro::cli {

void CommandRuns::Set(CLI::App* command, CommandRun run, std::function<void()> check) {
    runs_[command] = std::move(run);
    if (check)
        command->callback(std::move(check));
}

const CommandRun* CommandRuns::Parsed(const CLI::App& app) const {
    for (const CLI::App* command : app.get_subcommands()) {
        const auto run = runs_.find(command);
        if (run != runs_.end())
            return &run->second;
    }
    return nullptr;
}

// The order of --help's list of commands.
const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table = {
        {"decode", AddDecode,
         R"(  vessaro-cli decode FF078069
  vessaro-cli decode --json "FF 07 80 69"
  vessaro-cli decode A0A1A2A3A4A5FF078069B0B1B2B3B4B5   整个密码块)"},
        {"encode", AddEncode,
         R"(  vessaro-cli encode 000 000 000 001             输出 FF078069
  vessaro-cli encode --gpb 00 100 100 100 011    输出 78778800
  vessaro-cli encode --preset value-blocks)"},
        {"trailer", AddTrailer,
         R"(  vessaro-cli trailer FF078069
  vessaro-cli trailer --key-b A0A1A2A3A4A5 --preset keyb-managed)"},
        {"presets", AddPresets,
         R"(  vessaro-cli presets
  vessaro-cli presets --json)"},
        {"check", AddCheck,
         R"(  vessaro-cli check hf-mf-1A2B3C4D-dump.bin
  vessaro-cli check --json *.mfd > report.jsonl   每个文件一行 JSON
  vessaro-cli check --format eml - < dump.eml)"},
        {"convert", AddConvert,
         R"(  vessaro-cli convert dump.mct -o dump.nfc
  vessaro-cli convert --to eml dump.json > dump.eml
  vessaro-cli convert --fill FF dump.mct -o dump.bin   未知字节填 FF，填后照常检查)"},
        {"edit", AddEdit,
         R"(  vessaro-cli edit dump.bin --sector 1 --preset keyb-managed --key-b A0A1A2A3A4A5
  vessaro-cli edit dump.mct --sector 2 --access 7F078869 -o new.mct
  vessaro-cli edit dump.eml --sector 0 A0A1A2A3A4A5787788C1B0B1B2B3B4B5)"},
        {"diff", AddDiff,
         R"(  vessaro-cli diff card-template.mct issued.bin --ignore-keys   发出的卡与配置的样卡
  vessaro-cli diff before.bin after.bin                          消费前后，值块的变化
  vessaro-cli diff --json --ignore-block0 a.nfc b.json)"},
        {"uid", AddUid,
         R"(  vessaro-cli uid A1B2C3D4                 各种卡号格式
  vessaro-cli uid --wait 10                读卡器上卡片的卡号（不用密码）
  vessaro-cli uid --json "04 11 22 33 A1 B2 C3")"},
        {"readers", AddReaders,
         R"(  vessaro-cli readers
  vessaro-cli readers --json)"},
        {"read", AddRead,
         R"(  vessaro-cli read
  vessaro-cli read --wait 10 --keys my.keys -o card.mct
  vessaro-cli read --reader ACR --json --keys-from old.bin)"},
        {"write-trailer", AddWriteTrailer,
         R"(  vessaro-cli write-trailer --sector 1 --preset keyb-managed --key-b A0A1A2A3A4A5
  vessaro-cli write-trailer --sector 2 --keys my.keys A0A1A2A3A4A57F078869B0B1B2B3B4B5)"},
        {"write", AddWrite,
         R"(  vessaro-cli write card.mct --sectors 1-3
  vessaro-cli write card.bin --keys my.keys --json
  vessaro-cli write --block0 --reader )" VESSARO_SERIAL_CONNSTRING_EXAMPLE
         R"( card.bin   UID 可改写卡)"},
        {"magic", AddMagic,
         R"(  vessaro-cli magic
  vessaro-cli magic --reader )" VESSARO_SERIAL_CONNSTRING_EXAMPLE R"( --json
  vessaro-cli magic --restore-block0 card.bin   块 0 坏了的 gen1a 卡)"},
        {"issue", AddIssue,
         R"(  vessaro-cli issue site.toml --count 100        发 100 张，记录在 site.issued.jsonl
  vessaro-cli issue site.toml --dry-run            只检查手上的卡
  vessaro-cli issue site.toml --json --keys old.keys)"},
        {"format", AddFormat,
         R"(  vessaro-cli format --profile site.toml --yes    用配置的密码打开发过的卡并恢复
  vessaro-cli format --sectors 1-3 --keys my.keys)"},
        {"value", AddValue,
         R"(  vessaro-cli value get --sector 1 --block 0
  vessaro-cli value inc 100 --sector 1 --block 0 --keys site.keys --log purse.jsonl
  vessaro-cli value dec 0x10 --sector 1 --block 0 --to 1
  vessaro-cli value copy --sector 1 --block 1 --to 0 --yes   用完好的副本修补块)"},
        {"clone", AddClone,
         R"(  vessaro-cli clone card.bin --yes                        文件克隆到 UID 可改写卡
  vessaro-cli clone --from-reader ACR --to-reader )" VESSARO_SERIAL_CONNSTRING_EXAMPLE R"( --yes
  vessaro-cli clone card.bin --uid-only --yes             只写 UID)"},
        {"log", AddLog,
         R"(  vessaro-cli log site.issued.jsonl                列出发过的卡与汇总
  vessaro-cli log site.issued.jsonl --csv > cards.csv   给电子表格
  vessaro-cli log site.issued.jsonl --uid 1A2B3C4D)"},
        {"ndef", AddNdef,
         R"(  vessaro-cli ndef read
  vessaro-cli ndef write --uri https://example.com --save-keys card.keys
  vessaro-cli ndef write --text 你好 --language zh --key-b 4B1D0C3E5F72)"},
    };
    return table;
}

void AddCommands(CLI::App& app, CommandRuns& runs, const std::vector<CommandEntry>& table) {
    for (const CommandEntry& entry : table) {
        entry.add(app, runs);
        const auto commands = app.get_subcommands({});
        const auto named = std::find_if(commands.begin(), commands.end(), [&](const CLI::App* c) {
            return c->get_name() == entry.name;
        });
        if (named == commands.end() || !runs.Has(*named))
            throw std::logic_error("command table: \"" + std::string(entry.name) +
                                   "\" adds no subcommand of that name with a run");
    }
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!runs.Has(command))
            throw std::logic_error("command table: \"" + command->get_name() + "\" has no entry");
    }
}

} // namespace vessaro::cli
