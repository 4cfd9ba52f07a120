// SPDX-License-Identifier: GPL-3.0-or-later
// A sector loaded from a dump, and what the window shows of it: its conditions in the lists,
// its name in the title and the status, its keys in the trailer dialog.
#include <QFileInfo>

#include "cards/sector_report.h"
#include "ui/card_overview/card_file.h"
#include "ui/main_window/form1.h"

namespace vessaro {
namespace {

std::optional<QString> Key(const std::optional<std::string>& key) {
    if (!key)
        return std::nullopt;
    return QString::fromStdString(*key);
}

} // namespace

void Form1::ShowSector(const cards::SectorReport& sector) {
    HoldCardSafety();
    Text1->SetText(QString::fromStdString(*sector.access));
    Text1_Edited();
    InterpretAsBitsSide();
    const SectorKeys keys{QFileInfo(openFile_).fileName(), sector.sector, Key(sector.keyA),
                          Key(sector.keyB)};
    loadedSector_ = LoadedSector{SectorHeading(sector), keys, SelectedBits()};
    if (trailerDialog_)
        trailerDialog_->LoadSector(keys);
    ShowTitle();
    ReleaseCardSafety();
}

void Form1::ForgetLoadedSector() {
    if (!loadedSector_)
        return;
    DropLoadedSector();
    RequestCardSafety();
}

void Form1::DropLoadedSector() {
    loadedSector_.reset();
    if (trailerDialog_)
        trailerDialog_->ForgetSector();
    ShowTitle();
}

void Form1::ShowTitle() {
    if (loadedSector_)
        setWindowTitle(QStringLiteral("Vessaro - %1 - 扇区 %2")
                           .arg(loadedSector_->keys.file)
                           .arg(loadedSector_->keys.sector));
    else
        setWindowTitle(QStringLiteral("Vessaro"));
}

void Form1::InterpretAsBitsSide() {
    pointerSideHeld_ = BitsDriveConditions;
    BitsDriveConditions = true;
    Command4_Click();
    BitsDriveConditions = *pointerSideHeld_;
    pointerSideHeld_.reset();
    // Every list now shows what its bits grant: no block is left in an illegal choice.
    Frame6->hide();
    Frame7->hide();
}

void Form1::FollowInTrailerDialog() {
    if (trailerDialog_)
        trailerDialog_->Follow(Text1->Text(), SelectedBits());
}

} // namespace vessaro
