// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/app_icon.h"

#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace vessaro::forms {
namespace {

const QColor kGoldLight(0xF8, 0xDE, 0x7E);
const QColor kGoldDark(0xC9, 0x92, 0x1C);
const QColor kRim(0x7C, 0x56, 0x0C);
const QColor kGap(0x6E, 0x4B, 0x0A);

int Scaled(int size, double fraction) {
    return static_cast<int>(std::lround(size * fraction));
}

// The gaps that split the pad into contacts: a middle column, and three contacts on each side.
void DrawContactGaps(QPainter& painter, const QRect& pad, int line) {
    const int left = pad.left() + Scaled(pad.width(), 0.36);
    const int right = pad.left() + Scaled(pad.width(), 0.64) - line;
    painter.fillRect(QRect(left, pad.top(), line, pad.height()), kGap);
    painter.fillRect(QRect(right, pad.top(), line, pad.height()), kGap);
    for (double at : {1.0 / 3.0, 2.0 / 3.0}) {
        const int y = pad.top() + Scaled(pad.height(), at) - line / 2;
        painter.fillRect(QRect(pad.left(), y, left - pad.left(), line), kGap);
        painter.fillRect(QRect(right + line, y, pad.right() + 1 - right - line, line), kGap);
    }
    // The middle contact's stem reaches the lower edge, as on a real card.
    const int stemY = pad.top() + Scaled(pad.height(), 0.5);
    painter.fillRect(QRect(left, stemY, right + line - left, line), kGap);
}

} // namespace

QImage DrawWindowIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int margin = std::max(1, Scaled(size, 0.06));
    const QRect pad(margin, margin + Scaled(size, 0.06), size - 2 * margin,
                    size - 2 * margin - Scaled(size, 0.12));
    const int line = std::max(1, Scaled(size, 1.0 / 16.0));

    QLinearGradient gold(pad.topLeft(), pad.bottomRight());
    gold.setColorAt(0.0, kGoldLight);
    gold.setColorAt(1.0, kGoldDark);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const double radius = std::max(1.5, size * 0.14);
    outline.addRoundedRect(QRectF(pad).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(outline, gold);
    painter.setClipPath(outline);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawContactGaps(painter, pad, line);
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kRim, line));
    painter.drawPath(outline);
    return image;
}

namespace {

// Draws each size the first time the desktop asks for it, so that a window system that never
// asks costs nothing at start-up.
class ContactPadIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new ContactPadIconEngine; }
    QString key() const override { return QStringLiteral("vessaro-contact-pad"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : kIconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int side =
            static_cast<int>(std::lround(std::min(size.width(), size.height()) * scale));
        if (side <= 0)
            return {};
        auto found = drawn_.find(side);
        if (found == drawn_.end())
            found = drawn_.insert(side, QPixmap::fromImage(DrawWindowIcon(side)));
        QPixmap pixmap = *found;
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    QHash<int, QPixmap> drawn_;
};

} // namespace

QIcon WindowIcon() {
    return QIcon(new ContactPadIconEngine);
}

} // namespace vessaro::forms
