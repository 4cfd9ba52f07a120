// SPDX-License-Identifier: GPL-3.0-or-later
// Window geometry in twips, colours as &H00BBGGRR&, and fonts by family, size and character set:
// the forms' own units, mapped onto Qt's logical pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>

namespace vessaro::forms {

// 1440 twips an inch at 96 logical dots per inch. Qt's device-pixel scaling takes it from there.
inline constexpr int kTwipsPerPixel = 15;

int ToPixels(int twips);
QRect TwipsRect(int x, int y, int width, int height);
QSize TwipsSize(int width, int height);

// A colour written as the forms store it: &H00BBGGRR&, blue, green and red bytes.
QColor StoredColour(std::uint32_t bbggrr);

// The GB2312 character set; the font is wanted for Simplified Chinese text.
inline constexpr int kCharsetGb2312 = 134;

// A font sized for the twips grid: points become pixels at 96 dots per inch, so 9 points is a
// 12-pixel font on every screen, as the layout expects.
QFont FormFont(const QString& family, double points, bool bold, int charset = kCharsetGb2312);

// The default font of every form: "宋体" 9 point regular.
QFont DefaultFormFont();

} // namespace vessaro::forms
