// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/sector_pane.h"

#include <QStringList>
#include <algorithm>

#include "cards/display_text.h"
#include "ui/platform/utf8.h"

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

// Text from the card as the pane may show it: control characters and stray bytes escaped.
QString CardText(std::string_view text) {
    return Utf8ToQString(cards::EscapedName(text));
}

QString SectorList(const std::vector<int>& sectors) {
    QStringList numbers;
    for (int sector : sectors)
        numbers << QString::number(sector);
    return numbers.join(u'、');
}

QString RecordText(const cards::NdefRecord& record) {
    QString text;
    if (record.uri) {
        text = QStringLiteral("URI %1").arg(CardText(*record.uri));
    } else if (record.text) {
        text = QStringLiteral("文本（语言 %1，%2）“%3”")
                   .arg(CardText(record.language.value_or(std::string())),
                        CardText(record.encoding.value_or(std::string())), CardText(*record.text));
    } else if (record.tnf == cards::Tnf::Media) {
        // One arg() for all: what the card holds may itself contain "%1".
        text = QStringLiteral("MIME 类型 %1，%2 字节")
                   .arg(CardText(record.type), QString::number(record.payloadLength));
    } else if (record.tnf == cards::Tnf::Empty) {
        text = QStringLiteral("空记录");
    } else {
        text = QStringLiteral("类型 %1（%2），%3 字节")
                   .arg(CardText(record.type), Utf8ToQString(cards::TnfName(record.tnf)),
                        QString::number(record.payloadLength));
    }
    if (!record.complete)
        text += QStringLiteral("（不完整：卡上只有 %1 字节）").arg(record.payload.size());
    return text;
}

} // namespace

QStringList NdefLines(const cards::NdefContents& ndef) {
    QStringList lines;
    const QString sectors = SectorList(ndef.sectors);
    if (ndef.messages.empty())
        lines << QStringLiteral("NDEF（扇区 %1）：没有消息").arg(sectors);
    for (std::size_t at = 0; at < ndef.messages.size(); ++at) {
        const cards::NdefMessage& message = ndef.messages[at];
        lines << QStringLiteral("NDEF 消息%1（扇区 %2，块 %3 起，%4 字节%5）：")
                     .arg(ndef.messages.size() > 1 ? QStringLiteral(" %1").arg(at + 1) : QString(),
                          sectors)
                     .arg(message.block)
                     .arg(message.length)
                     .arg(message.complete ? QString() : QStringLiteral("，不完整"));
        for (std::size_t record = 0; record < message.records.size(); ++record)
            lines << QStringLiteral("  记录 %1：%2")
                         .arg(record + 1)
                         .arg(RecordText(message.records[record]));
    }
    for (const cards::Finding& finding : ndef.findings)
        lines << QStringLiteral("  %1 %2").arg(Utf8ToQString(cards::LevelLabel(finding.level)),
                                               QString::fromStdString(finding.message));
    return lines;
}

QString SectorPaneText(const cards::Dump& dump, const cards::SectorReport& sector,
                       const std::optional<cards::NdefContents>& ndef) {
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
    // Every sector of the message shows the whole of it: a record may run on into the next.
    if (ndef && std::ranges::find(ndef->sectors, sector.sector) != ndef->sectors.end())
        lines << NdefLines(*ndef);
    return lines.join(u'\n');
}

} // namespace vessaro
