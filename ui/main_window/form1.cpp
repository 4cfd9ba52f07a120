// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window/form1.h"

#include <QCloseEvent>
#include <QString>

#include "rules/access_text.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/window_placement.h"
#include "ui/main_window/list_keys.h"
#include "ui/platform/application.h"
#include "ui/platform/units.h"
#include "ui/reference/reference_window.h"

namespace vessaro {
namespace {

void AddConditionEntries(forms::ComboBox* list) {
    for (std::string_view name : kConditionNames)
        list->AddItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

Form1::Form1()
    : Form(QStringLiteral("Vessaro"), 14010, 7065, forms::BorderStyle::FixedDialog,
           forms::Placement::CentreScreen, forms::Menus::MenuBar) {
    CreateControls();
    CreateMenus();
    WireEvents();
}

Form1::~Form1() = default; // after the overview's definition, which the unique_ptr needs

void Form1::WireEvents() {
    Cb0.OnClick([this](int index) { SyncBlock(0, index); });
    Cb1.OnClick([this](int index) { SyncBlock(1, index); });
    Cb2.OnClick([this](int index) { SyncBlock(2, index); });
    Cb3.OnClick([this](int index) { SyncBlock(3, index); });
    Command1->OnClick([this] { Command1_Click(); });
    Command2->OnClick([this] { Command2_Click(); });
    Command3->OnClick([this] { Command3_Click(); });
    Command4->OnClick([this] { Command4_Click(); });
    WireCardSafety();
}

const forms::ControlArray<forms::ComboBox>& Form1::BlockLists(int block) const {
    const forms::ControlArray<forms::ComboBox>* lists[4] = {&Cb0, &Cb1, &Cb2, &Cb3};
    return *lists[block];
}

forms::Frame* Form1::BlockIndicator(int block) const {
    return block == kTrailerBlock ? Frame7 : Frame6;
}

void Form1::Load() {
    HoldCardSafety();
    for (int i = 0; i < 3; ++i) {
        for (int block = 0; block < 4; ++block) {
            BlockLists(block)[i]->AddItem(QStringLiteral("0"));
            BlockLists(block)[i]->AddItem(QStringLiteral("1"));
        }
    }
    // Each selection below runs the conditions-to-bits direction, since the flag starts False:
    // the conditions chosen here decide the bits the window opens with.
    for (int i = 3; i <= 6; ++i) {
        for (int block = 0; block < 3; ++block)
            AddConditionEntries(BlockLists(block)[i]);
        for (int block = 0; block < 3; ++block)
            BlockLists(block)[i]->SetListIndex(0);
    }
    for (int i = 3; i <= 8; ++i) {
        AddConditionEntries(Cb3[i]);
        Cb3[i]->SetListIndex(0);
    }
    Cb3[3]->SetListIndex(static_cast<int>(ConditionCode::Never));
    ReleaseCardSafety();
}

void Form1::MouseMove(const forms::MouseArgs& args) {
    const bool bitsSide = args.x < 5000;
    if (pointerSideHeld_)
        *pointerSideHeld_ = bitsSide;
    else
        BitsDriveConditions = bitsSide;
}

// The overview, the tables and the dialog serve this window: closing it ends the program, as
// 退出 does, rather than leaving them open with nothing behind them.
void Form1::closeEvent(QCloseEvent* event) {
    // Unsaved changes in the overview are the user's to keep or drop first.
    if (overview_ && !overview_->MayDiscard()) {
        event->ignore();
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
    event->accept();
}

void Form1::SyncBlock(int block, int index) {
    HoldCardSafety();
    SyncLists(block, index);
    ReleaseCardSafety();
    forms::DoEvents();
}

void Form1::SyncLists(int block, int index) {
    const forms::ControlArray<forms::ComboBox>& lists = BlockLists(block);
    const bool trailer = block == kTrailerBlock;
    const std::string bitKey = ListKey(lists, 0, 3);
    const std::string conditionKey = ListKey(lists, 3, ConditionListCount(block));
    if (index < 3 && BitsDriveConditions) {
        const auto conditions =
            trailer ? TrailerConditionsForBits(bitKey) : DataConditionsForBits(bitKey);
        if (conditions) {
            for (int i = 0; i < ConditionListCount(block); ++i)
                lists[3 + i]->SetListIndex(KeyDigit(*conditions, i));
        }
    } else if (index > 2 && !BitsDriveConditions) {
        const auto bits =
            trailer ? TrailerBitsForConditions(conditionKey) : DataBitsForConditions(conditionKey);
        BlockIndicator(block)->setVisible(!bits);
        if (bits) {
            for (int i = 0; i < 3; ++i)
                lists[i]->SetListIndex(KeyDigit(*bits, i));
        }
    }
}

SectorBits Form1::SelectedBits() const {
    SectorBits bits{};
    for (int block = 0; block < 4; ++block) {
        const auto& lists = BlockLists(block);
        bits[block] = {static_cast<std::int16_t>(lists[0]->ListIndex()),
                       static_cast<std::int16_t>(lists[1]->ListIndex()),
                       static_cast<std::int16_t>(lists[2]->ListIndex())};
    }
    return bits;
}

void Form1::Command1_Click() {
    Text1->SetText(QString::fromStdString(GenerateAccessText(SelectedBits())));
    textWarning_.clear();
    pasteNotice_.clear();
    copyNotice_.clear();
    ShowCardSafety();
}

void Form1::Command4_Click() {
    HoldCardSafety();
    CheckInterpretedText();
    const SectorBits bits = InterpretAccessText(Text1->Text().toStdU16String());
    for (int block = 0; block < 4; ++block) {
        const auto& lists = BlockLists(block);
        lists[0]->SetListIndex(bits[block].C1);
        lists[1]->SetListIndex(bits[block].C2);
        lists[2]->SetListIndex(bits[block].C3);
    }
    for (int block = 0; block < 4; ++block)
        SyncBlock(block, 0);
    ReleaseCardSafety();
}

// The reference windows open the first time where they leave the condition lists and both
// buttons in view (beside this window where there is room, else over the bits side), not
// wherever the window system puts new windows (over the menu bar, over the lists).
void Form1::PlaceReferenceWindow(QWidget* window, const QWidget* other) {
    const QPoint bitsBar = Client()->mapToGlobal(QPoint(forms::ToPixels(5040), 0));
    const QRect frame = frameGeometry();
    PlaceClearOf(window, this, QRect(bitsBar, QPoint(frame.right(), frame.bottom())), other);
}

void Form1::Command2_Click() {
    if (!form2_) {
        form2_ = std::make_unique<Form2>();
        PlaceReferenceWindow(form2_.get(), form3_.get());
    }
    form2_->Show();
}

void Form1::Command3_Click() {
    if (!form3_) {
        form3_ = std::make_unique<Form3>();
        PlaceReferenceWindow(form3_.get(), form2_.get());
    }
    form3_->Show();
}

} // namespace vessaro
