// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/dump_commands.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "cards/atomic_file.h"
#include "cards/display_text.h"
#include "cards/dump_edit.h"
#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cards/dump_writers.h"
#include "cards/file_lock.h"
#include "cards/report_text.h"
#include "cards/sector_report.h"
#include "cli/access_input.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/validators.h"
#include "rules/hex.h"
#include "rules/presets.h"
#include "texts/dump_texts.h"
#include "texts/file_texts.h"

namespace vessaro::cli {
namespace {

struct LoadedDump {
    std::string content; // the file's bytes
    cards::Dump dump;
};

// The dump in a file, or the exit code once the reason is told.
std::variant<LoadedDump, int> LoadDump(std::string_view command, const std::string& file,
                                       std::optional<cards::DumpFormat> format, Streams io) {
    cards::FileContent content = cards::ReadDumpFile(file);
    if (const auto* failure = std::get_if<cards::FileError>(&content)) {
        io.err << "vessaro-cli " << command << ": "
               << texts::Sentence(failure->text, failure->params) << '\n';
        return ExitOfFile(failure->failure);
    }
    cards::ReadResult read = cards::ReadDump(std::get<std::string>(content), format);
    if (const auto* error = std::get_if<cards::ReadError>(&read)) {
        io.err << "vessaro-cli " << command << ": "
               << texts::Sentence(cards::EscapedName(file), error->text, error->params) << '\n';
        return kExitBadData;
    }
    return LoadedDump{std::move(std::get<std::string>(content)),
                      std::move(std::get<cards::Dump>(read))};
}

void TellFindings(std::string_view command, std::span<const cards::Finding> findings,
                  cards::Level from, Streams io) {
    for (const cards::Finding& finding : findings) {
        if (finding.level < from)
            continue;
        io.err << "vessaro-cli " << command << ": " << cards::LevelLabel(finding.level) << ' ';
        if (finding.sector)
            io.err << "扇区 " << *finding.sector << "：";
        io.err << finding.message << '\n';
    }
}

// Writes the bytes to OUT, or to standard output without one; the exit code of a failure to
// write OUT. A failed write to standard output is main's to tell, once, whatever the command
// returns.
std::optional<int> Deliver(std::string_view command, const std::optional<std::string>& out,
                           const std::string& bytes, Streams io) {
    if (out) {
        if (const auto failure = cards::WriteFileLocked(*out, bytes)) {
            io.err << "vessaro-cli " << command << ": "
                   << texts::Sentence(failure->text, failure->params) << '\n';
            return kExitCantCreate;
        }
        return std::nullopt;
    }
    io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return std::nullopt;
}

// --- convert --------------------------------------------------------------------------------

struct ConvertOptions {
    std::string in;
    std::optional<std::string> out, format, to, fill;
    bool force = false;
};

std::variant<cards::DumpFormat, int> OutputFormat(const ConvertOptions& options, Streams io) {
    if (options.to)
        return *cards::FormatNamed(*options.to);
    if (options.out) {
        if (const auto format = cards::FormatOfFileName(*options.out))
            return *format;
        io.err << "vessaro-cli convert: " << UnknownExtensionMessage(*options.out) << '\n';
        return kExitUsage;
    }
    io.err << "vessaro-cli convert: 应给出 --to 格式（" << kFormatChoices
           << "），或带扩展名的 -o OUT\n";
    return kExitUsage;
}

int Convert(const ConvertOptions& options, Streams io) {
    const auto format = OutputFormat(options, io);
    if (const int* code = std::get_if<int>(&format))
        return *code;
    const cards::DumpFormat to = std::get<cards::DumpFormat>(format);
    if (!options.out && to == cards::DumpFormat::Bin && ::isatty(STDOUT_FILENO)) {
        io.err
            << "vessaro-cli convert: 原始二进制不写到终端：请用 -o OUT，或把标准输出重定向到文件\n";
        return kExitUsage;
    }
    auto loaded = LoadDump("convert", options.in,
                           options.format ? cards::FormatNamed(*options.format) : std::nullopt, io);
    if (const int* code = std::get_if<int>(&loaded))
        return *code;
    cards::SaveRequest request{to, std::nullopt, std::nullopt};
    if (options.fill)
        request.fill = Validated(ParseHexArray<1>(*options.fill), "--fill")[0];
    const auto prepared = cards::PrepareSave(std::get<LoadedDump>(loaded).dump, request);
    if (const auto* error = std::get_if<cards::WriteError>(&prepared)) {
        io.err << "vessaro-cli convert: " << cards::EscapedName(options.in) << ": "
               << texts::Sentence(error->text, error->params) << "（--fill HH）\n";
        return kExitBadData;
    }
    const cards::PreparedSave& save = std::get<cards::PreparedSave>(prepared);
    TellFindings("convert", save.report.findings, cards::Level::Warning, io);
    // A fill is checked as any dump is: every danger stops the conversion.
    const cards::Level level = cards::HighestLevel(save.report.findings);
    if (level == cards::Level::Danger && !options.force) {
        io.err << "vessaro-cli convert: 有危险，未转换；确认无误可加 --force\n";
        return kExitDanger;
    }
    if (const auto failed = Deliver("convert", options.out, save.bytes, io))
        return *failed;
    return level == cards::Level::Danger ? kExitClean : ExitFor(level);
}

// --- edit -----------------------------------------------------------------------------------

struct EditOptions {
    std::string file;
    int sector = 0;
    std::optional<std::string> access, preset, trailer, keyA, keyB, out;
    bool force = false;
};

// What the arguments put into the trailer. Six digits of access text keep the sector's byte 9,
// which is no access bit and may hold data of the card's issuer.
cards::TrailerChange ChangeOf(const AccessInput& input) {
    if (input.byte9Given)
        return input.trailer;
    cards::TrailerChange change;
    if (const auto keyA = input.trailer.KeyA())
        change.SetKeyA(*keyA);
    change.SetAccessBits(input.trailer.AccessBitBytes().value());
    if (const auto keyB = input.trailer.KeyB())
        change.SetKeyB(*keyB);
    return change;
}

void PrintEditedSector(const cards::CardReport& report, int sector, Streams io) {
    std::vector<cards::Finding> own;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(own),
                 [&](const cards::Finding& f) { return f.sector == sector; });
    const std::string text =
        SectorHeadingAndTables(report.sectors[static_cast<std::size_t>(sector)]);
    io.out << std::string_view(text).substr(text.starts_with('\n') ? 1 : 0);
    PrintFindings(io.out, own, "  ");
}

std::optional<int> RefusedOutput(const EditOptions& options, const cards::Dump& dump, Streams io) {
    // A .eml holding raw bytes would be refused by every tool that opens it.
    const auto named = options.out ? cards::FormatOfFileName(*options.out) : std::nullopt;
    if (!named || *named == dump.Format())
        return std::nullopt;
    io.err << "vessaro-cli edit: -o " << cards::Quoted(*options.out, 80) << " 的扩展名表示 "
           << cards::FormatName(*named) << " 格式，而 edit 按 FILE 的格式（"
           << cards::FormatName(dump.Format()) << "）写出：请换用 "
           << cards::FormatName(dump.Format())
           << " 格式的扩展名，或改完后用 vessaro-cli convert 转换\n";
    return kExitUsage;
}

int Edit(const EditOptions& options, Streams io) {
    if (options.file == "-" && !options.out) {
        io.err << "vessaro-cli edit: 从标准输入读入时应给出 -o OUT\n";
        return kExitUsage;
    }
    // Another edit of the file waits from this reading to the rename, so neither loses the
    // other's change.
    std::optional<cards::FileLock> lock;
    if (!options.out) {
        auto taken = cards::FileLock::Take(options.file);
        if (const auto* busy = std::get_if<cards::FileWriteError>(&taken)) {
            io.err << "vessaro-cli edit: " << texts::Sentence(busy->text, busy->params) << '\n';
            return kExitCantCreate;
        }
        lock.emplace(std::move(std::get<cards::FileLock>(taken)));
    }
    auto loaded = LoadDump("edit", options.file, std::nullopt, io);
    if (const int* code = std::get_if<int>(&loaded))
        return *code;
    LoadedDump& edited = std::get<LoadedDump>(loaded);
    if (const auto refused = RefusedOutput(options, edited.dump, io))
        return *refused;
    const cards::CardKind card = cards::ReportDump(edited.dump).card;
    if (options.sector < 0 || options.sector >= cards::SectorCount(card)) {
        io.err << "vessaro-cli edit: --sector " << options.sector << " 不在卡上："
               << cards::CardName(card) << " 卡的扇区为 0-" << cards::SectorCount(card) - 1 << '\n';
        return kExitUsage;
    }
    const auto given =
        TrailerOf({options.preset, options.access, options.trailer, options.keyA, options.keyB});
    if (const std::string* expected = std::get_if<std::string>(&given)) {
        io.err << "vessaro-cli edit: " << *expected << '\n';
        return kExitBadData;
    }
    const cards::TrailerChange change = ChangeOf(std::get<AccessInput>(given));
    if (const auto blocking = cards::BlockingChange(edited.dump, options.sector, change)) {
        io.err << "vessaro-cli edit: 扇区 " << options.sector << "：" << *blocking << '\n';
        if (!options.force) {
            io.err << "vessaro-cli edit: 会锁死扇区，未写入；确认无误可加 --force\n";
            return kExitDanger;
        }
    }
    cards::SetTrailer(edited.dump, options.sector, change);
    // In place only the trailer's text changes; OUT gets the report's card, as convert writes it.
    cards::SaveRequest request{edited.dump.Format(), std::nullopt, std::nullopt};
    if (!options.out)
        request.replacing = edited.content;
    const auto prepared = cards::PrepareSave(edited.dump, request);
    if (const auto* error = std::get_if<cards::WriteError>(&prepared)) {
        io.err << "vessaro-cli edit: " << cards::EscapedName(options.file) << ": "
               << texts::Sentence(error->text, error->params) << '\n';
        return kExitBadData;
    }
    const cards::PreparedSave& save = std::get<cards::PreparedSave>(prepared);
    // In place the lock is held already.
    const auto failure = options.out ? cards::WriteFileLocked(*options.out, save.bytes)
                                     : cards::WriteFileAtomically(options.file, save.bytes);
    if (failure) {
        io.err << "vessaro-cli edit: " << texts::Sentence(failure->text, failure->params) << '\n';
        return kExitCantCreate;
    }
    lock.reset();
    PrintEditedSector(save.report, options.sector, io);
    return ExitFor(cards::HighestLevel(save.report.findings));
}

} // namespace

void AddConvert(CLI::App& app, CommandRuns& runs) {
    auto options = std::make_shared<ConvertOptions>();
    auto* convert = app.add_subcommand(
        "convert", "把卡片数据转换为另一种格式；格式由 --to 或 OUT 的扩展名决定，"
                   "无 -o 时写到标准输出");
    convert->add_option("IN", options->in, "卡片数据文件，- 为标准输入")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    convert->add_option("-o", options->out, "输出文件（原子写入），- 为标准输出")
        ->check(FileNameValidator())
        ->type_name("OUT");
    convert->add_option("--format", options->format, "输入格式，不自动识别")
        ->check(FormatValidator())
        ->type_name(std::string(kFormatChoices));
    convert
        ->add_option("--to", options->to,
                     "输出格式，不给时按 OUT 的扩展名（.mfd 为 bin，.txt 为 mct）")
        ->check(FormatValidator())
        ->type_name(std::string(kFormatChoices));
    convert
        ->add_option("--fill", options->fill,
                     "未知字节以此字节填入（bin、eml、json 没有占位符），两位十六进制")
        ->check(HexValidator(2))
        ->type_name("HH");
    convert->add_flag("--force", options->force, "即使有危险也写出（危险仍写到标准错误）");
    runs.Set(convert, [options](Streams io) {
        if (options->out == "-")
            options->out.reset();
        return Convert(*options, io);
    });
}

void AddEdit(CLI::App& app, CommandRuns& runs) {
    auto options = std::make_shared<EditOptions>();
    auto* edit = app.add_subcommand(
        "edit", "修改卡片数据中一个扇区的密码块（控制字及可选的密码），以原格式原子写回；"
                "会锁死扇区的控制字被拒绝");
    edit->add_option("FILE", options->file, "卡片数据文件，- 为标准输入（须有 -o）")
        ->required()
        ->check(FileNameValidator())
        ->type_name("");
    auto* trailer =
        edit->add_option("TRAILER32", options->trailer, "32 位完整密码块（A密码 + 控制字 + B密码）")
            ->type_name("");
    edit->add_option("--sector", options->sector, "扇区号")
        ->required()
        ->check(RangeValidator(0, cards::kMaxSectors - 1))
        ->type_name("N");
    auto* access =
        edit->add_option(
                "--access", options->access,
                "控制字：8 位写入字节 6–9；6 位写入字节 6–8，保留扇区的字节 9（读法同 decode）")
            ->type_name("TEXT");
    auto* preset = edit->add_option("--preset", options->preset, "使用常用配置")
                       ->check(PresetValidator())
                       ->type_name("NAME");
    access->excludes(preset)->excludes(trailer);
    preset->excludes(trailer);
    edit->add_option("--key-a", options->keyA, "A密码，12 位十六进制")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    edit->add_option("--key-b", options->keyB, "B密码，12 位十六进制")
        ->check(HexValidator(12))
        ->type_name("HEX12");
    edit->add_option("-o", options->out, "写到此文件（FILE 的格式），不改 FILE")
        ->check(ReportBesideValidator())
        ->type_name("OUT");
    edit->add_flag("--force", options->force, "即使会锁死扇区也写入（原因仍写到标准错误）");
    runs.Set(
        edit, [options](Streams io) { return Edit(*options, io); },
        [access, preset, trailer] {
            if (access->count() + preset->count() + trailer->count() == 0)
                throw CLI::RequiredError("应给出 --access TEXT、--preset NAME 或 TRAILER32",
                                         CLI::ExitCodes::RequiredError);
        });
}

} // namespace vessaro::cli
