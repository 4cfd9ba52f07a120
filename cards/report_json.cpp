// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/report_json.h"

#include "cards/report_contents.h"
#include "rules/access_tables.h"

namespace vessaro::cards {
namespace {

// Turns card reports, findings and read failures into JSON objects with a fixed field order, and
// writes a whole card as a single line. SectorEntryJson puts a sector's position in front of the
// fields from SectorJson, and the cache keeps that object as text. WriteCardJsonLine then splices
// those texts between the caller's opening fields and the findings. Absent values become null,
// except that block groups are left out unless the verdict is valid.
constexpr const char* kDataConditionNames[] = {"read", "write", "increment", "decrement"};
// Name i belongs to digit i of a group's conditions, so the order must follow the digits, and a
// group may have no more conditions than its table has names.
constexpr const char* kTrailerConditionNames[] = {"key_a_read",   "key_a_write", "access_read",
                                                  "access_write", "key_b_read",  "key_b_write"};

Json OptionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json GroupJson(const cards::AccessGroup& group, bool trailer) {
    Json json;
    json["blocks"] = std::vector<int>(group.blocks.begin(), group.blocks.end());
    json["bits"] = BitKey(group.bits);
    const char* const* names = trailer ? kTrailerConditionNames : kDataConditionNames;
    for (std::size_t i = 0; i < group.conditions.size(); ++i)
        json[names[i]] = kConditionNames[static_cast<std::size_t>(KeyDigit(group.conditions, i))];
    return json;
}

} // namespace

Json SectorJson(const cards::SectorReport& sector, bool withKeys) {
    Json json;
    json["access"] = OptionalText(sector.access);
    json["verdict"] = cards::VerdictName(sector.verdict);
    json["flaws"] = Json::array();
    for (const BitFlaw& flaw : sector.flaws)
        json["flaws"].push_back({{"block", flaw.block}, {"bit", flaw.bit}});
    // For other verdicts the "groups" field is absent, not an empty array.
    if (sector.verdict == cards::Verdict::Valid) {
        json["groups"] = Json::array();
        // The trailer's group stands last, so with four groups only i = 3 takes the trailer's
        // condition names.
        for (std::size_t i = 0; i < sector.groups.size(); ++i)
            json["groups"].push_back(GroupJson(sector.groups[i], i + 1 == sector.groups.size()));
    }
    if (withKeys) {
        json["key_a"] = OptionalText(sector.keyA);
        json["key_b"] = OptionalText(sector.keyB);
    }
    return json;
}

Json FindingsJson(std::span<const cards::Finding> findings) {
    Json json = Json::array();
    for (const cards::Finding& finding : findings)
        json.push_back({{"level", cards::LevelName(finding.level)},
                        {"code", FindingCodeName(finding.code)},
                        {"sector", finding.sector ? Json(*finding.sector) : Json(nullptr)},
                        {"message", finding.message}});
    return json;
}

Json SectorEntryJson(const cards::SectorReport& sector) {
    // The JSON type keeps insertion order, so these two fields come first and update appends the
    // rest behind them.
    Json entry = {{"sector", sector.sector}, {"trailer_block", sector.trailerBlock}};
    entry.update(SectorJson(sector, true));
    return entry;
}

std::string_view ReportedFormat(const cards::CardReport& report) {
    return report.origin == DumpOrigin::Card ? "card" : FormatName(report.format);
}

void WriteCardJsonLine(std::ostream& out, const std::string& file, const cards::CardReport& report,
                       RenderCache& cache) {
    // Every value is serialized by the JSON library; only the sectors' array is joined here,
    // from the objects the cache keeps.
    WriteCardJsonLine(out,
                      Json{{"file", file},
                           {"format", ReportedFormat(report)},
                           {"card", CardName(report.card)},
                           {"uid", OptionalText(report.uid)}},
                      report, cache);
}

void WriteCardJsonLine(std::ostream& out, const Json& head, const CardReport& report,
                       RenderCache& cache) {
    std::string opening = JsonLine(head);
    opening.pop_back(); // the closing brace
    out << opening << ",\"sectors\":[";
    for (std::size_t i = 0; i < report.sectors.size(); ++i)
        out << (i > 0 ? "," : "") << cache.SectorJson(report.sectors[i]);
    out << "],\"findings\":" << JsonLine(FindingsJson(report.findings)) << ','
        << ContentsJsonFields(report) << "}\n";
}

Json ReadErrorJson(const std::string& file, const std::string& message,
                   const cards::ReadError& error) {
    const std::optional<std::size_t>& line = error.params.line;
    const std::optional<std::size_t>& offset = error.params.offset;
    return {{"file", file},
            {"error",
             {{"message", message},
              {"line", line ? Json(*line) : Json(nullptr)},
              {"offset", offset ? Json(*offset) : Json(nullptr)}}}};
}

Json FileErrorJson(const std::string& file, const std::string& message) {
    // The same shape as a read error, with null for the places, so a script can handle both alike.
    return {{"file", file},
            {"error", {{"message", message}, {"line", nullptr}, {"offset", nullptr}}}};
}

std::string JsonLine(const Json& json) {
    // A negative indent selects the compact form, which puts no line breaks between fields.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace vessaro::cards
