// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/reference/reference_window.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/platform/units.h"

namespace vessaro {
namespace {

QFont PictureFont(int pixels, bool bold) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void DrawRuns(QPainter& painter, QPoint at, const std::vector<TextRun>& runs, int pixels) {
    int x = at.x();
    for (const TextRun& run : runs) {
        const QFont font = PictureFont(pixels, run.bold);
        painter.setFont(font);
        painter.drawText(QPoint(x, at.y()), run.text);
        x += QFontMetrics(font).horizontalAdvance(run.text);
    }
}

} // namespace

ReferenceWindow::ReferenceWindow(const QString& title, int clientWidthTwips, int clientHeightTwips,
                                 ReferenceTable table)
    : Form(title, clientWidthTwips, clientHeightTwips, forms::BorderStyle::FixedSingle,
           forms::Placement::WindowSystem),
      picture_(ReferenceTableLayout(table)) {}

void ReferenceWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    DrawRuns(painter, picture_.titleAt, picture_.title, picture_.fontPixels);
    for (const TableCell& cell : picture_.cells) {
        painter.setFont(PictureFont(picture_.fontPixels, cell.bold));
        painter.drawRect(cell.rect);
        painter.drawText(cell.rect.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap,
                         cell.text);
    }
    if (!picture_.footnote.isEmpty())
        DrawRuns(painter, picture_.footnoteAt, {{picture_.footnote, false}}, picture_.fontPixels);
}

void ReferenceWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    Form::keyPressEvent(event);
}

Form2::Form2()
    : ReferenceWindow(QStringLiteral("数据块可用选项"), 8820, 7515, ReferenceTable::DataBlocks) {}

Form3::Form3()
    : ReferenceWindow(QStringLiteral("密码块可用选项"), 8880, 7350, ReferenceTable::Trailer) {}

} // namespace vessaro
