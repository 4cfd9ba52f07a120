// SPDX-License-Identifier: GPL-3.0-or-later
// A dump file read and reported for the windows, or the reader's complaint about it.
#pragma once

#include <QString>
#include <variant>

#include "cards/sector_report.h"

namespace vessaro {

struct CardFile {
    QString path;
    cards::CardReport report;
};

// The message names the file and the line or byte, as the command line says it.
std::variant<CardFile, QString> ReadCardFile(const QString& path);

// "扇区 3（块 12–15）", or for a large sector "扇区 35（大扇区：块 176–180、181–185、186–190
// 各按一行设置）": how the sector's blocks map onto the window's rows.
QString SectorHeading(const cards::SectorReport& sector);

} // namespace vessaro
