// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/recent_dumps.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vessaro {
namespace {

const QString kKey = QStringLiteral("recent/dumps");

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vessaro"),
                     QStringLiteral("vessaro"));
}

void Store(QStringList paths) {
    while (paths.size() > kRecentDumps)
        paths.removeLast();
    Settings().setValue(kKey, paths);
}

} // namespace

QStringList RecentDumps() {
    QStringList paths = Settings().value(kKey).toStringList();
    paths.removeAll(QString());
    return paths.mid(0, kRecentDumps);
}

void AddRecentDump(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = RecentDumps();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    Store(paths);
}

void RemoveRecentDump(const QString& path) {
    QStringList paths = RecentDumps();
    paths.removeAll(QFileInfo(path).absoluteFilePath());
    Store(paths);
}

void ClearRecentDumps() {
    Settings().remove(kKey);
}

QString LastDumpFolder() {
    for (const QString& path : RecentDumps()) {
        const QString folder = QFileInfo(path).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace vessaro
