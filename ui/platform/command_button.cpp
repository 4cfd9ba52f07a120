// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/command_button.h"

namespace vessaro::forms {

CommandButton::CommandButton(QWidget* container, const Place& place, const QString& caption)
    : QPushButton(caption, container) {
    PlaceControl(this, place);
    setAutoDefault(true); // Enter on a focused button presses it, like Space
    connect(this, &QPushButton::clicked, this, [this] { RaiseClick(); });
}

} // namespace vessaro::forms
