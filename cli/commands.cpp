// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include <algorithm>
#include <cctype>

#include "cards/display_text.h"
#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cards/report_json.h"
#include "cards/report_text.h"
#include "cards/sector_report.h"
#include "cli/access_input.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/validators.h"
#include "rules/access_text.h"
#include "rules/hex.h"
#include "rules/presets.h"
#include "texts/dump_texts.h"
#include "texts/file_texts.h"

namespace vessaro::cli {

// The report renderings live with the report, in cards/.
using cards::FileErrorJson;
using cards::Json;
using cards::JsonLine;
using cards::PrintTable;
using cards::ReadErrorJson;
using cards::RenderCache;
namespace {

constexpr std::string_view kDefaultKey = "FFFFFFFFFFFF";

int BadText(std::string_view command, const std::string& text, Streams io) {
    io.err << "vessaro-cli " << command << ": " << kAccessInputExpected << "，实为 "
           << cards::Quoted(text) << '\n';
    return kExitBadData;
}

cards::TrailerReport ReportInput(const AccessInput& input) {
    return cards::ReportTrailer(input.trailer, input.wholeTrailer);
}

AccessBits TripleBits(const std::string& triple) {
    return {static_cast<std::int16_t>(triple[0] - '0'), static_cast<std::int16_t>(triple[1] - '0'),
            static_cast<std::int16_t>(triple[2] - '0')};
}

std::uint8_t HexByte(const std::string& hex) {
    return Validated(ParseHexArray<1>(hex), "--gpb")[0];
}

// The access text the trailer command starts from, or the exit code when there is none.
std::variant<AccessInput, int> TrailerInput(const TrailerOptions& options, Streams io) {
    if (options.preset) {
        const Preset* preset = FindPreset(*options.preset);
        if (preset == nullptr)
            throw std::logic_error("--preset passed its check but names no preset");
        return Validated(ParseAccessInput(PresetAccessText(*preset)), "--preset");
    }
    const std::optional<AccessInput> input = ParseAccessInput(*options.text);
    if (!input)
        return BadText("trailer", *options.text, io);
    return *input;
}

// Upper case, as every hex digit printed.
std::string TrailerKey(const std::optional<std::string>& option,
                       const std::optional<cards::Key>& inTrailer) {
    if (option) {
        std::string key = *option;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return key;
    }
    if (inTrailer)
        return cards::HexText(*inTrailer);
    return std::string(kDefaultKey);
}

// Reports one file; `separate` is set once a report for people has been printed, which the
// next one is set apart from by a blank line.
int CheckOne(const std::string& file, const CheckOptions& options, cards::DumpReporter& reporter,
             RenderCache& cache, bool& separate, Streams io) {
    const std::string name = cards::EscapedName(file);
    const cards::FileContent content = cards::ReadDumpFile(file);
    if (const auto* failure = std::get_if<cards::FileError>(&content)) {
        const std::string message = texts::Sentence(failure->text, failure->params);
        io.err << "vessaro-cli check: " << message << '\n';
        if (options.json)
            io.out << JsonLine(FileErrorJson(name, message)) << '\n';
        return ExitOfFile(failure->failure);
    }
    const cards::ReadResult read = cards::ReadDump(std::get<std::string>(content), options.format);
    if (const auto* error = std::get_if<cards::ReadError>(&read)) {
        const std::string message = texts::Sentence(name, error->text, error->params);
        io.err << "vessaro-cli check: " << message << '\n';
        if (options.json)
            io.out << JsonLine(ReadErrorJson(name, message, *error)) << '\n';
        return kExitBadData;
    }
    const cards::CardReport report = reporter.Report(std::get<cards::Dump>(read));
    if (options.json) {
        WriteCardJsonLine(io.out, name, report, cache);
    } else {
        if (separate)
            io.out << '\n';
        PrintCard(io.out, name, report, cache);
        separate = true;
    }
    return ExitFor(cards::HighestLevel(report.findings));
}

} // namespace

int Decode(const std::string& text, bool json, Streams io) {
    const std::optional<AccessInput> input = ParseAccessInput(text);
    if (!input)
        return BadText("decode", text, io);
    const cards::TrailerReport report = ReportInput(*input);
    if (json) {
        Json object = SectorJson(report.sector, input->wholeTrailer);
        object["findings"] = FindingsJson(report.findings);
        io.out << JsonLine(object) << '\n';
    } else {
        io.out << "控制字 " << report.sector.access.value_or("未知") << "  "
               << cards::VerdictLabel(report.sector.verdict);
        if (input->wholeTrailer)
            io.out << "  " << KeysText(report.sector);
        io.out << '\n';
        PrintSector(io.out, report.sector, report.findings);
    }
    return ExitFor(cards::HighestLevel(report.findings));
}

int Encode(const EncodeOptions& options, Streams io) {
    SectorBits bits{};
    std::uint8_t gpb = 0x69;
    if (options.preset) {
        const Preset* preset = FindPreset(*options.preset);
        bits = preset->bits;
        gpb = preset->gpb;
    } else {
        for (std::size_t block = 0; block < 4; ++block)
            bits[block] = TripleBits(options.triples[block]);
    }
    if (options.gpb)
        gpb = HexByte(*options.gpb);
    io.out << GenerateAccessText(bits, gpb) << '\n';
    return kExitClean;
}

int Trailer(const TrailerOptions& options, Streams io) {
    const auto started = TrailerInput(options, io);
    if (const int* code = std::get_if<int>(&started))
        return *code;
    const AccessInput& input = std::get<AccessInput>(started);
    const cards::TrailerReport report = ReportInput(input);
    const cards::Finding* blocked = FirstFinding(report.findings, cards::FindingCode::Blocked);
    if (blocked) {
        io.err << "vessaro-cli trailer: " << blocked->message << '\n';
        if (!options.force)
            return kExitDanger;
    }
    for (const cards::Finding& finding : report.findings) {
        if (finding.code != cards::FindingCode::Blocked)
            io.err << "vessaro-cli trailer: " << cards::LevelLabel(finding.level) << ' '
                   << finding.message << '\n';
    }
    io.out << TrailerKey(options.keyA, input.trailer.KeyA()) << *report.sector.access
           << TrailerKey(options.keyB, input.trailer.KeyB()) << '\n';
    return kExitClean;
}

int ListPresets(bool json, Streams io) {
    if (json) {
        Json list = Json::array();
        for (const Preset& preset : Presets())
            list.push_back({{"name", preset.name},
                            {"access", PresetAccessText(preset)},
                            {"description", preset.description}});
        io.out << JsonLine(Json{{"presets", list}}) << '\n';
        return kExitClean;
    }
    std::vector<std::string> texts;
    for (const Preset& preset : Presets())
        texts.push_back(PresetAccessText(preset));
    std::vector<std::vector<std::string_view>> rows = {{"名称", "控制字", "说明"}};
    for (std::size_t i = 0; i < Presets().size(); ++i)
        rows.push_back({Presets()[i].name, texts[i], Presets()[i].description});
    PrintTable(io.out, rows, "");
    return kExitClean;
}

int Check(const std::vector<std::string>& files, const CheckOptions& options, Streams io) {
    int worst = kExitClean;
    cards::DumpReporter reporter;
    RenderCache cache;
    bool separate = false;
    for (const std::string& file : files) {
        worst = std::max(worst, CheckOne(file, options, reporter, cache, separate, io));
        // Each report reaches a pipe whole as soon as it is done; once standard output fails
        // nothing further can be said there.
        if (!FlushOutput(io))
            break;
    }
    return worst;
}

} // namespace vessaro::cli
