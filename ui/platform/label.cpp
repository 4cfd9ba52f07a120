// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace vessaro::forms {

Label::Label(QWidget* container, const Place& place, const QString& caption, Sizing sizing,
             const std::optional<QFont>& font)
    : QLabel(container), sizing_(sizing) {
    PlaceControl(this, place);
    setWordWrap(sizing == Sizing::Wrap);
    if (font)
        setFont(*font);
    SetCaption(caption);
}

void Label::SetCaption(const QString& caption) {
    runs_.clear();
    setText(caption);
    Invalidate();
}

void Label::SetCaption(const std::vector<ColouredRun>& runs) {
    QString caption;
    for (const ColouredRun& run : runs)
        caption += run.text;
    if (caption == text() && runs == runs_)
        return; // nothing to lay out or repaint
    setText(caption);
    runs_ = runs;
    Invalidate();
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Invalidate();
}

void Label::showEvent(QShowEvent* event) {
    if (fitPending_)
        FitToText();
    QLabel::showEvent(event);
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (sizing_ == Sizing::Wrap)
        layout_.reset();
}

void Label::Invalidate() {
    layout_.reset();
    FitToText();
    update();
}

int Label::LinePitch() const {
    return FontPixels(font()) + 1;
}

void Label::FitToText() {
    if (sizing_ != Sizing::AutoSize)
        return;
    // Measured when first shown: a caption never shown (a note in a hidden frame) then loads
    // no glyphs, and one given a font after its caption is measured once.
    if (!isVisible()) {
        fitPending_ = true;
        return;
    }
    fitPending_ = false;
    ensurePolished();
    const qreal width = Layout().maximumWidth();
    resize(static_cast<int>(std::ceil(width)) + 1, LinePitch());
}

namespace {

constexpr qreal kUnwrappedWidth = 1.0e6;

// Lays the caption out at the label's line pitch; `width` 0 means one unwrapped line.
int LayOut(QTextLayout& layout, int width, int pitch, qreal baseline) {
    QTextOption option;
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width > 0 ? width : kUnwrappedWidth);
        line.setPosition(QPointF(0, lines * pitch + baseline - line.ascent()));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

bool BreaksAfter(QChar c) {
    return QStringView(u"，。；：、！？）").contains(c);
}

// The text as laid out with breaks only after punctuation: a word joiner between characters
// and a no-break space for a blank elsewhere. `positions[i]` is where character i ends up.
QString WithBreaksAtPunctuation(const QString& text, std::vector<qsizetype>& positions) {
    constexpr QChar kWordJoiner(0x2060), kNoBreakSpace(0x00A0);
    QString shown;
    positions.assign(static_cast<std::size_t>(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        positions[static_cast<std::size_t>(i)] = shown.size();
        const QChar c = text[i];
        const bool breakable = c == u' ' && i > 0 && BreaksAfter(text[i - 1]);
        shown += c == u' ' && !breakable ? kNoBreakSpace : c;
        const bool last = i + 1 == text.size();
        if (!last && c != u' ' && text[i + 1] != u' ' && !BreaksAfter(c) && !c.isHighSurrogate())
            shown += kWordJoiner;
    }
    positions.back() = shown.size();
    return shown;
}

} // namespace

void Label::SetBreakAtPunctuationOnly(bool only) {
    breakAtPunctuationOnly_ = only;
    Invalidate();
}

QStringList Label::Lines() const {
    const QTextLayout& layout = Layout();
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString shown = layout.text().mid(line.textStart(), line.textLength());
        lines << shown.remove(QChar(0x2060)).replace(QChar(0x00A0), u' ');
    }
    return lines;
}

int Label::LineCount() const {
    Layout();
    return lineCount_;
}

const QTextLayout& Label::Layout() const {
    if (layout_)
        return *layout_;
    std::vector<qsizetype> positions;
    const QString shown =
        breakAtPunctuationOnly_ ? WithBreaksAtPunctuation(text(), positions) : text();
    const auto at = [&](qsizetype i) {
        return static_cast<int>(positions.empty() ? i : positions[static_cast<std::size_t>(i)]);
    };
    layout_ = std::make_unique<QTextLayout>(shown, font());
    QList<QTextLayout::FormatRange> formats;
    qsizetype start = 0;
    for (const ColouredRun& run : runs_) {
        QTextCharFormat format;
        format.setForeground(run.colour);
        const qsizetype end = std::min(start + run.text.size(), text().size());
        formats.append({at(start), at(end) - at(start), format});
        start = end;
    }
    layout_->setFormats(formats);
    lineCount_ =
        LayOut(*layout_, sizing_ == Sizing::Wrap ? width() : 0, LinePitch(), FirstBaseline(font()));
    return *layout_;
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    Layout().draw(&painter, QPointF(0, 0));
}

} // namespace vessaro::forms
