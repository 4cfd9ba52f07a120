// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/report_text.h"

#include <algorithm>
#include <array>

#include "cards/report_contents.h"
#include "rules/access_tables.h"

namespace vessaro::cards {
namespace {

// Lays out card reports as text for a terminal, with columns aligned by the cells that characters
// take up, not by their bytes. Group rows are arrays of string views over texts held by the
// caller; AppendTable measures the cells first and pads them in a second pass. PrintCard writes
// the heading line and PrintCardBody the card-wide findings, then each sector's cached text
// followed by its own findings, and last the totals. The tables need the four groups that a valid
// sector has.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at++]);
    // The lead byte tells how many bytes follow, and the mask keeps its payload bits. E5 9D 97 has
    // two more: E5 & 0F gives 5, then 15D, then 5757, which is 块.
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
    // A text that ends inside a character stops the loop early, so the position never passes the
    // end.
    for (; extra > 0 && at < text.size(); --extra)
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    return code;
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string Bits(const AccessBits& bits) {
    return BitKey(bits);
}

// An ASCII hyphen: terminals give the en dash one cell or two, and CJK ones mostly two.
std::string BlockRange(int first, int last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

std::string BlockRange(std::span<const int> blocks) {
    // Only the two ends are looked at, so the blocks must be consecutive, ascending and not empty:
    // 4, 5, 6 gives "4-6".
    return BlockRange(blocks.front(), blocks.back());
}

// After the blocks and the bits, the columns stand in the order of the condition digits, because
// GroupRow fills them by position.
constexpr std::array<std::string_view, 6> kDataHeader = {"数据块", "C1C2C3", "读",
                                                         "写",     "加值",   "减值、值转移"};
constexpr std::array<std::string_view, 8> kTrailerHeader = {
    "密码块", "C1C2C3", "A密码读", "A密码写", "控制字节读", "控制字节写", "B密码读", "B密码写"};

// The cells of a group's row: its blocks, its bits, then a condition name a column.
template <std::size_t N>
std::array<std::string_view, N> GroupRow(const cards::AccessGroup& group, const std::string& blocks,
                                         const std::string& bits) {
    std::array<std::string_view, N> row{};
    // The row only views these two strings, so the caller must keep them alive until the table is
    // written.
    row[0] = blocks;
    row[1] = bits;
    for (std::size_t i = 0; i < group.conditions.size() && i + 2 < N; ++i)
        row[i + 2] = kConditionNames[static_cast<std::size_t>(KeyDigit(group.conditions, i))];
    return row;
}

// The widths are indexed by column without a check, so no row given to AppendTable may have more
// cells than this.
constexpr std::size_t kMaxColumns = 8;
using ColumnWidths = std::array<std::size_t, kMaxColumns>;

// Rows of cells (any range of ranges of string views), columns padded to the widest cell and
// to at least `least`.
template <typename Rows>
void AppendTable(std::string& text, const Rows& rows, std::string_view indent,
                 const ColumnWidths& least = {}) {
    ColumnWidths widths = least;
    std::vector<std::size_t> cellWidths; // row by row, each cell measured once
    for (const auto& row : rows) {
        std::size_t i = 0;
        for (std::string_view cell : row) {
            cellWidths.push_back(DisplayWidth(cell));
            widths[i] = std::max(widths[i], cellWidths.back());
            ++i;
        }
    }
    // Counts on across the rows in the order of the first pass, so that each cell meets its own
    // measured width.
    std::size_t cell = 0;
    for (const auto& row : rows) {
        text += indent;
        std::size_t i = 0;
        for (std::string_view content : row) {
            text += content;
            // The last cell gets no padding, which keeps blanks off the line's end. In a column 6
            // cells wide, "0" is followed by 6 - 1 + 2 = 7 blanks.
            if (++i < std::size(row))
                text.append(widths[i - 1] - cellWidths[cell] + 2, ' ');
            ++cell;
        }
        text += '\n';
    }
}

void AppendGroups(std::string& text, const std::vector<cards::AccessGroup>& groups) {
    // These own the texts that the rows below view, so they must last until both tables are
    // appended.
    std::array<std::string, 4> blocks, bits;
    for (std::size_t g = 0; g < groups.size() && g < 4; ++g) {
        blocks[g] = BlockRange(groups[g].blocks);
        bits[g] = Bits(groups[g].bits);
    }
    // Groups 0 to 3 are read here whatever the loop above found, so the caller must pass all four;
    // callers check for a valid verdict first.
    const std::array<std::array<std::string_view, 6>, 4> data = {
        kDataHeader, GroupRow<6>(groups[0], blocks[0], bits[0]),
        GroupRow<6>(groups[1], blocks[1], bits[1]), GroupRow<6>(groups[2], blocks[2], bits[2])};
    const std::array<std::array<std::string_view, 8>, 2> trailer = {
        kTrailerHeader, GroupRow<8>(groups[3], blocks[3], bits[3])};
    // The two tables share their first column's width, so that C1C2C3 stands in one column.
    ColumnWidths first{};
    for (std::string_view cell :
         {data[0][0], data[1][0], data[2][0], data[3][0], trailer[0][0], trailer[1][0]})
        first[0] = std::max(first[0], DisplayWidth(cell));
    AppendTable(text, data, "  ", first);
    AppendTable(text, trailer, "  ", first);
}

std::string OrUnknown(const std::optional<std::string>& text) {
    return text ? *text : "未知";
}

} // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            ++width;
        } else {
            // NextCodePoint moves the position past the whole character, so this branch has no
            // step of its own.
            width += IsWide(NextCodePoint(text, at)) ? 2 : 1;
        }
    }
    return width;
}

void PrintTable(std::ostream& out, const std::vector<std::vector<std::string_view>>& rows,
                std::string_view indent) {
    std::string text;
    AppendTable(text, rows, indent);
    out << text;
}

void PrintFindings(std::ostream& out, std::span<const cards::Finding> findings,
                   std::string_view indent) {
    for (const cards::Finding& finding : findings)
        out << indent << cards::LevelLabel(finding.level) << ' ' << finding.message << '\n';
}

void PrintSector(std::ostream& out, const cards::SectorReport& sector,
                 std::span<const cards::Finding> findings) {
    if (sector.verdict == cards::Verdict::Valid) {
        std::string text;
        AppendGroups(text, sector.groups);
        out << text;
    }
    PrintFindings(out, findings, "  ");
}

namespace {

// The last line a person reads: how many sectors are fine and what must be looked at.
void PrintSummary(std::ostream& out, const cards::CardReport& report) {
    // Counted by enumerator value: verdicts run valid, blocked, unknown and levels info, warning,
    // danger, the order in which the line below reads them.
    std::array<int, 3> verdicts{}, levels{};
    for (const cards::SectorReport& sector : report.sectors)
        ++verdicts[static_cast<std::size_t>(sector.verdict)];
    for (const cards::Finding& finding : report.findings)
        ++levels[static_cast<std::size_t>(finding.level)];
    out << "\n共 " << report.sectors.size() << " 个扇区：" << verdicts[0] << " 个有效，"
        << verdicts[1] << " 个锁死，" << verdicts[2] << " 个未知；" << levels[2] << " 项危险，"
        << levels[1] << " 项警告，" << levels[0] << " 项提示。\n";
}

} // namespace

std::string SectorHeading(const cards::SectorReport& sector) {
    std::string text = "扇区 " + std::to_string(sector.sector) + "（块 " +
                       BlockRange(cards::FirstBlock(sector.sector), sector.trailerBlock) +
                       "）  控制字 " + OrUnknown(sector.access);
    // Unknown access bytes are all there is to say of an unknown verdict.
    if (sector.verdict != cards::Verdict::Unknown || sector.access)
        text += "  " + std::string(cards::VerdictLabel(sector.verdict));
    return text + "  " + KeysText(sector);
}

std::string KeysText(const cards::SectorReport& sector) {
    return "A密码 " + OrUnknown(sector.keyA) + "  B密码 " + OrUnknown(sector.keyB);
}

std::string SectorHeadingAndTables(const cards::SectorReport& sector) {
    std::string text(1, '\n'); // not "\n" + …, which GCC 12 at -O3 warns of (-Wrestrict)
    text.append(SectorHeading(sector)).push_back('\n');
    if (sector.verdict == cards::Verdict::Valid)
        AppendGroups(text, sector.groups);
    return text;
}

void PrintCard(std::ostream& out, const std::string& file, const cards::CardReport& report,
               RenderCache& cache) {
    out << file << "：" << CardName(report.card) << " 卡，格式 " << FormatName(report.format)
        << "，UID " << OrUnknown(report.uid) << '\n';
    PrintCardBody(out, report, cache);
}

void PrintCardBody(std::ostream& out, const CardReport& report, RenderCache& cache) {
    std::vector<Finding> cardWide;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(cardWide),
                 [](const cards::Finding& f) { return !f.sector; });
    PrintFindings(out, cardWide, "");
    for (const cards::SectorReport& sector : report.sectors) {
        std::vector<cards::Finding> own;
        std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(own),
                     [&](const cards::Finding& f) { return f.sector == sector.sector; });
        out << cache.SectorText(sector);
        PrintFindings(out, own, "  ");
    }
    PrintContents(out, report);
    PrintSummary(out, report);
}

} // namespace vessaro::cards
