// SPDX-License-Identifier: GPL-3.0-or-later
// Where the overview opens: within the screen's available area, and beside the main window so
// that neither hides the other, wherever the screen has room for both (the overview made
// narrower or lower for it, down to a size that still shows a useful part of it).
#pragma once

#include <QRect>

class QWidget;

namespace vessaro {

struct WindowArrangement {
    QPoint main;    // the main window frame's new top-left corner
    QRect overview; // the overview's frame
};

// `main` is the main window's frame, `overview` the frame size the overview would like;
// `mainBars` the height of the main window's title and menu bar, kept in view where the two
// cannot stand apart.
WindowArrangement ArrangeBeside(const QRect& main, const QSize& overview, const QRect& available,
                                int mainBars = 0);

// Sizes and places `overview` by ArrangeBeside on the main window's screen, moving `main` only
// where that makes the room.
void PlaceBeside(QWidget* overview, QWidget* main);

// Moves a window of fixed size, not yet shown, beside the main window where the screen has room
// (right, left, below, above), else to the main window's right as far as the screen allows:
// always within the screen, and off the main window's title and menu bar wherever it fits.
void PlaceFixedBeside(QWidget* window, QWidget* main);

// What of the main window a window opened beside it must leave in view: `bars` (its title and
// menu bar, across its frame) wherever the screen is tall enough below them, and `kept` always
// (the part of its client area the user works in while the window is open).
struct ClearOf {
    QRect main; // the main window's frame
    QRect bars;
    QRect kept;
};

// Where a window of frame size `wanted` opens: beside the main window where there is room
// (the main window slid sideways the least that makes it), else over the part of the main
// window that may be covered, else beside `other` (another such window open, or a null rect),
// always within `available`; apart from `other` wherever that fits.
WindowArrangement ArrangeClearOf(const ClearOf& clear, const QSize& wanted, const QRect& available,
                                 const QRect& other);

// Moves a window of fixed size, not yet shown, by ArrangeClearOf on the main window's screen;
// `kept` is in global coordinates; `other` may be null or hidden.
void PlaceClearOf(QWidget* window, QWidget* main, const QRect& kept, const QWidget* other);

} // namespace vessaro
