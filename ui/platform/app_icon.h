// SPDX-License-Identifier: GPL-3.0-or-later
// The window icon shared by every window: a gold smart-card contact pad.
#pragma once

#include <QIcon>
#include <QImage>
#include <array>

namespace vessaro::forms {

inline constexpr std::array<int, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// Drawn for each size on its own pixel grid, so that the contacts stay sharp at 16 pixels.
// Needs no running application.
QImage DrawWindowIcon(int size);

QIcon WindowIcon();

} // namespace vessaro::forms
