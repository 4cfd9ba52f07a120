// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFrame>
#include <optional>

#include "ui/platform/control.h"

namespace vessaro::forms {

// A bordered container with an optional caption. Opaque, so that it hides what lies behind it.
// With a back colour and no caption it is a solid bar of that colour.
class Frame : public QFrame {
public:
    Frame(QWidget* container, const Place& place, const QString& caption = {},
          std::optional<QColor> backColour = std::nullopt);

    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    bool bar_;
};

} // namespace vessaro::forms
