// SPDX-License-Identifier: GPL-3.0-or-later
// The report for people: Simplified Chinese with the window's terms, a table a sector, columns
// aligned for characters that take two cells in a terminal.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/render_cache.h"
#include "cards/sector_report.h"

namespace vessaro::cards {

// Terminal cells the UTF-8 text takes: two for East Asian wide characters, one otherwise.
std::size_t DisplayWidth(std::string_view text);

// Rows of cells, each column padded to its widest cell, two blanks between columns, every line
// indented by `indent`.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string_view>>& rows,
                std::string_view indent);

// The block groups' bits and conditions, then the sector's findings.
void PrintSector(std::ostream& out, const cards::SectorReport& sector,
                 std::span<const cards::Finding> findings);
void PrintFindings(std::ostream& out, std::span<const cards::Finding> findings,
                   std::string_view indent);
// "扇区 N（块 a-b）  控制字 …  有效  A密码 …  B密码 …".
std::string SectorHeading(const cards::SectorReport& sector);
// "A密码 …  B密码 …", 未知 for a placeholder.
std::string KeysText(const cards::SectorReport& sector);
// A blank line, the heading and, for a valid sector, its block-group tables.
std::string SectorHeadingAndTables(const cards::SectorReport& sector);
void PrintCard(std::ostream& out, const std::string& file, const cards::CardReport& report,
               RenderCache& cache);
// What follows the card's heading line: card-wide findings, the sectors, the summary.
void PrintCardBody(std::ostream& out, const CardReport& report, RenderCache& cache);

} // namespace vessaro::cards
