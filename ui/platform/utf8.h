// SPDX-License-Identifier: GPL-3.0-or-later
// The rules and card layers speak UTF-8; the windows show QStrings.
#pragma once

#include <QString>
#include <string_view>

namespace vessaro {

inline QString Utf8ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace vessaro
