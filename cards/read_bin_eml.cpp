// SPDX-License-Identifier: GPL-3.0-or-later
// Raw binaries (no header, every block in order) and emulator text (one block a line).
#include "cards/reader_parts.h"

namespace vessaro::cards::detail {

ReadResult ReadBin(std::string_view content) {
    const std::optional<CardKind> card = CardWithBytes(content.size());
    if (!card)
        return ByteError(content.size(), "原始数据应为 320、1024、2048 或 4096 字节，此文件有 " +
                                             std::to_string(content.size()) +
                                             " 字节，不是任何一种卡的大小");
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
            return LineError(line.number,
                             "应为一个块的 32 位十六进制数字，实为 " + Quoted(line.text));
        blocks.push_back(std::move(digits));
    }
    const std::optional<CardKind> card = CardWithBlocks(blocks.size());
    if (!card)
        return LineError(LastLine(content), "块数应为 20、64、128 或 256，文件在此结束，共 " +
                                                std::to_string(blocks.size()) + " 块");
    Dump dump(DumpFormat::Eml, *card);
    for (std::size_t block = 0; block < blocks.size(); ++block)
        SetBlockFromDigits(dump, static_cast<int>(block), blocks[block]);
    return dump;
}

} // namespace vessaro::cards::detail
