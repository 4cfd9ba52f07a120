// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/combo_box.h"

#include <QHash>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <cmath>

#include "ui/platform/application.h"

namespace vessaro::forms {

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
                                QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On |
                                QStyle::State_Active;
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

} // namespace vessaro::forms
