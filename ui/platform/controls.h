// SPDX-License-Identifier: GPL-3.0-or-later
// The intrinsic controls the windows are built from: drop-down list, button, frame, label and
// text box. Each is placed in twips relative to its container (the form or a frame).
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

class CommandButton : public QPushButton, public ClickEvent {
public:
    CommandButton(QWidget* container, const Place& place, const QString& caption);

    QString Caption() const { return text(); }
};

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

// Text runs of one colour each, for a label that mixes colours.
struct ColouredRun {
    QString text;
    QColor colour;
    friend bool operator==(const ColouredRun&, const ColouredRun&) = default;
};

// An auto-sized label takes the size of its text on one line; one that is not wraps its text
// inside its box. Lines are set at a CJK pitch (font height plus one pixel), as Song-style
// captions are laid out, so a box sized for 12-pixel text holds its lines.
class Label : public QLabel {
public:
    enum class Sizing { AutoSize, Wrap };
    // A font given here is set before the caption is first laid out.
    Label(QWidget* container, const Place& place, const QString& caption, Sizing sizing,
          const std::optional<QFont>& font = std::nullopt);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    void SetCaption(const std::vector<ColouredRun>& runs);

    int LinePitch() const;
    int LineCount() const; // lines the caption takes in the box as laid out

    // Wrapped lines break only after Chinese punctuation and the blank after it, never inside
    // a word such as 无效 or a token such as 块0 or C1 C2.
    void SetBreakAtPunctuationOnly(bool only);

    const std::vector<ColouredRun>& Runs() const { return runs_; }
    QStringList Lines() const; // the caption as laid out, line by line

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QTextLayout& Layout() const; // laid out once for each caption, font and width
    void Invalidate();
    void FitToText();
    Sizing sizing_;
    bool breakAtPunctuationOnly_ = false;
    std::vector<ColouredRun> runs_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable int lineCount_ = 0;
};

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
