// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/frame.h"

#include <QPainter>

namespace vessaro::forms {

Frame::Frame(QWidget* container, const Place& place, const QString& caption,
             std::optional<QColor> backColour)
    : QFrame(container), caption_(caption), bar_(backColour && caption.isEmpty()) {
    PlaceControl(this, place);
    setAutoFillBackground(true);
    if (backColour) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, *backColour);
        setPalette(colours);
    }
    setAccessibleName(caption);
}

void Frame::paintEvent(QPaintEvent*) {
    if (bar_)
        return; // the auto-filled back colour is the whole bar
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int top = caption_.isEmpty() ? 0 : FontPixels(font()) / 2;
    const QRect border = rect().adjusted(0, top, -1, -1);
    // An etched border: a dark line with a light one beside it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(border.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(border.adjusted(1, 1, 0, 0));
    if (caption_.isEmpty())
        return;
    const int indent = 6;
    const QRect captionBox(indent, 0, metrics.horizontalAdvance(caption_) + 4,
                           FontPixels(font()) + 1);
    painter.fillRect(captionBox, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(indent + 2, FirstBaseline(font())), caption_);
}

} // namespace vessaro::forms
