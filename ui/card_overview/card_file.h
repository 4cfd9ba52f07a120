// SPDX-License-Identifier: GPL-3.0-or-later
// A dump file read and reported for the windows, or the reader's complaint about it; changing a
// sector's trailer in it, and writing it back out.
#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "cards/atomic_file.h"
#include "cards/dump.h"
#include "cards/dump_edit.h"
#include "cards/file_lock.h"
#include "cards/sector_report.h"

namespace vessaro {

struct CardFile {
    QString path;
    cards::Dump dump{cards::DumpFormat::Bin, cards::CardKind::Mini};
    cards::CardReport report;
    cards::DumpFormat format = cards::DumpFormat::Bin; // what 保存 writes: the file's own format
    // The file's bytes as they were read or last saved: what a save in place patches, and what
    // tells that another program changed the file since. Empty for a card just read.
    std::string content;
};

// The message names the file and the line or byte, as the command line says it.
std::variant<CardFile, QString> ReadCardFile(const QString& path);

// A read dump, reported, as if it came from the file.
CardFile MakeCardFile(const QString& path, cards::Dump dump);

// "扇区 3（块 12–15）", or for a large sector "扇区 35（大扇区：块 176–180、181–185、186–190
// 各按一行设置）": how the sector's blocks map onto the window's rows.
QString SectorHeading(const cards::SectorReport& sector);

// What goes into a sector's trailer: all four access bytes, and the keys where given.
struct TrailerEdit {
    QString access;                    // eight hex digits
    std::optional<QString> keyA, keyB; // twelve hex digits each
};

// Puts the edit into the sector's trailer and reports the dump again. A text that is not eight
// hex digits or that would block the sector, or a key that is not twelve, is refused with the
// reason, and nothing changes.
std::optional<QString> EditTrailer(CardFile& file, int sector, const TrailerEdit& edit);

// What saving the dump to the path in the format writes, or why it cannot be written so (unknown
// bytes in a format without placeholders); `fill` stands in for every unknown byte. The file's
// own path and format rewrite only what changed in it.
std::variant<cards::PreparedSave, QString> PrepareSave(const CardFile& file, const QString& path,
                                                       cards::DumpFormat format,
                                                       std::optional<std::uint8_t> fill);

// The lock a save holds from looking at the file to replacing it, or why it cannot be had.
std::variant<cards::FileLock, QString> LockFile(const QString& path);

// The file's bytes as they are on disk now; nullopt when it cannot be read (gone, say).
std::optional<std::string> ContentOnDisk(const QString& path);

// Writes the bytes to the path atomically; the reason when that fails, the old file untouched.
std::optional<QString> WriteFile(const QString& path, const std::string& bytes,
                                 cards::NewFileAccess access = cards::NewFileAccess::AsUmaskAllows);

} // namespace vessaro
