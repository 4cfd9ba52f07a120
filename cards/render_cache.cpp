// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/render_cache.h"

#include "cards/report_json.h"
#include "cards/report_text.h"

namespace vessaro::cards {

// Everything a sector's rendering shows: bytes 6 to 8 may be known while byte 9 is not, so the
// bits and flaws count on their own.
std::string RenderCache::Key(const cards::SectorReport& sector) {
    std::string key;
    key.reserve(48);
    // Both renderings print the sector number, so equal trailers in two sectors make two entries.
    key += static_cast<char>(sector.sector);
    key += static_cast<char>(sector.verdict);
    // The slash ends each part, and a missing text adds "-/", so no part can run into the next.
    for (const auto* part : {&sector.access, &sector.keyA, &sector.keyB})
        key.append(part->has_value() ? **part : "-").push_back('/');
    for (const cards::AccessGroup& group : sector.groups)
        key += static_cast<char>('0' + group.bits.C1 * 4 + group.bits.C2 * 2 + group.bits.C3);
    // Block 2 with bit 3 adds "11,"; the comma keeps 1 followed by 1 apart from 11.
    for (const BitFlaw& flaw : sector.flaws)
        key += std::to_string(flaw.block * 4 + flaw.bit) + ',';
    return key;
}

const std::string& RenderCache::Render(std::unordered_map<std::string, std::string>& cache,
                                       const cards::SectorReport& sector,
                                       std::string (*render)(const cards::SectorReport&)) {
    std::string key = Key(sector);
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    // Emptying the map ends every reference handed out before, so a caller must finish with one
    // text before asking for the next. A hit never clears, and growth of the map leaves references
    // to its elements intact.
    if (cache.size() >= kMaxEntries)
        cache.clear();
    return cache.emplace(std::move(key), render(sector)).first->second;
}

const std::string& RenderCache::SectorJson(const cards::SectorReport& sector) {
    return Render(json_, sector,
                  [](const cards::SectorReport& s) { return JsonLine(SectorEntryJson(s)); });
}

const std::string& RenderCache::SectorText(const cards::SectorReport& sector) {
    return Render(text_, sector, &SectorHeadingAndTables);
}

} // namespace vessaro::cards
