// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/application.h"

#include <QFont>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <vector>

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

// What a handler started (the menu whose entry it serves, the dialog whose button it answers,
// a progress window) lives until that handler is done: Qt runs the deletions asked for with
// deleteLater in any processEvents, so while pending events run from inside a handler they are
// held, and asked for again when it returns, for the event loop to carry out.
class DeletionsHeld : public QObject {
public:
    static DeletionsHeld& Instance() {
        static auto* held = new DeletionsHeld(QCoreApplication::instance());
        return *held;
    }

    void Enter() { ++depth_; }
    void Leave() {
        if (--depth_ > 0)
            return;
        const std::vector<QPointer<QObject>> held = std::move(held_);
        held_.clear();
        for (const QPointer<QObject>& object : held) {
            if (object)
                QCoreApplication::postEvent(object, new QDeferredDeleteEvent());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (depth_ == 0 || event->type() != QEvent::DeferredDelete)
            return false;
        held_.emplace_back(watched);
        return true;
    }

private:
    explicit DeletionsHeld(QObject* application) : QObject(application) {
        application->installEventFilter(this);
    }

    int depth_ = 0;
    std::vector<QPointer<QObject>> held_;
};

class HeldWhileRunning {
public:
    HeldWhileRunning() { DeletionsHeld::Instance().Enter(); }
    ~HeldWhileRunning() { DeletionsHeld::Instance().Leave(); }
    HeldWhileRunning(const HeldWhileRunning&) = delete;
    HeldWhileRunning& operator=(const HeldWhileRunning&) = delete;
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
    if (ProgrammaticClick::Active())
        return;
    const HeldWhileRunning held;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vessaro::forms
