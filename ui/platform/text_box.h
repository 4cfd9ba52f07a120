// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <functional>

#include "ui/platform/control.h"

namespace vessaro::forms {

// What a paste filter makes of pasted text: the text to insert, and whether it stands for the
// whole content of the box rather than for the selection.
struct PastedText {
    QString text;
    bool replacesAll = false;
};

// A one-line text box. MaxLength refuses typed input beyond the limit. Text that enters any
// other way (the paste keys, the context menu, the middle button, a drop) goes through one
// path: the paste filter, where set, cleans it, and what does not fit is cut at MaxLength,
// never inside a surrogate pair, with the cut reported.
class TextBox : public QLineEdit {
public:
    TextBox(QWidget* container, const Place& place, const QString& text);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    void SetMaxLength(int length) { setMaxLength(length); }
    void SetPasteFilter(std::function<PastedText(const QString&)> filter);
    void OnPasteCut(std::function<void()> handler) { pasteCut_ = std::move(handler); }

    // Inserts as a paste does.
    void PasteText(const QString& pasted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::function<PastedText(const QString&)> pasteFilter_;
    std::function<void()> pasteCut_;
};

} // namespace vessaro::forms
