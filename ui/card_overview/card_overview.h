// SPDX-License-Identifier: GPL-3.0-or-later
// The sector overview of an opened dump: a line on the card and one on block 0's BCC, then one
// row per sector with its access text, what the card makes of it, the keys and the findings. A
// row loads into the main window with Enter or a double-click; its context menu copies its
// parts. Every column sorts; Esc closes the window. Under the table, the selected sector's
// bytes. The main window's access text and keys can be written back into the sector it loaded;
// the dump is then saved in its own file, or another, or its report exported. A card just read
// from a reader shows the same way, and a row's trailer can be written to a card.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUndoStack>
#include <QWidget>
#include <functional>

#include "cards/card_number.h"
#include "cards/trailer.h"
#include "ui/card_overview/card_file.h"
#include "ui/card_overview/overview_rows.h"

class QMenu;

namespace vessaro {

// What the row menu asks of a value block on the card.
enum class ValueMenuAction { Read, TopUp, TakeDown };

class CardOverview : public QWidget {
    Q_OBJECT

public:
    enum Column { Sector, Blocks, Access, Verdict, KeyA, KeyB, Application, Findings, ColumnCount };
    static_assert(ColumnCount == kOverviewColumns);

    CardOverview();

    // Replaces what the window shows; the first row is selected, in sector order.
    void ShowCard(const CardFile& file);
    // The same for a card just read from a reader (a file without a path): its format is
    // "card", its title the UID, until it is saved.
    // `cardType` (普通卡, UID 可改写卡 …) joins the card's line when the reader could tell.
    void ShowCardReading(const CardFile& reading, const QString& reader, const QString& uid,
                         const QString& cardType = {});

    // A trailer written to the card this window shows as read (the same UID): the row takes
    // what was verified; a write of unknown outcome leaves the trailer unknown. Another card,
    // or a dump file, stays as it is.
    void TakeCardWrite(const QString& uid, int sector, const cards::Trailer& written,
                       bool verified);

    // A value block changed on the card this window shows as read: the block takes what was
    // read back after the change; one of unknown outcome is left unknown.
    void TakeValueWrite(const QString& uid, int block,
                        const std::optional<cards::BlockBytes>& bytes);

    // Adds the button that writes the selected row's trailer to a card (WriteTrailerAsked);
    // without it the window offers no writing.
    void OfferCardWriting();

    QLabel* CardLine() const { return cardLine_; }
    QLabel* BccLine() const { return bccLine_; }
    QTableWidget* Table() const { return table_; }
    QLabel* Notice() const { return notice_; }
    QPlainTextEdit* SectorPane() const { return pane_; }
    QPushButton* WriteButton() const { return writeButton_; }
    const CardFile& File() const { return file_; }
    // The sector of the selected row; -1 when none is.
    int SelectedSector() const;
    // The sector last loaded into the main window from this dump; nullopt before one is.
    std::optional<int> LoadedSector() const { return loaded_; }

    // Puts the edit into the loaded sector; the refusal, shown to the user, when it cannot.
    std::optional<QString> WriteBack(const TrailerEdit& edit);
    bool HasUnsavedChanges() const { return modified_; }
    // Every change to the dump, to undo and redo; clean where the dump is its file's.
    QUndoStack* Changes() { return &changes_; }

    // Each returns whether the file was written; a failure or refusal has been told.
    bool Save();
    bool SaveAs();
    bool ExportReport();
    // Writes a card profile from the dump: the sectors and whether their data goes in are
    // asked first.
    bool ExportProfile();
    // Writes the dump in the format to the path; `fill` for a format without placeholders.
    bool SaveTo(const QString& path, cards::DumpFormat format,
                std::optional<std::uint8_t> fill = std::nullopt);
    // Asks 保存 / 不保存 / 取消 when there are unsaved changes: whether the dump may be let go.
    bool MayDiscard();

signals:
    // What the window shows changed: another dump or card, a write back, an undo or redo.
    void DumpChanged();
    // A sector whose access text is known, to load into the main window.
    void LoadSectorAsked(const cards::SectorReport& sector);
    // The same, with the whole-trailer dialog for it.
    void CopyTrailerAsked(const cards::SectorReport& sector);
    // The main window's text and keys, to write back into the loaded sector.
    void WriteBackAsked();
    // The file the dump now stands for, after 另存为.
    void SavedAs(const QString& path);
    // A file dropped onto the window, to open.
    void OpenFileAsked(const QString& path);
    // A sector's trailer, to write to a card; `origin` names the sector and its source.
    void WriteTrailerAsked(const cards::SectorReport& sector, const QString& origin);
    // A value block of the dump, to read, top up or take down (by `amount`) on the card in
    // the reader.
    void ValueAsked(int block, vessaro::ValueMenuAction action, quint32 amount);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const CardFile& file, const QString& reader, const QString& uid,
              const QString& cardType = {});
    QString CardLineText() const;
    // The card line, its tooltip of card numbers and the BCC line, for the file as it stands.
    void ShowCardLines();
    bool IsReading() const { return file_.path.isEmpty() && !uid_.isEmpty(); }
    void FillRows();
    void WidenForFindings();
    void ShowPane();
    // The rows, the card's lines and the pane again for a changed file, in the same order and
    // with the same sector selected.
    void Refill();
    void TakeCardContent();
    void ShowTitle();
    void SetModified(bool modified);
    // The dump and its report as a change leaves them; the rows follow.
    void PutDump(const cards::Dump& dump, const cards::CardReport& report);
    friend class DumpChange;
    void Tell(const QString& title, const QString& message);
    bool ConfirmDangers(const cards::CardReport& report, const QString& path);
    bool ConfirmOverwrite(const QString& path);
    std::optional<cards::FileLock> LockForSaving(const QString& path);
    bool AskFill(cards::DumpFormat format, std::optional<std::uint8_t>& fill);
    void SelectSector(int sector);
    const cards::SectorReport* SectorAt(int row) const;
    void Table_Activated(int row);
    void Table_ContextMenu(const QPoint& at);
    void Header_Clicked(int column);
    void LoadRow(const cards::SectorReport& sector);
    void CopyAccess(const cards::SectorReport& sector);
    void CopyKey(const cards::SectorReport& sector, bool keyB);
    void CopyTrailer(const cards::SectorReport& sector);
    void AddCardNumberMenu(QMenu* menu);
    void AddValueMenu(QMenu* menu, const cards::SectorReport& sector);
    void AskAmount(int block, ValueMenuAction action);
    void CopyCardNumber(const cards::CardNumber& number);
    void WriteTrailer_Click();
    void ShowWritable();

    QString cardType_;
    CardFile file_;
    std::vector<OverviewRow> rows_;
    OverviewColumn sortColumn_ = OverviewColumn::Sector;
    bool descending_ = false;
    QLabel* cardLine_;
    QLabel* bccLine_;
    QTableWidget* table_;
    QLabel* notice_;
    QPlainTextEdit* pane_;
    std::optional<int> loaded_;
    bool modified_ = false;
    QUndoStack changes_;
    QPushButton* writeButton_ = nullptr;
    QString reader_, uid_; // where a card reading came from; empty for a file
};

// The first local file among dropped URLs, or an empty string.
QString DroppedFile(const QMimeData* data);

// A window that opens dump files dropped onto it: accepts the drag of one, and hands the file
// of a drop to `open`.
void AcceptFileDrag(QDragEnterEvent* event);
void OpenDroppedFile(QDropEvent* event, const std::function<void(const QString&)>& open);

} // namespace vessaro
