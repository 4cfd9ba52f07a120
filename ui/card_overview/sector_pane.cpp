// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/sector_pane.h"

#include <QStringList>

#include <algorithm>

#include "cards/report_contents.h"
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

// The records of the NDEF messages the card holds, where this sector is one of its NDEF
// sectors: a message runs across them all, so each of them shows it whole.
void AddNdefLines(QStringList& lines, const cards::CardReport& card, int sector) {
    if (!card.ndef)
        return;
    const auto& sectors = card.ndef->sectors;
    if (std::find(sectors.begin(), sectors.end(), sector) == sectors.end())
        return;
    QStringList numbers;
    for (int s : sectors)
        numbers << QString::number(s);
    lines << QStringLiteral("NDEF（扇区 %1）：").arg(numbers.join(u'、'));
    if (card.ndef->messages.empty())
        lines << QStringLiteral("  没有 NDEF 消息");
    int message = 0;
    for (const cards::NdefMessage& ndef : card.ndef->messages) {
        ++message;
        int record = 0;
        for (const cards::NdefRecord& each : ndef.records)
            lines << QStringLiteral("  消息 %1 记录 %2  %3")
                         .arg(message)
                         .arg(++record)
                         .arg(QString::fromStdString(cards::NdefRecordText(each)));
    }
    for (const cards::Finding& finding : card.ndef->findings)
        lines << QStringLiteral("  ") + QString::fromStdString(finding.message);
}

} // namespace

QString SectorPaneText(const cards::Dump& dump, const cards::SectorReport& sector,
                       const cards::CardReport& card) {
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
    AddNdefLines(lines, card, sector.sector);
    return lines.join(u'\n');
}

} // namespace vessaro
