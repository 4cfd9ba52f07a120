// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that opens dumps: Qt's own, not the desktop's, so that every column of it speaks
// Chinese (the desktop's dialog follows the desktop's language); it starts in the folder of the
// last dump.
#pragma once

#include <QFileDialog>

namespace vessaro {

// Made with Qt::WA_DeleteOnClose; the caller connects fileSelected and opens it.
QFileDialog* MakeOpenDumpDialog(QWidget* parent);

} // namespace vessaro
