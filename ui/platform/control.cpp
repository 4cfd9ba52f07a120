// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/control.h"

#include <QFontInfo>
#include <cmath>

#include "ui/platform/units.h"

namespace vessaro::forms {

void PlaceControl(QWidget* control, const Place& place) {
    control->setGeometry(TwipsRect(place.x, place.y, place.width, place.height));
}

int FontPixels(const QFont& font) {
    return QFontInfo(font).pixelSize();
}

// The ideographic em box, which stands 0.88 em above the baseline, starts at the top of the line.
qreal FirstBaseline(const QFont& font) {
    return std::round(FontPixels(font) * 0.88);
}

} // namespace vessaro::forms
