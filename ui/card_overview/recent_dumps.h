// SPDX-License-Identifier: GPL-3.0-or-later
// The dumps opened last, newest first, kept in the user's settings file
// (~/.config/vessaro/vessaro.conf on Linux): their paths, and nothing else.
#pragma once

#include <QString>
#include <QStringList>

namespace vessaro {

inline constexpr int kRecentDumps = 8;

QStringList RecentDumps();
void AddRecentDump(const QString& path);
void RemoveRecentDump(const QString& path);
void ClearRecentDumps();

// The folder of the newest dump, or the home folder before the first.
QString LastDumpFolder();

} // namespace vessaro
