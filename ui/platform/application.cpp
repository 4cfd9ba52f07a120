// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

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

void InstallQtTranslations() {
    static QTranslator translator;
    static const bool loaded =
        translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(&translator);
}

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
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vessaro.Vessaro"));
    InstallQtTranslations();
}

void DoEvents() {
    if (!ProgrammaticClick::Active())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vessaro::forms
