// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QImage>
#include <vector>

#include "ui/platform/control.h"

namespace vessaro::forms {

// Drop-down-list style: the user can only choose one of the entries. Writing ListIndex raises
// Click before it returns, as a user's choice does; adding entries never selects one.
class ComboBox : public QComboBox, public ClickEvent {
public:
    ComboBox(QWidget* container, const Place& place);

    void AddItem(const QString& text);
    int ListIndex() const { return currentIndex(); }
    void SetListIndex(int index); // -1 clears the selection; indices past the end are ignored

protected:
    // Draws the entry text from an image shared by every list that shows the same text, so
    // that a change of selection repaints without shaping or rasterising the text again.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QImage& EntryImage(int index, const QColor& colour) const;
    mutable std::vector<QImage> entryImages_; // by entry, for the current font and colours
    mutable qreal entryPixelRatio_ = 0;
};

} // namespace vessaro::forms
