// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's part in mending a dump: the recent dumps it offers, and what it hands the
// overview to write back into the loaded sector.
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/recent_dumps.h"
#include "ui/main_window/form1.h"
#include "ui/trailer_dialog/trailer_dialog.h"

namespace vessaro {

void Form1::FillRecentMenu(QMenu* recent) {
    recent->clear();
    const QStringList paths = RecentDumps();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // "&1 card.mct  /home/me/dumps": the name first, the folder to tell namesakes apart.
        QAction* entry = recent->addAction(
            QStringLiteral("&%1 %2  %3")
                .arg(i + 1)
                .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).path())));
        connect(entry, &QAction::triggered, this, [this, path] { OpenCardFile(path); });
    }
    if (paths.isEmpty()) {
        recent->addAction(QStringLiteral("（无）"))->setEnabled(false);
        return;
    }
    recent->addSeparator();
    recent->addAction(QStringLiteral("清除列表(&C)"), this, [] { ClearRecentDumps(); });
}

// The box's text, all four bytes, and the keys of the trailer dialog while it shows, into the
// sector loaded last; never a text that would block the sector, nor one the bits disagree with.
void Form1::WriteBackMenu_Click() {
    QWidget* over =
        overview_ && overview_->isActiveWindow() ? overview_.get() : static_cast<QWidget*>(this);
    const auto refuse = [over](const QString& why) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("未写回扇区"), why,
                                    QMessageBox::Ok, over);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    if (!overview_ || !overview_->LoadedSector())
        return refuse(QStringLiteral("没有载入的扇区：先在卡片数据中载入一个扇区，再写回。"));
    TrailerEdit edit{Text1->Text().trimmed().toUpper(), std::nullopt, std::nullopt};
    // A text that blocks or is no text is refused for that, below; a good one must be the bits'.
    if (AccessTextRefusal(edit.access).isEmpty()) {
        if (const QString disagreement = BitsDisagreement(edit.access, SelectedBits());
            !disagreement.isEmpty())
            return refuse(disagreement);
    }
    if (trailerDialog_ && trailerDialog_->isVisible()) {
        const QString keyA = trailerDialog_->KeyA()->text().trimmed();
        const QString keyB = trailerDialog_->KeyB()->text().trimmed();
        if (!keyA.isEmpty())
            edit.keyA = keyA;
        if (!keyB.isEmpty())
            edit.keyB = keyB;
    }
    if (const auto refusal = overview_->WriteBack(edit))
        refuse(*refusal);
}

} // namespace vessaro
