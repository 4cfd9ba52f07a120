// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/text_box.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace vessaro::forms {

TextBox::TextBox(QWidget* container, const Place& place, const QString& text)
    : QLineEdit(text, container) {
    PlaceControl(this, place);
    setAcceptDrops(true);
}

void TextBox::SetPasteFilter(std::function<PastedText(const QString&)> filter) {
    pasteFilter_ = std::move(filter);
}

namespace {

// The first `length` UTF-16 units, one fewer where the last would split a surrogate pair.
QString CutAt(const QString& text, qsizetype length) {
    if (length < 0)
        length = 0;
    if (text.size() <= length)
        return text;
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

// A drop of text for the box; a dropped file is left to the window beneath.
bool IsTextDrop(const QMimeData* data) {
    return data && data->hasText() && !data->hasUrls();
}

} // namespace

void TextBox::PasteText(const QString& pasted) {
    if (isReadOnly())
        return;
    const PastedText cleaned = pasteFilter_ ? pasteFilter_(pasted) : PastedText{pasted, false};
    if (cleaned.replacesAll)
        selectAll();
    const qsizetype kept = text().size() - selectedText().size();
    const QString fitting = CutAt(cleaned.text, maxLength() - kept);
    insert(fitting); // one undo step, and textEdited, as the stock paste
    if (fitting.size() < cleaned.text.size() && pasteCut_)
        pasteCut_();
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        PasteText(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The stock menu names its paste entry by Qt's own (translated) text and shortcut.
    const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) != paste)
            continue;
        action->disconnect();
        connect(action, &QAction::triggered, this,
                [this] { PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
    }
    menu->popup(event->globalPos());
}

void TextBox::dragEnterEvent(QDragEnterEvent* event) {
    if (IsTextDrop(event->mimeData()) && !isReadOnly())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (IsTextDrop(event->mimeData()) && !isReadOnly())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dropEvent(QDropEvent* event) {
    if (!IsTextDrop(event->mimeData()) || isReadOnly()) {
        event->ignore();
        return;
    }
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    PasteText(event->mimeData()->text());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setFocus();
}

} // namespace vessaro::forms
