// SPDX-License-Identifier: GPL-3.0-or-later
// The two reference pictures as geometry: which text stands in which cell, where, and how, built
// from the rule tables so that a picture can never disagree with the lookups.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace vessaro {

enum class ReferenceTable { DataBlocks, Trailer };

struct TextRun {
    QString text;
    bool bold;
};

struct TableCell {
    enum class Part { Header, Body };
    Part part;
    int row;    // body: 0 to 7 in the order the picture lists the bits; header: 0 or 1
    int column; // body: 0 to 2 the bits C1, C2, C3, then the conditions in table-key order
    QRect rect; // logical pixels in the picture
    QString text;
    bool bold;
};

struct TablePicture {
    QSize size;
    QPoint titleAt; // baseline start of the title line
    std::vector<TextRun> title;
    std::vector<TableCell> cells;
    QPoint footnoteAt; // baseline start of the footnote; unused when it is empty
    QString footnote;
    int fontPixels;
};

TablePicture ReferenceTableLayout(ReferenceTable table);

// The picture's name for a condition code: "KeyA|B", "KeyB", "Never".
QString PictureConditionName(int code);

} // namespace vessaro
