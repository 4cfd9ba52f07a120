// SPDX-License-Identifier: GPL-3.0-or-later
// A file name from a dialog or the command line, as the libraries take it: UTF-8, which they
// hand to the system as it is on Linux (Qt 6's own encoding of names there) and as UTF-16 on
// Windows, so that a name in Chinese is the same file on both; never the ANSI code page that
// QFile::encodeName gives on Windows.
#pragma once

#include <QString>
#include <string>

namespace vessaro {

inline std::string FileNameOf(const QString& path) {
    return path.toStdString();
}

inline QString FileNameFrom(const std::string& name) {
    return QString::fromStdString(name);
}

} // namespace vessaro
