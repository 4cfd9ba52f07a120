// SPDX-License-Identifier: GPL-3.0-or-later
// The sector overview of an opened dump: a line on the card and one on block 0's BCC, then one
// row per sector with its access text, what the card makes of it, the keys and the findings. A
// row loads into the main window with Enter or a double-click; its context menu copies its
// parts. Every column sorts; Esc closes the window.
#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "ui/card_overview/card_file.h"
#include "ui/card_overview/overview_rows.h"

class QMenu;

namespace vessaro {

class CardOverview : public QWidget {
    Q_OBJECT

public:
    enum Column { Sector, Blocks, Access, Verdict, KeyA, KeyB, Findings, ColumnCount };
    static_assert(ColumnCount == kOverviewColumns);

    using SectorAction = std::function<void(const cards::SectorReport&)>;

    CardOverview();

    // Replaces what the window shows; the first row is selected, in sector order.
    void ShowCard(const CardFile& file);

    // Asked to load a sector whose access text is known.
    void OnLoadSector(SectorAction load) { load_ = std::move(load); }
    // Asked for the whole-trailer dialog of a sector whose access text is known.
    void OnCopyTrailer(SectorAction copy) { copyTrailer_ = std::move(copy); }
    // Asked to open a file dropped onto the window.
    void OnOpenFile(std::function<void(const QString&)> open) { open_ = std::move(open); }

    QLabel* CardLine() const { return cardLine_; }
    QLabel* BccLine() const { return bccLine_; }
    QTableWidget* Table() const { return table_; }
    QLabel* Notice() const { return notice_; }
    // The sector of the selected row; -1 when none is.
    int SelectedSector() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillRows();
    void SelectSector(int sector);
    const cards::SectorReport* SectorAt(int row) const;
    void Table_Activated(int row);
    void Table_ContextMenu(const QPoint& at);
    void Header_Clicked(int column);
    void LoadRow(const cards::SectorReport& sector);
    void CopyAccess(const cards::SectorReport& sector);
    void CopyKey(const cards::SectorReport& sector, bool keyB);
    void CopyTrailer(const cards::SectorReport& sector);

    CardFile file_;
    std::vector<OverviewRow> rows_;
    OverviewColumn sortColumn_ = OverviewColumn::Sector;
    bool descending_ = false;
    QLabel* cardLine_;
    QLabel* bccLine_;
    QTableWidget* table_;
    QLabel* notice_;
    SectorAction load_;
    SectorAction copyTrailer_;
    std::function<void(const QString&)> open_;
};

// The first local file among dropped URLs, or an empty string.
QString DroppedFile(const QMimeData* data);

// A window that opens dump files dropped onto it: accepts the drag of one, and hands the file
// of a drop to `open`.
void AcceptFileDrag(QDragEnterEvent* event);
void OpenDroppedFile(QDropEvent* event, const std::function<void(const QString&)>& open);

} // namespace vessaro
