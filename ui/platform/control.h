// SPDX-License-Identifier: GPL-3.0-or-later
// What every control shares: its place in twips within its container, and the Click event.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>

namespace vessaro::forms {

// Position and size in twips, relative to the container's top-left corner.
struct Place {
    int x, y, width, height;
};

// A control's Click event: one handler, raised synchronously.
class ClickEvent {
public:
    void OnClick(std::function<void()> handler) { handler_ = std::move(handler); }

protected:
    void RaiseClick() const {
        if (handler_)
            handler_();
    }

private:
    std::function<void()> handler_;
};

void PlaceControl(QWidget* control, const Place& place);

int FontPixels(const QFont& font);

// Where the first baseline of a caption sits below the top of its line.
qreal FirstBaseline(const QFont& font);

} // namespace vessaro::forms
