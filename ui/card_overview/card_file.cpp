// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/card_file.h"

#include <QFileInfo>

#include "cards/dump_file.h"
#include "cards/dump_readers.h"

namespace vessaro {
namespace {

QString Range(const std::vector<int>& blocks) {
    return QStringLiteral("%1–%2").arg(blocks.front()).arg(blocks.back());
}

} // namespace

std::variant<CardFile, QString> ReadCardFile(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    const cards::FileContent content = cards::ReadDumpFile(name);
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        return QString::fromStdString(failure->message);
    const cards::ReadResult read = cards::ReadDump(std::get<std::string>(content));
    if (const auto* error = std::get_if<cards::ReadError>(&read))
        return QString::fromStdString(cards::DescribeReadError(name, *error));
    return CardFile{path, cards::ReportDump(std::get<cards::Dump>(read))};
}

QString SectorHeading(const cards::SectorReport& sector) {
    const auto groups = cards::DataGroups(sector.sector);
    if (groups[0].size() == 1)
        return QStringLiteral("扇区 %1（块 %2–%3）")
            .arg(sector.sector)
            .arg(cards::FirstBlock(sector.sector))
            .arg(sector.trailerBlock);
    return QStringLiteral("扇区 %1（大扇区：块 %2、%3、%4 各按一行设置）")
        .arg(sector.sector)
        .arg(Range(groups[0]), Range(groups[1]), Range(groups[2]));
}

} // namespace vessaro
