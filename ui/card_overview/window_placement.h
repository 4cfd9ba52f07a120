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

} // namespace vessaro
