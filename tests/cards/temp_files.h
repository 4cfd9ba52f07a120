// SPDX-License-Identifier: GPL-3.0-or-later
// Files a test writes into its temporary folder for the program to open.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace vessaro::testing {

// Writes the content to `name` in `dir`, with any folders the name has, and gives the path. A
// file that cannot be written stops the test program, which could only fail further on for a
// reason it would not name.
inline QString WriteFile(const QTemporaryDir& dir, const QString& name,
                         const std::string& content) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << content;
    out.close();
    if (!out)
        qFatal("could not write %s", qPrintable(path));
    return path;
}

} // namespace vessaro::testing
