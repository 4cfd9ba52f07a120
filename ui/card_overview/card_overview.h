// SPDX-License-Identifier: GPL-3.0-or-later
// The sector overview of an opened dump: a line on the card, then one row per sector with its
// access text, what the card makes of it, the keys and the findings. A row loads into the main
// window with Enter or a double-click.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "ui/card_overview/card_file.h"

namespace vessaro {

class CardOverview : public QWidget {
    Q_OBJECT

public:
    enum Column { Sector, Blocks, Access, Verdict, KeyA, KeyB, Findings, ColumnCount };

    CardOverview();

    // Replaces what the window shows; the first row is selected.
    void ShowCard(const CardFile& file);
    // The same for a card just read from a reader: its report, with the format "card".
    void ShowCardReading(const cards::CardReport& report, const QString& reader,
                         const QString& uid);

    // Asked to load a sector whose access text is known.
    void OnLoadSector(std::function<void(const cards::SectorReport&)> load) {
        load_ = std::move(load);
    }
    // Asked to open a file dropped onto the window.
    void OnOpenFile(std::function<void(const QString&)> open) { open_ = std::move(open); }
    // Asked to write a sector's trailer to a card; `origin` names the sector and its source.
    // Until it is set the window offers no writing.
    void
    OnWriteTrailer(std::function<void(const cards::SectorReport&, const QString& origin)> write);

    QLabel* CardLine() const { return cardLine_; }
    QTableWidget* Table() const { return table_; }
    QLabel* Notice() const { return notice_; }
    QPushButton* WriteButton() const { return writeButton_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FillRows();
    void Table_Activated(int row);
    void Header_Clicked(int column);
    void Table_ContextMenu(const QPoint& at);
    void WriteTrailer_Click();
    const cards::SectorReport* CurrentSector() const;
    void ShowWritable();

    CardFile file_;
    bool descending_ = false;
    QLabel* cardLine_;
    QTableWidget* table_;
    QLabel* notice_;
    QPushButton* writeButton_ = nullptr;
    QString reader_; // the reader a card reading came from; empty for a file
    std::function<void(const cards::SectorReport&)> load_;
    std::function<void(const cards::SectorReport&, const QString&)> write_;
    std::function<void(const QString&)> open_;
};

// The first local file among dropped URLs, or an empty string.
QString DroppedFile(const QMimeData* data);

// A window that opens dump files dropped onto it: accepts the drag of one, and hands the file
// of a drop to `open`.
void AcceptFileDrag(QDragEnterEvent* event);
void OpenDroppedFile(QDropEvent* event, const std::function<void(const QString&)>& open);

} // namespace vessaro
