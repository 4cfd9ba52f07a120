// SPDX-License-Identifier: GPL-3.0-or-later
// The report as JSON, for scripts: English field names, upper-case hex, one object a line.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>

#include "cards/dump_readers.h"
#include "cards/render_cache.h"
#include "cards/sector_report.h"

namespace vessaro::cards {

using Json = nlohmann::ordered_json;

Json SectorJson(const cards::SectorReport& sector, bool withKeys);
Json FindingsJson(std::span<const cards::Finding> findings);
// A sector of a card: its number and trailer block, then the fields above.
Json SectorEntryJson(const cards::SectorReport& sector);
// The report's "format": the file's format, or "card" for what was read from a card.
std::string_view ReportedFormat(const cards::CardReport& report);
// The card as one line of JSON, each sector's object taken from `cache`.
void WriteCardJsonLine(std::ostream& out, const std::string& file, const cards::CardReport& report,
                       RenderCache& cache);
// The same with the opening fields given (where the card came from).
void WriteCardJsonLine(std::ostream& out, const Json& head, const CardReport& report,
                       RenderCache& cache);
// A file that is no dump: its sentence (texts/dump_texts.h) and where the reading stopped.
Json ReadErrorJson(const std::string& file, const std::string& message, const ReadError& error);
Json FileErrorJson(const std::string& file, const std::string& message);

// One line; bytes that are not UTF-8 (from a file name, say) are replaced, never thrown on.
std::string JsonLine(const Json& json);

} // namespace vessaro::cards
