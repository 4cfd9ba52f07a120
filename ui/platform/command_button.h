// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

#include "ui/platform/control.h"

namespace vessaro::forms {

// Qt's clicked signal is wired to RaiseClick, so a press runs the OnClick handler synchronously.
class CommandButton : public QPushButton, public ClickEvent {
public:
    CommandButton(QWidget* container, const Place& place, const QString& caption);

    // Keeps any ampersand that marks a shortcut letter.
    QString Caption() const { return text(); }
};

} // namespace vessaro::forms
