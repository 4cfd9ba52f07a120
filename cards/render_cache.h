// SPDX-License-Identifier: GPL-3.0-or-later
// Dumps checked in one call share most of their trailers (factory trailers above all), and a
// sector's rendering depends on nothing else: each distinct one is rendered once.
#pragma once

#include <string>
#include <unordered_map>

#include "cards/sector_report.h"

namespace vessaro::cards {

class RenderCache {
public:
    // The sector's JSON object, serialized.
    const std::string& SectorJson(const SectorReport& sector);
    // The sector's heading and its block-group tables, for people.
    const std::string& SectorText(const SectorReport& sector);

private:
    static std::string Key(const SectorReport& sector);

    std::unordered_map<std::string, std::string> json_, text_;
};

} // namespace vessaro::cards
