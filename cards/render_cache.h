// SPDX-License-Identifier: GPL-3.0-or-later
// Dumps checked in one call share most of their trailers (factory trailers above all), and a
// sector's rendering depends on nothing else: each distinct one is rendered once. Sectors with
// keys of their own never repeat, so the cache holds a bounded number and starts afresh when
// full: its memory stays that of a few hundred dumps however many are checked.
#pragma once

#include <string>
#include <unordered_map>

#include "cards/sector_report.h"

namespace vessaro::cards {

class RenderCache {
public:
    // The sector's JSON object, serialized.
    const std::string& SectorJson(const cards::SectorReport& sector);
    // The sector's heading and its block-group tables, for people.
    const std::string& SectorText(const cards::SectorReport& sector);

    static constexpr std::size_t kMaxEntries = 4096;

private:
    static std::string Key(const cards::SectorReport& sector);
    static const std::string& Render(std::unordered_map<std::string, std::string>& cache,
                                     const cards::SectorReport& sector,
                                     std::string (*render)(const cards::SectorReport&));

    std::unordered_map<std::string, std::string> json_, text_;
};

} // namespace vessaro::cards
