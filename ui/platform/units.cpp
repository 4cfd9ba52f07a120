// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/units.h"

#include <cmath>

namespace vessaro::forms {

int ToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

QRect TwipsRect(int x, int y, int width, int height) {
    return QRect(ToPixels(x), ToPixels(y), ToPixels(width), ToPixels(height));
}

QSize TwipsSize(int width, int height) {
    return QSize(ToPixels(width), ToPixels(height));
}

QColor StoredColour(std::uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

QFont FormFont(const QString& family, double points, bool bold, int charset) {
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    if (charset == kCharsetGb2312)
        font.setStyleHint(QFont::Serif);
#ifdef _WIN32
    // GDI rounds each glyph's advance up to whole pixels, which makes a word of Latin letters
    // several pixels wider than it is drawn on Linux: "KeyA|KeyB" no longer fits its list.
    // Without horizontal hinting Qt draws through DirectWrite, at the font's own advances.
    font.setHintingPreference(QFont::PreferVerticalHinting);
#endif
    return font;
}

QFont DefaultFormFont() {
    return FormFont(QStringLiteral("宋体"), 9, false);
}

} // namespace vessaro::forms
