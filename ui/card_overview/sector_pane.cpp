// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/sector_pane.h"

#include <QStringList>

#include "cards/value_block.h"

namespace vessaro {
namespace {

constexpr std::size_t kKeyBytes = 6, kAccessEnd = 10;
constexpr char16_t kUnknownCharacter = u'·'; // '?' is a character a block may hold

QString HexByte(std::uint8_t byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// The bytes from `first` to `end`, blank-separated.
QString HexRun(const cards::Dump& dump, int block, std::size_t first, std::size_t end) {
    const auto bytes = dump.Block(block);
    const auto known = dump.KnownFlags(block);
    QStringList hex;
    for (std::size_t i = first; i < end; ++i)
        hex << (known[i] ? HexByte(bytes[i]) : QStringLiteral("??"));
    return hex.join(u' ');
}

QString Characters(const cards::Dump& dump, int block) {
    const auto bytes = dump.Block(block);
    const auto known = dump.KnownFlags(block);
    QString text;
    for (std::size_t i = 0; i < cards::kBlockSize; ++i) {
        if (!known[i])
            text += kUnknownCharacter;
        else
            text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? QChar(bytes[i]) : QChar(u'.');
    }
    return text;
}

QString BlockLine(const cards::Dump& dump, int block, bool trailer) {
    // The trailer's three parts stand apart by a second blank, so the line keeps its width.
    const QString hex = trailer ? HexRun(dump, block, 0, kKeyBytes) + QStringLiteral("  ") +
                                      HexRun(dump, block, kKeyBytes, kAccessEnd) +
                                      QStringLiteral("  ") +
                                      HexRun(dump, block, kAccessEnd, cards::kBlockSize)
                                : HexRun(dump, block, 0, cards::kBlockSize) + QStringLiteral("  ");
    return QStringLiteral("块 %1  %2  %3").arg(block, 3).arg(hex, Characters(dump, block));
}

QString Part(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("未知");
}

} // namespace

QString SectorPaneText(const cards::Dump& dump, const cards::SectorReport& sector) {
    QStringList lines;
    for (int block = cards::FirstBlock(sector.sector); block <= sector.trailerBlock; ++block)
        lines << BlockLine(dump, block, block == sector.trailerBlock);
    lines << QStringLiteral("密码块：A密码 %1，控制字节 %2，B密码 %3")
                 .arg(Part(sector.keyA), Part(sector.access), Part(sector.keyB));
    for (int block = cards::FirstBlock(sector.sector); block < sector.trailerBlock; ++block) {
        if (!dump.Known(block))
            continue;
        const auto bytes = dump.Block(block);
        if (const auto value = cards::DecodeValueBlock(bytes))
            lines << QStringLiteral("块 %1 是值块：值 %2，地址 %3")
                         .arg(block)
                         .arg(value->value)
                         .arg(HexByte(value->address));
    }
    return lines.join(u'\n');
}

} // namespace vessaro
