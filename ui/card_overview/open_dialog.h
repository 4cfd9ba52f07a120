// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs that open and save dumps: Qt's own, not the desktop's, so that every column of
// them speaks Chinese (the desktop's dialog follows the desktop's language); opening starts in
// the folder of the last dump.
#pragma once

#include <QFileDialog>

namespace vessaro {

// Made with Qt::WA_DeleteOnClose; the caller connects fileSelected and opens it.
QFileDialog* MakeOpenDumpDialog(QWidget* parent);

// Qt's own dialog, its file list's sizes, types and dates in Chinese.
void SpeakChinese(QFileDialog* dialog);

} // namespace vessaro
