// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/application.h"

#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include "ui/platform/app_icon.h"
#include "ui/platform/units.h"

namespace vessaro::forms {
namespace {

// Song-style Simplified Chinese faces, best first: Windows' own, then the free ones Linux
// distributions ship.
const QStringList kSongFaces = {
    QStringLiteral("SimSun"),
    QStringLiteral("NSimSun"),
    QStringLiteral("Noto Serif CJK SC"),
    QStringLiteral("Source Han Serif SC"),
    QStringLiteral("AR PL UMing CN"),
    QStringLiteral("AR PL SungtiL GB"),
};

} // namespace

void Initialise() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QFont::insertSubstitutions(QStringLiteral("宋体"), kSongFaces);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
    QApplication::setFont(DefaultFormFont());
    QApplication::setWindowIcon(WindowIcon());
    QApplication::setApplicationName(QStringLiteral("vessaro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vessaro"));
}

void DoEvents() {
    if (!ProgrammaticClick::Active())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vessaro::forms
