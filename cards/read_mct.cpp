// SPDX-License-Identifier: GPL-3.0-or-later
// Phone-app text: "+Sector: N" and the sector's blocks under it, '-' for a digit the app could
// not read. Sectors the app could not read at all are left out of the file.
#include <algorithm>
#include <map>

#include "cards/reader_parts.h"

namespace vessaro::cards::detail {
namespace {

// Turns sector-grouped text into a Dump in two passes. CollectSectors walks the content lines
// once, holding on to the sector being filled, and stops with an error at the line where a
// malformed, repeated or short sector shows. ReadMct then picks the card from the highest sector
// found and writes the blocks. The collected lines are views into the content, so the content must
// stay alive until the blocks are written.
constexpr std::string_view kHeader = "+Sector: ";

std::optional<int> SectorNumber(std::string_view header) {
    if (!header.starts_with(kHeader))
        return std::nullopt;
    const std::string_view digits = header.substr(kHeader.size());
    const bool decimal =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // std::all_of is true for an empty range, so emptiness is tested apart. At most two digits
    // reach std::stoi, which therefore cannot overflow: "07" gives 7, and "40" fails the range
    // check below.
    if (digits.empty() || digits.size() > 2 || !decimal)
        return std::nullopt;
    const int sector = std::stoi(std::string(digits));
    return sector < kMaxSectors ? std::optional(sector) : std::nullopt;
}

bool IsBlockText(std::string_view text) {
    return text.size() == 2 * kBlockSize && std::all_of(text.begin(), text.end(), [](char c) {
               return HexDigitValue(c) >= 0 || c == '-';
           });
}

struct Sector {
    int number = -1;
    std::size_t headerLine = 0;
    std::vector<Line> blocks;

    // Meaningful only once number is set; the default -1 is no sector.
    std::size_t Expected() const { return static_cast<std::size_t>(BlocksInSector(number)); }
    bool Complete() const { return blocks.size() == Expected(); }
};

ReadError Incomplete(const Sector& sector, std::size_t line) {
    return LineError(line, ReadText::MctSectorShort,
                     {.count = sector.blocks.size(),
                      .sector = sector.number,
                      .expected = static_cast<int>(sector.Expected())});
}

std::variant<std::map<int, Sector>, ReadError> CollectSectors(const std::vector<Line>& lines) {
    std::map<int, Sector> sectors;
    Sector* current = nullptr;
    for (const Line& line : lines) {
        if (line.text.starts_with("+")) {
            const std::optional<int> number = SectorNumber(line.text);
            if (!number)
                return LineError(line.number, ReadText::MctBadHeader, {.found = Quoted(line.text)});
            if (current && !current->Complete())
                return Incomplete(*current, line.number);
            if (auto earlier = sectors.find(*number); earlier != sectors.end())
                return LineError(line.number, ReadText::MctSectorRepeated,
                                 {.sector = *number, .earlierLine = earlier->second.headerLine});
            current = &sectors[*number];
            *current = {*number, line.number, {}};
        } else if (!current) {
            return LineError(line.number, ReadText::MctNoHeaderFirst, {.found = Quoted(line.text)});
        } else if (current->Complete()) {
            return LineError(line.number, ReadText::MctSectorFull,
                             {.found = Quoted(line.text),
                              .sector = current->number,
                              .expected = static_cast<int>(current->Expected())});
        } else if (!IsBlockText(line.text)) {
            return LineError(line.number, ReadText::MctNotABlock, {.found = Quoted(line.text)});
        } else {
            current->blocks.push_back(line);
        }
    }
    if (current && !current->Complete())
        return Incomplete(*current, lines.back().number);
    return sectors;
}

} // namespace

ReadResult ReadMct(std::string_view content) {
    auto collected = CollectSectors(ContentLines(content));
    if (auto* error = std::get_if<ReadError>(&collected))
        return *error;
    const auto& sectors = std::get<std::map<int, Sector>>(collected);
    if (sectors.empty())
        return LineError(LastLine(content), ReadText::MctNoSectors);
    Dump dump(DumpFormat::Mct, SmallestCardWithSector(sectors.rbegin()->first));
    for (const auto& [number, sector] : sectors) {
        for (std::size_t i = 0; i < sector.blocks.size(); ++i)
            SetBlockFromDigits(dump, FirstBlock(number) + static_cast<int>(i),
                               sector.blocks[i].text);
    }
    return dump;
}

} // namespace vessaro::cards::detail
