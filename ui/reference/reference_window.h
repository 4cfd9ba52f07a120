// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only window that shows one of the reference pictures, drawn at the screen's own
// resolution.
#pragma once

#include "ui/platform/form.h"
#include "ui/reference/reference_table.h"

namespace vessaro {

class ReferenceWindow : public forms::Form {
    Q_OBJECT

public:
    ReferenceWindow(const QString& title, int clientWidthTwips, int clientHeightTwips,
                    ReferenceTable table);

    const TablePicture& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Esc closes the window

private:
    TablePicture picture_;
};

class Form2 : public ReferenceWindow {
    Q_OBJECT

public:
    Form2();
};

class Form3 : public ReferenceWindow {
    Q_OBJECT

public:
    Form3();
};

} // namespace vessaro
