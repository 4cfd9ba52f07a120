// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/reference/reference_table.h"

#include <numeric>
#include <span>

#include "rules/access_tables.h"

namespace vessaro {
namespace {

constexpr int kFontPixels = 14;
constexpr int kHeaderRowHeight = 30;

struct Grid {
    int left, top;
    std::vector<int> columnWidths;
    int bodyRowHeight;

    int X(int column) const {
        return left + std::accumulate(columnWidths.begin(), columnWidths.begin() + column, 0);
    }
    QRect Span(int column, int columns, int y, int height) const {
        return QRect(X(column), y, X(column + columns) - X(column), height);
    }
    int BodyTop() const { return top + 2 * kHeaderRowHeight; }
    int Bottom() const { return BodyTop() + 8 * bodyRowHeight; }
};

void AddHeader(TablePicture& picture, const Grid& grid, int row, int column, int columns, int rows,
               const QString& text, bool bold = false) {
    const QRect rect =
        grid.Span(column, columns, grid.top + row * kHeaderRowHeight, rows * kHeaderRowHeight);
    picture.cells.push_back({TableCell::Part::Header, row, column, rect, text, bold});
}

// Eight rows in the order 000, 010, 100, 110, 001, 011, 101, 111: bits, then conditions.
void AddBody(TablePicture& picture, const Grid& grid, std::span<const TableRow, 8> rows) {
    for (int r = 0; r < 8; ++r) {
        const TableRow& row = rows[kConditionScanOrder[r]];
        const int y = grid.BodyTop() + r * grid.bodyRowHeight;
        int column = 0;
        auto add = [&](const QString& text) {
            picture.cells.push_back({TableCell::Part::Body, r, column,
                                     grid.Span(column, 1, y, grid.bodyRowHeight), text, true});
            ++column;
        };
        for (char bit : row.bits)
            add(QString(QChar::fromLatin1(bit)));
        for (std::size_t i = 0; i < row.conditions.size(); ++i)
            add(PictureConditionName(KeyDigit(row.conditions, i)));
    }
}

TablePicture DataBlocksPicture() {
    TablePicture picture{QSize(588, 501),
                         QPoint(14, 28),
                         {{QStringLiteral("数据块"), true},
                          {QStringLiteral("（块 0、块 1、块 2）的存取控制如下："), false}},
                         {},
                         {},
                         {},
                         kFontPixels};
    const Grid grid{10, 44, {52, 52, 52, 84, 84, 84, 160}, 40};
    AddHeader(picture, grid, 0, 0, 3, 1, QStringLiteral("控制位（X=0、1、2）"));
    AddHeader(picture, grid, 0, 3, 4, 1, QStringLiteral("访 问 条 件 （对数据块 0、1、2）"));
    const QString second[7] = {"C1X", "C2X", "C3X", "读", "写", "加值", "减值， 值转出，值转入"};
    for (int column = 0; column < 7; ++column)
        AddHeader(picture, grid, 1, column, 1, 1, second[column]);
    AddBody(picture, grid, DataTable());
    picture.footnoteAt = QPoint(10, grid.Bottom() + 28);
    picture.footnote =
        QStringLiteral("（KeyA|B 表示密码 A 或密码 B，Never 表示任何条件下不能实现）");
    return picture;
}

TablePicture TrailerPicture() {
    TablePicture picture{
        QSize(592, 490),
        QPoint(11, 28),
        {{QStringLiteral("控制块"), true},
         {QStringLiteral("块 3 的存取控制与数据块（块 0、1、2）不同，它的存取控制如下："), false}},
        {},
        {},
        {},
        kFontPixels};
    const Grid grid{11, 44, {50, 50, 50, 70, 70, 70, 70, 70, 70}, 42};
    const QString bits[3] = {"C13", "C23", "C33"};
    for (int column = 0; column < 3; ++column)
        AddHeader(picture, grid, 0, column, 1, 2, bits[column]);
    const QString groups[3] = {"密码 A", "存取控制", "密码 B"};
    for (int group = 0; group < 3; ++group) {
        const int column = 3 + 2 * group;
        AddHeader(picture, grid, 0, column, 2, 1, groups[group], true);
        AddHeader(picture, grid, 1, column, 1, 1, QStringLiteral("读"));
        AddHeader(picture, grid, 1, column + 1, 1, 1, QStringLiteral("写"));
    }
    AddBody(picture, grid, TrailerTable());
    return picture;
}

} // namespace

QString PictureConditionName(int code) {
    switch (static_cast<ConditionCode>(code)) {
    case ConditionCode::KeyAOrKeyB:
        return QStringLiteral("KeyA|B");
    case ConditionCode::KeyB:
        return QStringLiteral("KeyB");
    case ConditionCode::Never:
        return QStringLiteral("Never");
    }
    return {};
}

TablePicture ReferenceTableLayout(ReferenceTable table) {
    return table == ReferenceTable::DataBlocks ? DataBlocksPicture() : TrailerPicture();
}

} // namespace vessaro
