// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/window_placement.h"

#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace vessaro {
namespace {

// An overview smaller than this shows too little to be worth keeping clear of the main window.
constexpr QSize kSmallest(600, 360);

// The nearest start for a run of `length` within [low, low + room), its start inside.
int Clamp(int start, int length, int low, int room) {
    return std::max(low, std::min(start, low + room - length));
}

std::optional<QRect> Free(const QRect& frame, const QRect& main, const QRect& available) {
    if (!available.contains(frame) || frame.intersects(main))
        return std::nullopt;
    return frame;
}

// Right, left, below, above the main window, each slid along that side to stay on screen.
std::optional<QRect> BesideMain(const QRect& main, const QSize& size, const QRect& available) {
    const int y = Clamp(main.top(), size.height(), available.top(), available.height());
    const int x = Clamp(main.left(), size.width(), available.left(), available.width());
    for (const QRect& frame : {QRect(QPoint(main.right() + 1, y), size),
                               QRect(QPoint(main.left() - size.width(), y), size),
                               QRect(QPoint(x, main.bottom() + 1), size),
                               QRect(QPoint(x, main.top() - size.height()), size)}) {
        if (const auto free = Free(frame, main, available))
            return free;
    }
    return std::nullopt;
}

} // namespace

WindowArrangement ArrangeBeside(const QRect& main, const QSize& wanted, const QRect& available,
                                int mainBars) {
    const QSize size = wanted.boundedTo(available.size());
    if (const auto frame = BesideMain(main, size, available))
        return {main.topLeft(), *frame};
    // Side by side or one above the other, the pair centred, when the screen holds both, the
    // overview narrower or lower if need be.
    const int freeWidth = available.width() - main.width();
    if (freeWidth >= std::min(size.width(), kSmallest.width())) {
        const int width = std::min(size.width(), freeWidth);
        const int left = available.left() + (freeWidth - width) / 2;
        const int y = Clamp(main.top(), std::max(main.height(), size.height()), available.top(),
                            available.height());
        return {QPoint(left, y), QRect(left + main.width(), y, width, size.height())};
    }
    const int freeHeight = available.height() - main.height();
    if (freeHeight >= std::min(size.height(), kSmallest.height())) {
        const int height = std::min(size.height(), freeHeight);
        const int top = available.top() + (freeHeight - height) / 2;
        const int x = Clamp(main.left(), std::max(main.width(), size.width()), available.left(),
                            available.width());
        return {QPoint(x, top), QRect(x, top + main.height(), size.width(), height)};
    }
    // No room for both: the overview in the far corner from the main window, on screen, and
    // below the main window's title and menu bar wherever a useful overview still fits there.
    const bool right = main.center().x() < available.center().x();
    const int x = right ? available.right() + 1 - size.width() : available.left();
    const int belowBars = std::max(available.top(), main.top() + mainBars);
    QSize shown = size;
    if (available.bottom() + 1 - belowBars >= kSmallest.height())
        shown.setHeight(std::min(size.height(), available.bottom() + 1 - belowBars));
    return {main.topLeft(), QRect(QPoint(x, available.bottom() + 1 - shown.height()), shown)};
}

namespace {

void Place(QWidget* overview, QWidget* main, bool frameKnown);

// Placed before the window system framed either window, the overview is placed again once its
// frame is known, if that frame reaches beyond the available area (its title bar off screen).
class PlaceAgainOnceFramed : public QObject {
public:
    PlaceAgainOnceFramed(QWidget* overview, QWidget* main)
        : QObject(overview), overview_(overview), main_(main) {
        overview->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() != QEvent::Move && event->type() != QEvent::Resize) || !main_ ||
            overview_->frameGeometry().size() == overview_->size())
            return false;
        overview_->removeEventFilter(this);
        deleteLater();
        const QScreen* screen = overview_->screen();
        if (screen && !screen->availableGeometry().contains(overview_->frameGeometry()))
            Place(overview_, main_, true);
        return false;
    }

private:
    QWidget* overview_;
    QPointer<QWidget> main_;
};

void Place(QWidget* overview, QWidget* main, bool frameKnown) {
    const QScreen* screen = main->screen();
    if (!screen)
        return;
    // The overview has no frame yet; the window system gives it the main window's, or its own
    // once it has one.
    const QRect mainFrame = main->frameGeometry();
    QSize frameExtra = mainFrame.size() - main->geometry().size();
    if (frameKnown)
        frameExtra = frameExtra.expandedTo(overview->frameGeometry().size() - overview->size());
    else if (frameExtra.isNull())
        new PlaceAgainOnceFramed(overview, main);
    const auto* bar = main->findChild<QMenuBar*>();
    const int bars = main->geometry().top() - mainFrame.top() + (bar ? bar->height() : 0);
    const WindowArrangement placed =
        ArrangeBeside(mainFrame, overview->size() + frameExtra, screen->availableGeometry(), bars);
    if (placed.main != mainFrame.topLeft())
        main->move(placed.main);
    overview->resize(placed.overview.size() - frameExtra);
    overview->move(placed.overview.topLeft());
}

} // namespace

void PlaceBeside(QWidget* overview, QWidget* main) {
    Place(overview, main, false);
}

void PlaceFixedBeside(QWidget* window, QWidget* main) {
    const QScreen* screen = main->screen();
    if (!screen)
        return;
    const QRect mainFrame = main->frameGeometry();
    const QSize frameExtra = mainFrame.size() - main->geometry().size();
    const QSize size = window->size() + frameExtra;
    const QRect available = screen->availableGeometry();
    QRect frame;
    if (const auto free = BesideMain(mainFrame, size, available)) {
        frame = *free;
    } else {
        // Over the main window's right, below its title and menu bar where the screen is tall
        // enough.
        const auto* bar = main->findChild<QMenuBar*>();
        const int belowBars = main->geometry().top() + (bar ? bar->height() : 0);
        frame = QRect(QPoint(Clamp(mainFrame.right() + 1 - size.width(), size.width(),
                                   available.left(), available.width()),
                             Clamp(belowBars, size.height(), available.top(), available.height())),
                      size);
    }
    window->move(frame.topLeft());
}

} // namespace vessaro
