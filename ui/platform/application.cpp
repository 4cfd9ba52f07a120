// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/application.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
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

// A standard icon that is drawn from the style's images only when something shows it: a menu
// bar asks for its overflow arrow when it is made, and that arrow shows only on a bar too narrow
// for its menus.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which)
        : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new DeferredStandardIcon(style_, which_); }

private:
    const QIcon& Icon() {
        if (icon_.isNull())
            icon_ = style_->standardIcon(which_);
        return icon_;
    }
    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
};

class DeferredIconsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The style's standard icons are the same whatever the widget asking.
    QIcon standardIcon(StandardPixmap which, const QStyleOption*, const QWidget*) const override {
        return QIcon(new DeferredStandardIcon(baseStyle(), which));
    }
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
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        auto* style = new DeferredIconsStyle(fusion);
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
