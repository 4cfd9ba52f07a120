// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>
#include <cmath>

#include "ui/platform/application.h"
#include "ui/platform/units.h"

namespace vessaro::forms {
namespace {

void PlaceControl(QWidget* control, const Place& place) {
    control->setGeometry(TwipsRect(place.x, place.y, place.width, place.height));
}

int FontPixels(const QFont& font) {
    return QFontInfo(font).pixelSize();
}

// Where the first baseline sits below the top of a line: the ideographic em box, which
// stands 0.88 em above the baseline, starts at the top of the line.
qreal FirstBaseline(const QFont& font) {
    return std::round(FontPixels(font) * 0.88);
}

} // namespace

ComboBox::ComboBox(QWidget* container, const Place& place) : QComboBox(container) {
    PlaceControl(this, place);
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this] { RaiseClick(); });
}

void ComboBox::AddItem(const QString& text) {
    const int selected = currentIndex();
    addItem(text);
    // QComboBox selects the first entry added to an empty box by itself; a list has no
    // selection until one is made.
    if (selected == -1 && currentIndex() != -1)
        setCurrentIndex(-1);
}

void ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= count())
        return;
    setCurrentIndex(index);
    const ProgrammaticClick nested;
    RaiseClick();
}

namespace {

// The entry text drawn once, for every list that shows it in the same font, colour and
// resolution: a change of selection then blends one small image instead of shaping and
// rasterising the glyphs again.
const QImage& SharedTextImage(const QString& text, const QFont& font, const QColor& colour,
                              qreal pixelRatio) {
    static QHash<QString, QImage> shared;
    const QString key = QStringLiteral("%1\x1f%2\x1f%3\x1f%4")
                            .arg(font.key(), colour.name(QColor::HexArgb))
                            .arg(pixelRatio)
                            .arg(text);
    auto found = shared.find(key);
    if (found == shared.end()) {
        const QFontMetricsF metrics(font);
        // The baseline sits on a whole pixel, as it does when the text is drawn directly.
        const QSizeF size(metrics.horizontalAdvance(text) + 1,
                          std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
        QImage image((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(0, std::ceil(metrics.ascent())), text);
        painter.end();
        found = shared.insert(key, image);
    }
    return *found;
}

// The colours a style draws with, as a key: every widget's palette is its own copy, so its
// cache key differs even where the colours do not.
QString PaletteKey(const QPalette& palette) {
    QString key;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        key += QString::number(palette.color(static_cast<QPalette::ColorRole>(role)).rgba(), 36);
    return key;
}

// The list's frame and arrow as the style draws them, once for every list of the same size and
// state: the window's 34 lists then cost a handful of style drawings, not one each.
const QImage& SharedFrameImage(const QStyleOptionComboBox& option, const QWidget* list,
                               qreal pixelRatio) {
    static QHash<QString, QImage> shared;
    const QStyle::State drawn = QStyle::State_Enabled | QStyle::State_HasFocus |
                                QStyle::State_MouseOver | QStyle::State_Sunken |
                                QStyle::State_On | QStyle::State_Active;
    const QString key = QStringLiteral("%1x%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7")
                            .arg(option.rect.width())
                            .arg(option.rect.height())
                            .arg(pixelRatio)
                            .arg(static_cast<int>(option.state & drawn))
                            .arg(static_cast<int>(option.activeSubControls))
                            .arg(PaletteKey(option.palette))
                            .arg(list->style()->name());
    auto found = shared.find(key);
    if (found == shared.end()) {
        QImage image((QSizeF(option.rect.size()) * pixelRatio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionComboBox at = option;
        at.rect.moveTopLeft(QPoint(0, 0));
        list->style()->drawComplexControl(QStyle::CC_ComboBox, &at, &painter, list);
        painter.end();
        found = shared.insert(key, image);
    }
    return *found;
}

} // namespace

void ComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = option.currentText;
    option.currentText.clear();
    painter.drawImage(option.rect.topLeft(), SharedFrameImage(option, this, devicePixelRatioF()));
    if (text.isEmpty())
        return;
    // Where and how the style puts the entry text: one pixel in from the edit field's edges,
    // vertically centred, in the palette's text colour.
    const QRect field =
        style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
            .adjusted(1, 0, -1, 0);
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const QImage& image = EntryImage(currentIndex(), colour);
    // Where the style's vertically centred text would put its baseline.
    const QFontMetricsF metrics(font());
    const qreal baseline =
        std::round(field.top() + (field.height() - metrics.height()) / 2 + metrics.ascent());
    painter.setClipRect(field);
    painter.drawImage(QPointF(field.left(), baseline - std::ceil(metrics.ascent())), image);
}

const QImage& ComboBox::EntryImage(int index, const QColor& colour) const {
    if (entryPixelRatio_ != devicePixelRatioF()) {
        entryImages_.clear();
        entryPixelRatio_ = devicePixelRatioF();
    }
    if (entryImages_.size() < static_cast<std::size_t>(count()))
        entryImages_.resize(static_cast<std::size_t>(count()));
    QImage& image = entryImages_[static_cast<std::size_t>(index)];
    if (image.isNull())
        image = SharedTextImage(itemText(index), font(), colour, entryPixelRatio_);
    return image;
}

void ComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange)
        entryImages_.clear();
}

CommandButton::CommandButton(QWidget* container, const Place& place, const QString& caption)
    : QPushButton(caption, container) {
    PlaceControl(this, place);
    setAutoDefault(true); // Enter on a focused button presses it, like Space
    connect(this, &QPushButton::clicked, this, [this] { RaiseClick(); });
}

Frame::Frame(QWidget* container, const Place& place, const QString& caption,
             std::optional<QColor> backColour)
    : QFrame(container), caption_(caption), bar_(backColour && caption.isEmpty()) {
    PlaceControl(this, place);
    setAutoFillBackground(true);
    if (backColour) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, *backColour);
        setPalette(colours);
    }
    setAccessibleName(caption);
}

void Frame::paintEvent(QPaintEvent*) {
    if (bar_)
        return; // the auto-filled back colour is the whole bar
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int top = caption_.isEmpty() ? 0 : FontPixels(font()) / 2;
    const QRect border = rect().adjusted(0, top, -1, -1);
    // An etched border: a dark line with a light one beside it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(border.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(border.adjusted(1, 1, 0, 0));
    if (caption_.isEmpty())
        return;
    const int indent = 6;
    const QRect captionBox(indent, 0, metrics.horizontalAdvance(caption_) + 4,
                           FontPixels(font()) + 1);
    painter.fillRect(captionBox, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(indent + 2, FirstBaseline(font())), caption_);
}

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
