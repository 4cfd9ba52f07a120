// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's part in the card reader: a card read goes into the overview as a dump
// does, and the box's access text goes to a card only as the copies would take it.
#include <QFileInfo>
#include <QMessageBox>

#include "rules/access_text.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_reader/card_reader_actions.h"
#include "ui/main_window/form1.h"
#include "ui/trailer_dialog/trailer_dialog.h"

namespace vessaro {

void Form1::ReadMenu_Click() {
    // The dump shown gives way to the card: asked now, not after the card is read.
    if (!CardReader()->Busy() && overview_ && !overview_->MayDiscard())
        return;
    QWidget* over =
        overview_ && overview_->isActiveWindow() ? overview_.get() : static_cast<QWidget*>(this);
    CardReader()->ReadCard(over);
}

void Form1::ShowCardRead(const CardReadingShown& card) {
    if (overview_ && !overview_->MayDiscard())
        return;
    ForgetLoadedSector();
    openFile_ = QStringLiteral("卡片 ") + card.uid;
    ShowInOverview([&card](CardOverview& overview) {
        overview.ShowCardReading(MakeCardFile(QString(), card.dump), card.reader, card.uid,
                                 card.cardType);
    });
    ShowWhatEditCanDo();
}

// What a trailer write verified shows in the overview of that card; a write that stopped
// half-way, as not known. A trailer the card already held, or one it refused, changes nothing.
void Form1::ShowCardWritten(const WrittenTrailer& written) {
    using reader::BlockState;
    if (!overview_ || written.state == BlockState::Unchanged ||
        written.state == BlockState::Refused || written.state == BlockState::Skipped)
        return;
    const reader::TrailerRequest& request = written.request;
    overview_->TakeCardWrite(QString::fromStdString(cards::HexText(written.uid)), request.sector,
                             cards::Trailer(request.keyA, request.access, request.keyB),
                             written.state == BlockState::Verified ||
                                 written.state == BlockState::Written);
}

void Form1::ShowValueWritten(const WrittenValue& written) {
    if (overview_)
        overview_->TakeValueWrite(QString::fromStdString(cards::HexText(written.uid)),
                                  written.block, written.bytes);
}

void Form1::WriteTrailerMenu_Click() {
    // The box's text, as the copies take it, and only while the bits agree with it.
    const QString text = Text1->Text().toUpper();
    QString refusal = AccessTextRefusal(text);
    if (refusal.isEmpty())
        refusal = BitsDisagreement(text, SelectedBits());
    if (!refusal.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("不能写入密码块"), refusal,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    TrailerToWrite trailer;
    trailer.access = *AccessBytes(text);
    trailer.adjustable = true;
    trailer.origin = QStringLiteral("主窗口的控制字框");
    if (loadedSector_) {
        trailer.sector = loadedSector_->keys.sector;
        trailer.keyA = KeyOfText(loadedSector_->keys.keyA.value_or(QString()));
        trailer.keyB = KeyOfText(loadedSector_->keys.keyB.value_or(QString()));
    }
    CardReader()->WriteTrailer(this, trailer);
}

void Form1::WriteBlockZeroMenu_Click() {
    if (!overview_ ||
        (overview_->File().path.isEmpty() && overview_->File().report.sectors.empty())) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("写回块 0"),
                            QStringLiteral("请先打开或读出一份卡片数据：写回的是它的块 0。"),
                            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    CardOverview* overview = overview_.get();
    CardReader()->WriteBlockZero(
        overview, overview->File().dump,
        [overview](const QString& result) { overview->Notice()->setText(result); });
}

void Form1::CloneMenu_Click() {
    if (!overview_ ||
        (overview_->File().path.isEmpty() && overview_->File().report.sectors.empty())) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("克隆到 UID 可改写卡"),
                                    QStringLiteral("请先打开或读出一份卡片数据：克隆的是它。"),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    CardOverview* overview = overview_.get();
    const QString path = overview->File().path;
    const QString source = path.isEmpty() ? overview->windowTitle()
                                          : QStringLiteral("“%1”").arg(QFileInfo(path).fileName());
    CardReader()->CloneToCard(
        overview, overview->File().dump, source,
        [overview](const QString& result) { overview->Notice()->setText(result); });
}

} // namespace vessaro
