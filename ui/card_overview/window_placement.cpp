// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/window_placement.h"

#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace vessaro {
namespace {

// An overview smaller than this shows too little to be worth keeping clear of the main window.
constexpr QSize kSmallest(600, 360);

// How far a window opened exactly over another is moved down, so that both titles show.
constexpr int kCascadeStep = 30;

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

namespace {

// A candidate frame for the window, with how far the main window moves sideways for it.
struct Candidate {
    int mainShift = 0;
    QRect frame;
};

// The window beside the main window where it fits as the main window stands, or with the main
// window slid sideways the least that makes the room.
std::vector<Candidate> BesideCandidates(const QRect& main, const QSize& size,
                                        const QRect& available) {
    std::vector<Candidate> candidates;
    if (const auto free = BesideMain(main, size, available))
        candidates.push_back({0, *free});
    const int y = Clamp(main.top(), size.height(), available.top(), available.height());
    const int rightRoom = available.right() + 1 - size.width() - main.width();
    if (rightRoom >= available.left()) {
        const int left = std::min(main.left(), rightRoom);
        candidates.push_back({left - main.left(), QRect(QPoint(left + main.width(), y), size)});
    }
    const int leftRoom = available.left() + size.width();
    if (leftRoom + main.width() <= available.right() + 1) {
        const int left = std::max(main.left(), leftRoom);
        candidates.push_back({left - main.left(), QRect(QPoint(left - size.width(), y), size)});
    }
    return candidates;
}

// The window over the part of the main window that may be covered, left of `kept`, below the
// main window's bars where it fits there; with the main window as it stands, else slid right
// the least that makes the room.
std::vector<Candidate> OverCoverableCandidates(const ClearOf& clear, const QSize& size,
                                               const QRect& available) {
    const int y =
        Clamp(clear.bars.bottom() + 1, size.height(), available.top(), available.height());
    const int shift = std::max(0, available.left() + size.width() - clear.kept.left());
    if (clear.main.right() + shift > available.right())
        return {};
    return {{shift, QRect(QPoint(clear.kept.left() + shift - size.width(), y), size)}};
}

// Right, left, below, above another window, slid along its side to stay on screen.
std::vector<Candidate> BesideOtherCandidates(const QRect& other, const QSize& size,
                                             const QRect& available) {
    const int y = Clamp(other.top(), size.height(), available.top(), available.height());
    const int x = Clamp(other.left(), size.width(), available.left(), available.width());
    return {{0, QRect(QPoint(other.right() + 1, y), size)},
            {0, QRect(QPoint(other.left() - size.width(), y), size)},
            {0, QRect(QPoint(x, other.bottom() + 1), size)},
            {0, QRect(QPoint(x, other.top() - size.height()), size)}};
}

} // namespace

WindowArrangement ArrangeClearOf(const ClearOf& clear, const QSize& wanted, const QRect& available,
                                 const QRect& other) {
    const QSize size = wanted.boundedTo(available.size());
    // The bars are kept clear too wherever the screen is tall enough below them.
    const bool barsClear = clear.bars.bottom() + 1 + size.height() <= available.bottom() + 1;
    const auto fits = [&](const Candidate& candidate, bool apartFromOther) {
        const QPoint shift(candidate.mainShift, 0);
        const QRect& frame = candidate.frame;
        if (!available.contains(frame) || frame.intersects(clear.kept.translated(shift)) ||
            (barsClear && frame.intersects(clear.bars.translated(shift))))
            return false;
        if (other.isNull())
            return true;
        // The window already open stays clear of what the main window keeps, wherever that goes.
        if (candidate.mainShift != 0 && (other.intersects(clear.kept.translated(shift)) ||
                                         other.intersects(clear.bars.translated(shift))))
            return false;
        return !apartFromOther || !frame.intersects(other);
    };
    std::vector<Candidate> candidates = BesideCandidates(clear.main, size, available);
    for (const Candidate& over : OverCoverableCandidates(clear, size, available))
        candidates.push_back(over);
    if (!other.isNull()) {
        for (const Candidate& beside : BesideOtherCandidates(other, size, available))
            candidates.push_back(beside);
    }
    for (const bool apart : {true, false}) {
        for (const Candidate& candidate : candidates) {
            if (!fits(candidate, apart))
                continue;
            QRect frame = candidate.frame;
            // Exactly over the other window, it is stepped down so that both titles show.
            if (!other.isNull() && frame.topLeft() == other.topLeft()) {
                const QRect stepped = frame.translated(0, kCascadeStep);
                if (fits({candidate.mainShift, stepped}, false))
                    frame = stepped;
            }
            return {clear.main.topLeft() + QPoint(candidate.mainShift, 0), frame};
        }
    }
    // No room anywhere: over the main window's right, below its bars where the screen allows.
    return {clear.main.topLeft(),
            QRect(QPoint(Clamp(clear.main.right() + 1 - size.width(), size.width(),
                               available.left(), available.width()),
                         Clamp(clear.bars.bottom() + 1, size.height(), available.top(),
                               available.height())),
                  size)};
}

void PlaceClearOf(QWidget* window, QWidget* main, const QRect& kept, const QWidget* other) {
    const QScreen* screen = main->screen();
    if (!screen)
        return;
    const QRect mainFrame = main->frameGeometry();
    const QSize frameExtra = mainFrame.size() - main->geometry().size();
    const auto* bar = main->findChild<QMenuBar*>();
    const int barsBottom = main->geometry().top() + (bar ? bar->height() : 0) - 1;
    const ClearOf clear{
        mainFrame,
        QRect(QPoint(mainFrame.left(), mainFrame.top()), QPoint(mainFrame.right(), barsBottom)),
        kept};
    const QRect otherFrame = other && other->isVisible() ? other->frameGeometry() : QRect();
    const WindowArrangement placed =
        ArrangeClearOf(clear, window->size() + frameExtra, screen->availableGeometry(), otherFrame);
    if (placed.main != mainFrame.topLeft())
        main->move(placed.main);
    window->move(placed.overview.topLeft());
}

} // namespace vessaro
