// SPDX-License-Identifier: GPL-3.0-or-later
// Raw binaries (no header, every block in order) and emulator text (one block a line).
#include "cards/reader_parts.h"

namespace vessaro::cards::detail {

ReadResult ReadBin(std::string_view content) {
    const std::optional<CardKind> card = CardWithBytes(content.size());
    if (!card)
        return ByteError(content.size(), ReadText::BinarySize, {.count = content.size()});
    Dump dump(DumpFormat::Bin, *card);
    dump.SetBytes(0,
                  std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    return dump;
}

namespace {

// Emulator files may space out the digits; they are joined as the emulator joins them.
std::string WithoutBlanks(std::string_view text) {
    std::string joined;
    for (char c : text) {
        if (c != ' ' && c != '\t')
            joined += c;
    }
    return joined;
}

} // namespace

ReadResult ReadEml(std::string_view content) {
    std::vector<std::string> blocks;
    for (const Line& line : ContentLines(content)) {
        std::string digits = WithoutBlanks(line.text);
        if (digits.size() != 2 * kBlockSize || !IsHex(digits))
            return LineError(line.number, ReadText::EmlNotABlock, {.found = Quoted(line.text)});
        blocks.push_back(std::move(digits));
    }
    const std::optional<CardKind> card = CardWithBlocks(blocks.size());
    if (!card)
        return LineError(LastLine(content), ReadText::EmlBlockCount, {.count = blocks.size()});
    Dump dump(DumpFormat::Eml, *card);
    for (std::size_t block = 0; block < blocks.size(); ++block)
        SetBlockFromDigits(dump, static_cast<int>(block), blocks[block]);
    return dump;
}

} // namespace vessaro::cards::detail
