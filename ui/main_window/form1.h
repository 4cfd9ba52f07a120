// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: a row of bit lists and condition lists per block, kept in step in whichever
// direction the user is working, and the access text they turn into.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rules/access_tables.h"
#include "ui/platform/control_array.h"
#include "ui/platform/controls.h"
#include "ui/platform/form.h"
#include "ui/trailer_dialog/trailer_dialog.h"

namespace vessaro {

class Form2;
class Form3;
class CardOverview;
class CardReaderActions;
class BatchIssueWindow;
class DumpCompareWindow;
struct CardReadingShown;
struct WrittenTrailer;
struct WrittenValue;
namespace cards {
struct SectorReport;
}

class Form1 : public forms::Form {
    Q_OBJECT

public:
    Form1();
    ~Form1() override;

    // The lists of blocks 0, 1, 2 and the trailer: 0 to 2 are the bits C1, C2, C3, from 3 up
    // the conditions in the order of the table keys.
    forms::ControlArray<forms::ComboBox> Cb0, Cb1, Cb2, Cb3;

    forms::ControlArray<forms::Label> Label1, Label2, Label3;
    forms::Label* Label4 = nullptr;
    forms::Label* Label5 = nullptr; // card-safety status

    forms::Frame* Frame2 = nullptr;
    forms::ControlArray<forms::Frame> Frame1, Frame3, Frame5;
    forms::Frame* Frame4 = nullptr;
    forms::Frame* Frame6 = nullptr; // illegal-option indicator of the data blocks
    forms::Frame* Frame7 = nullptr; // illegal-option indicator of the trailer

    forms::CommandButton* Command1 = nullptr; // generate
    forms::CommandButton* Command2 = nullptr; // data-block table
    forms::CommandButton* Command3 = nullptr; // trailer table
    forms::CommandButton* Command4 = nullptr; // interpret
    forms::TextBox* Text1 = nullptr;

    // True: a bit list's change recomputes its block's conditions. False: a condition list's
    // change recomputes its block's bits. Only the pointer over the background moves it.
    bool BitsDriveConditions = false;

    void SyncBlock(int block, int index);

    Form2* DataTableWindow() const { return form2_.get(); }
    Form3* TrailerTableWindow() const { return form3_.get(); }

    // Reads a dump and shows it in the sector overview; a file that is no dump gets a message
    // box that names it and what is wrong, and nothing else changes.
    void OpenCardFile(const QString& path);
    // Puts a sector's access text into the text box and interprets it as the bits side does.
    void LoadSector(const cards::SectorReport& sector);

    CardOverview* Overview() const { return overview_.get(); }
    // The comparison of the open dump with another file, while its window is open.
    DumpCompareWindow* CompareWindow() const;
    TrailerDialog* TrailerCopyDialog() const { return trailerDialog_; }

protected:
    void Load() override;
    void MouseMove(const forms::MouseArgs& args) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateDataBand();
    void CreateTrailerBand();
    void CreateCommandBand();
    void SetStackingAndFocus();
    void WireEvents();

    // The menu bar above the client area, and what its entries do.
    void CreateMenus();
    void CreateFileMenu();
    void CreatePresetMenu();
    void CreateEditMenu();
    void ShowWhatEditCanDo();
    void CreateHelpMenu();
    void FillRecentMenu(QMenu* recent);
    void CreateReaderMenu();
    CardReaderActions* CardReader();
    // Makes and wires the overview on first use, has `show` fill it, and brings it forward.
    void ShowInOverview(const std::function<void(CardOverview&)>& show);
    void ReadMenu_Click();
    void ShowCardRead(const CardReadingShown& card);
    void WriteTrailerMenu_Click();
    void ShowCardWritten(const WrittenTrailer& written);
    void ShowValueWritten(const WrittenValue& written);
    void OpenMenu_Click();
    void CompareMenu_Click();
    void PresetMenu_Click(const std::string& accessText);
    void CopyAccessMenu_Click();
    void PasteAccessMenu_Click();
    void CopyTrailerMenu_Click();
    void WriteBackMenu_Click();
    // Block 0 of the dump open in the overview, to a UID-changeable card.
    void WriteBlockZeroMenu_Click();
    void CloneMenu_Click();
    void AboutMenu_Click();

    // A sector loaded from a dump: named in the title, the status and the trailer dialog until
    // the user changes a bit or the text, or opens another dump.
    void ShowSector(const cards::SectorReport& sector);
    void ForgetLoadedSector();
    void DropLoadedSector(); // without showing the status again
    void ShowTitle();
    // Interprets the box whatever side the pointer last crossed, so that the conditions shown
    // are the text's own; the side stays as the pointer leaves it.
    void InterpretAsBitsSide();
    void FollowInTrailerDialog();

    // Card safety: the warning on the last interpreted text and the notes on the current bits.
    void WireCardSafety();
    void Text1_Edited();
    void Text1_PasteCut();
    std::string ConditionsDifferNote() const;
    void CheckInterpretedText();
    void ShowCardSafety();
    // A handler that changes many lists holds the status and shows it once, when the outermost
    // one is done, rather than once a list.
    void HoldCardSafety() { ++statusHeld_; }
    void ReleaseCardSafety();
    void RequestCardSafety();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    // Where a reference window opens: clear of the lists and buttons, and of `other` if open.
    void PlaceReferenceWindow(QWidget* window, const QWidget* other);

    void SyncLists(int block, int index); // SyncBlock's work, before the pending events run
    const forms::ControlArray<forms::ComboBox>& BlockLists(int block) const;
    forms::Frame* BlockIndicator(int block) const;
    SectorBits SelectedBits() const;

    std::string textWarning_; // UTF-8, empty when there is nothing to warn of
    std::string pasteNotice_; // that a paste was cut to fit
    QString copyNotice_;      // what 复制控制字 did, until the next change
    bool copyRefused_ = false;
    QString openFile_; // the dump the overview shows
    struct LoadedSector {
        QString heading; // for the status
        SectorKeys keys;
        SectorBits bits; // as loaded; another bit makes it the user's own configuration
    };
    std::optional<LoadedSector> loadedSector_;
    std::optional<bool> pointerSideHeld_; // the side the pointer chose while it was overruled
    int statusHeld_ = 0;
    bool statusDirty_ = false;
    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<CardOverview> overview_;
    TrailerDialog* trailerDialog_ = nullptr;  // owned by the form, made on first use
    CardReaderActions* cardReader_ = nullptr; // owned by the form, made on first use
    QPointer<DumpCompareWindow> compare_;
    QPointer<BatchIssueWindow> batch_; // while its window is open
    QAction* undo_ = nullptr;          // 编辑's entries, owned by the form
    QAction* redo_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* writeBack_ = nullptr;
};

} // namespace vessaro
