// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the window icon as the PNG files a desktop's icon theme looks for:
// DIR/hicolor/NxN/apps/vessaro.png for every size.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "ui/platform/app_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : vessaro::forms::kIconSizes) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir) ||
            !vessaro::forms::DrawWindowIcon(size).save(dir + QStringLiteral("/vessaro.png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
