// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/card_overview.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "cards/dump_edit.h"
#include "cards/value_block.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "ui/card_overview/sector_pane.h"
#include "ui/platform/application.h"
#include "ui/platform/form.h"

namespace vessaro {
namespace {

// Shows one card dump as a sector table with a byte pane, and hands the user's choices to the main
// window by signals. Show stores the dump and its report in file_, builds rows_ from the report
// and fills the table; each table row carries its sector number, so the rest of the code finds
// sectors through that number whatever the sort order. An edit goes from WriteBack to a DumpChange
// on the undo stack, whose redo and undo call PutDump and then Refill. file_.report must match
// file_.dump whenever Refill runs, because rows, colours and the write button are read from the
// report.
const QColor kDangerColour(0xC0, 0x00, 0x00);
const char16_t kLoadHint[] = u"回车或双击一行，把该扇区的控制字载入主窗口；右键一行可复制其内容。";
const QColor kWarningColour(0xA6, 0x53, 0x00);

// An absent value becomes the word for "unknown", so callers can place the result in a sentence
// without testing it.
QString OrUnknown(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("未知");
}

// Unknown leaves the switch and shares the return below it, which also gives a value outside the
// enum a text.
QString BccText(const cards::CardReport& report) {
    switch (report.bcc) {
    case cards::BccVerdict::Valid:
        return QStringLiteral("BCC 正确");
    case cards::BccVerdict::Invalid:
        return QStringLiteral("BCC 错误，写入可改 UID 的卡会使其无法使用");
    case cards::BccVerdict::NoBcc:
        return QStringLiteral("无 BCC（UID 不是 4 字节）");
    case cards::BccVerdict::Unknown:
        break;
    }
    return QStringLiteral("BCC 未知");
}

// `reader` for a card reading, which has no file format: the line says which reader it came from.
QString CardText(const CardFile& file, const QString& reader) {
    const cards::CardReport& report = file.report;
    QString uid = OrUnknown(report.uid);
    // The note tells the user that the UID's length was taken for granted, so the digits may be
    // part of a longer UID.
    if (report.uidAssumed)
        uid += QStringLiteral("（按 4 字节读取）");
    // The three values go into one arg call, which fills the places in a single pass: a reader
    // name that itself contains "%1" is shown as it is, where chained calls would replace it.
    if (!reader.isEmpty())
        return QStringLiteral("%1 卡，UID %2，读自读卡器“%3”")
            .arg(Utf8ToQString(cards::CardName(report.card)), uid, reader);
    return QStringLiteral("%1 卡，UID %2，格式 %3")
        .arg(Utf8ToQString(cards::CardName(report.card)), uid,
             Utf8ToQString(cards::FormatName(report.format)));
}

// The colour of the highest finding of a level above Info; nullopt for the text's own.
std::optional<QColor> LevelColour(cards::Level level) {
    switch (level) {
    case cards::Level::Danger:
        return kDangerColour;
    case cards::Level::Warning:
        return kWarningColour;
    case cards::Level::Info:
        break;
    }
    return std::nullopt;
}

// Takes the highest level among the BCC findings alone, so a danger in some sector does not colour
// the BCC line. It starts at Info, which is also the result when there is no such finding.
// std::max needs the levels to compare in order of severity.
cards::Level BccLevel(const cards::CardReport& report) {
    cards::Level level = cards::Level::Info;
    for (const cards::Finding& finding : report.findings) {
        if (finding.code == cards::FindingCode::Bcc)
            level = std::max(level, finding.level);
    }
    return level;
}

// kDangerColour, for example, gives the style "color: #c00000". Info sets an empty style, which is
// what removes the colour left by a card shown before.
void Colour(QLabel* label, cards::Level level) {
    const auto colour = LevelColour(level);
    label->setStyleSheet(colour ? QStringLiteral("color: %1").arg(colour->name()) : QString());
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // The flags leave out editing and dragging; a cell can be selected and activated, which
    // loading a row needs.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// "十位十进制（8H10D，反序） 3569595041": the form as people know it, with its byte order.
QString CardNumberEntry(const cards::CardNumber& number) {
    return QStringLiteral("%1 %2").arg(Utf8ToQString(number.label),
                                       QString::fromStdString(number.value));
}

QString CardNumbersTip(const std::vector<cards::CardNumber>& numbers) {
    if (numbers.empty())
        return QStringLiteral("UID 未知，算不出卡号。");
    QStringList lines{QStringLiteral("卡号（右键一行，从“复制卡号”复制）：")};
    for (const cards::CardNumber& number : numbers) {
        QString line = CardNumberEntry(number);
        // The hex forms are their bytes; the others say which bytes, in which order, they read.
        if (number.value != number.bytes)
            line += QStringLiteral("（字节 %1）").arg(QString::fromStdString(number.bytes));
        lines << line;
    }
    return lines.join(u'\n');
}

// The spelling used for the notice of a change: " ff078069 " becomes "FF078069". The edit itself
// is passed on untouched.
QString UpperAccess(const TrailerEdit& edit) {
    return edit.access.trimmed().toUpper();
}

} // namespace

// One write back into the dump: the dump and its report before and after, so that undoing and
// redoing put back exactly what was there.
class DumpChange : public QUndoCommand {
public:
    // Copies the overview's present dump as the state before, so the command has to be built while
    // file_ is still unchanged. WriteBack sees to this by editing a copy and passing that as
    // `after`.
    DumpChange(CardOverview* overview, int sector, const QString& access, const CardFile& after)
        : QUndoCommand(QStringLiteral("写回扇区 %1").arg(sector)), overview_(overview),
          sector_(sector), access_(access), before_{overview->file_.dump, overview->file_.report},
          after_{after.dump, after.report} {}

    // text() is the command's own label, so undoing a change to sector 3 reports "已撤销写回扇区 3。".
    void undo() override {
        overview_->PutDump(before_.dump, before_.report);
        overview_->notice_->setText(QStringLiteral("已撤销%1。").arg(text()));
    }
    // QUndoStack::push calls this at once, so the first application of a change runs here as well
    // as a later redo. Applying the edit before the push would make the state before wrong.
    void redo() override {
        overview_->PutDump(after_.dump, after_.report);
        overview_->notice_->setText(
            QStringLiteral("已写回扇区 %1：控制字 %2（尚未保存）。").arg(sector_).arg(access_));
    }

private:
    // Path, format and file content are left out on purpose of the state: undoing changes what the
    // dump holds, not which file it stands for or what that file was last seen to contain.
    struct State {
        cards::Dump dump;
        cards::CardReport report;
    };
    // Not owned. The undo stack that owns the command is a member of this same overview, so the
    // pointer stays valid for the command's life.
    CardOverview* overview_;
    int sector_;
    QString access_;
    State before_, after_;
};

// URLs that are not local, such as a web link, are passed over. With several files dropped, the
// first local one wins and the others are ignored.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

CardOverview::CardOverview()
    : QWidget(nullptr, Qt::Window), cardLine_(new QLabel(this)), bccLine_(new QLabel(this)),
      table_(new QTableWidget(this)), notice_(new QLabel(this)), pane_(new QPlainTextEdit(this)) {
    forms::Initialise();
    resize(980, 680);
    setAcceptDrops(true);
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("扇区"), QStringLiteral("块"),
                                       QStringLiteral("控制字"), QStringLiteral("状态"),
                                       QStringLiteral("A密码"), QStringLiteral("B密码"),
                                       QStringLiteral("应用"), QStringLiteral("说明")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicator(Sector, Qt::AscendingOrder);
    table_->setAccessibleName(QStringLiteral("扇区"));
    connect(table_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { Table_Activated(index.row()); });
    connect(table_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Table_ContextMenu(at); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Header_Clicked(column); });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] {
        ShowPane();
        ShowWritable();
    });
    pane_->setReadOnly(true);
    pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pane_->setAccessibleName(QStringLiteral("扇区数据"));
    pane_->setFocusPolicy(Qt::ClickFocus); // Tab stays in the table
    notice_->setWordWrap(true);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(pane_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cardLine_);
    layout->addWidget(bccLine_);
    layout->addWidget(split, 1);
    layout->addWidget(notice_);
    auto* save = new QAction(this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { Save(); });
    addAction(save);
    // The title's * says whether the dump is still its file's, however many changes were
    // undone or redone since it was saved.
    connect(&changes_, &QUndoStack::cleanChanged, this,
            [this](bool clean) { SetModified(!clean); });
    QAction* undo = changes_.createUndoAction(this, QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = changes_.createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addActions({undo, redo});
    notice_->setText(QString::fromUtf16(kLoadHint));
}

void CardOverview::ShowCard(const CardFile& file) {
    Show(file, {}, {});
}

// The notice is set after Show, which puts the plain hint there. With 16 sectors of which 2 have
// no access bytes, the text names 16 and 2; with none shut it says that all 16 were read.
void CardOverview::ShowCardReading(const CardFile& reading, const QString& reader,
                                   const QString& uid, const QString& cardType) {
    Show(reading, reader, uid, cardType);
    // A sector without its access bytes is one no key of the list opened, or one whose only
    // known key may not read them.
    const auto& sectors = reading.report.sectors;
    const auto shut =
        std::count_if(sectors.begin(), sectors.end(),
                      [](const cards::SectorReport& sector) { return !sector.access; });
    const QString read =
        shut == 0 ? QStringLiteral("已读出全部 %1 个扇区。").arg(sectors.size())
                  : QStringLiteral("已读出卡片：%1 个扇区中有 %2 个读不出控制字节（没有密码能打开，"
                                   "或打开它的密码无权读取）。")
                        .arg(sectors.size())
                        .arg(shut);
    notice_->setText(read + QString::fromUtf16(kLoadHint));
}

void CardOverview::Show(const CardFile& file, const QString& reader, const QString& uid,
                        const QString& cardType) {
    file_ = file;
    reader_ = reader;
    uid_ = uid;
    cardType_ = cardType;
    rows_ = OverviewRows(file_.report);
    sortColumn_ = OverviewColumn::Sector;
    descending_ = false;
    loaded_.reset();
    changes_.clear();
    SetModified(false);
    ShowCardLines();
    notice_->setText(QString::fromUtf16(kLoadHint));
    FillRows();
    if (!isVisible())
        WidenForFindings();
    SelectSector(rows_.empty() ? -1 : rows_.front().sector);
    ShowPane();
    ShowWritable();
    emit DumpChanged();
}

void CardOverview::ShowCardLines() {
    cardLine_->setText(CardLineText());
    cardLine_->setToolTip(CardNumbersTip(file_.report.cardNumbers));
    bccLine_->setText(BccText(file_.report));
    Colour(bccLine_, BccLevel(file_.report));
}

// The extra card type is added for a reading alone. Once a reading has been saved it has a path,
// counts as a file, and its line names the format.
QString CardOverview::CardLineText() const {
    if (!IsReading())
        return CardText(file_, QString());
    const QString line = CardText(file_, reader_);
    return cardType_.isEmpty() ? line : line + QStringLiteral("，") + cardType_;
}

// Before it first shows, the window grows, up to the screen's width, until 说明 holds the
// longest of its lines; its placement beside the main window may narrow it again.
void CardOverview::WidenForFindings() {
    // Findings is the last column, so this sums the width of the columns before it.
    int columns = 0;
    for (int column = 0; column < Findings; ++column)
        columns += table_->columnWidth(column);
    int longest = 0;
    // Relies on FillRows having put an item into each cell; a missing one would be a null pointer
    // here.
    for (int row = 0; row < table_->rowCount(); ++row)
        longest = std::max(
            longest, table_->fontMetrics().horizontalAdvance(table_->item(row, Findings)->text()));
    const QMargins outside = layout()->contentsMargins();
    const int margins = outside.left() + outside.right() + 2 * table_->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24; // cell padding
    // With columns of 560, a longest line of 700 and margins of 60 the window wants 1320; on a
    // screen 1280 wide it takes 1280. A result below the present width changes nothing.
    int wanted = columns + longest + margins;
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width());
    if (wanted > width())
        resize(wanted, height());
}

void CardOverview::Refill() {
    rows_ = OverviewRows(file_.report);
    ShowCardLines();
    const int selected = SelectedSector();
    FillRows();
    SelectSector(selected);
    ShowPane();
    ShowWritable();
    emit DumpChanged();
}

// Reads modified_, the path and the UID, so it has to run after a change to one of them. Saving a
// reading gives it a path and thereby turns its title from the UID to the file name.
void CardOverview::ShowTitle() {
    const QString changed = modified_ ? QStringLiteral(" *") : QString();
    if (IsReading())
        setWindowTitle(QStringLiteral("卡片 - %1%2").arg(uid_, changed));
    else
        setWindowTitle(
            QStringLiteral("卡片数据 - %1%2").arg(QFileInfo(file_.path).fileName(), changed));
}

// A second call does nothing, so the button cannot be added twice.
void CardOverview::OfferCardWriting() {
    if (writeButton_)
        return;
    writeButton_ = new QPushButton(QStringLiteral("写入密码块到卡片(&K)…"), this);
    connect(writeButton_, &QPushButton::clicked, this, [this] { WriteTrailer_Click(); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(writeButton_);
    // The cast depends on the constructor having installed a QVBoxLayout; another kind of layout
    // there would make it undefined behaviour.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // A row may be selected by now, and the new button has to match it without waiting for the
    // next selection.
    ShowWritable();
}

// Only a trailer whose access bytes are known and keep the sector open can go to a card.
void CardOverview::ShowWritable() {
    if (!writeButton_)
        return;
    const cards::SectorReport* sector = SectorAt(table_->currentRow());
    // All three are needed: a selected row, known access bytes and a Valid verdict. The tooltip
    // then explains which of the last two failed, and stays empty when no row is selected.
    const bool writable = sector && sector->access && sector->verdict == cards::Verdict::Valid;
    writeButton_->setEnabled(writable);
    writeButton_->setToolTip(writable || !sector ? QString()
                             : sector->access
                                 ? QStringLiteral("该扇区的控制字会锁死扇区，不能写入卡片。")
                                 : QStringLiteral("该扇区的控制字节未知，不能写入卡片。"));
}

// Serves both the button and the context menu, and acts on the current row. The enabled state is
// tested again because a menu stays open while the window may change beneath it.
void CardOverview::WriteTrailer_Click() {
    const cards::SectorReport* sector = SectorAt(table_->currentRow());
    if (!writeButton_ || !sector || !writeButton_->isEnabled())
        return;
    const QString source =
        IsReading() ? QStringLiteral("读出的卡片 %1").arg(uid_)
                    : QStringLiteral("卡片数据“%1”").arg(QFileInfo(file_.path).fileName());
    emit WriteTrailerAsked(*sector, QStringLiteral("%1的扇区 %2").arg(source).arg(sector->sector));
}

// Flag and title change together here; setting modified_ directly would leave the star in the
// title out of date.
void CardOverview::SetModified(bool modified) {
    modified_ = modified;
    ShowTitle();
}

void CardOverview::ShowPane() {
    const cards::SectorReport* sector = SectorAt(table_->currentRow());
    pane_->setPlainText(sector ? SectorPaneText(file_.dump, *sector, file_.report) : QString());
}

// Returns nullopt on success. A refusal leaves the dump and the undo history as they were, because
// the edit is tried on a copy.
std::optional<QString> CardOverview::WriteBack(const TrailerEdit& edit) {
    if (!loaded_)
        return QStringLiteral("没有载入的扇区：先在卡片数据中载入一个扇区，再写回。");
    CardFile edited = file_;
    if (auto refusal = EditTrailer(edited, *loaded_, edit)) {
        notice_->setText(*refusal);
        return refusal;
    }
    // The push applies the edit through redo and takes ownership of the command. It also makes the
    // stack unclean, which sets the star in the title.
    changes_.push(new DumpChange(this, *loaded_, UpperAccess(edit), edited));
    return std::nullopt;
}

void CardOverview::TakeCardWrite(const QString& uid, int sector, const cards::Trailer& written,
                                 bool verified) {
    if (!IsReading() || uid.compare(uid_, Qt::CaseInsensitive) != 0)
        return;
    if (verified) {
        cards::SetTrailer(file_.dump, sector, written);
        notice_->setText(
            QStringLiteral("扇区 %1 的密码块已写入卡片并校验，这里显示卡上现在的内容。")
                .arg(sector));
    } else {
        file_.dump.ForgetBytes(static_cast<std::size_t>(cards::TrailerBlock(sector)) *
                                   cards::kBlockSize,
                               cards::kBlockSize);
        notice_->setText(
            QStringLiteral("扇区 %1 的密码块写入时中断，卡上现在的内容未知；请重新读卡。")
                .arg(sector));
    }
    TakeCardContent();
}

void CardOverview::TakeValueWrite(const QString& uid, int block,
                                  const std::optional<cards::BlockBytes>& bytes) {
    if (!IsReading() || uid.compare(uid_, Qt::CaseInsensitive) != 0)
        return;
    const std::size_t offset = static_cast<std::size_t>(block) * cards::kBlockSize;
    const int sector = cards::SectorOfBlock(block);
    const int inSector = block - cards::FirstBlock(sector);
    if (bytes) {
        file_.dump.SetBytes(offset, *bytes);
        const auto value = cards::DecodeValueBlock(*bytes);
        notice_->setText(
            value ? QStringLiteral("扇区 %1 块 %2 的值已写入卡片，这里显示卡上现在的内容：%3。")
                        .arg(sector)
                        .arg(inSector)
                        .arg(value->value)
                  : QStringLiteral("扇区 %1 块 %2 读回的不是有效的值块，这里显示卡上现在的内容。")
                        .arg(sector)
                        .arg(inSector));
    } else {
        file_.dump.ForgetBytes(offset, cards::kBlockSize);
        notice_->setText(
            QStringLiteral("扇区 %1 块 %2 的值操作中断，卡上现在的内容未知；请重新读卡。")
                .arg(sector)
                .arg(inSector));
    }
    TakeCardContent();
}

// The card's content changed under the window: earlier changes were to the card as it was
// read, and undoing one would bring back what the card no longer holds.
void CardOverview::TakeCardContent() {
    file_.report = cards::ReportDump(file_.dump);
    const bool modified = modified_;
    changes_.clear();
    SetModified(modified);
    Refill();
}

void CardOverview::PutDump(const cards::Dump& dump, const cards::CardReport& report) {
    file_.dump = dump;
    file_.report = report;
    Refill();
}

// Rewrites the whole table from rows_ in the current sort order. `order` gives for a table row the
// index in rows_: with {2, 0, 1} the top row shows rows_[2].
void CardOverview::FillRows() {
    const std::vector<std::size_t> order =
        SortedRows(rows_, file_.report, sortColumn_, descending_);
    table_->setRowCount(static_cast<int>(order.size()));
    for (int row = 0; row < static_cast<int>(order.size()); ++row) {
        const OverviewRow& shown = rows_[order[static_cast<std::size_t>(row)]];
        const auto colour = LevelColour(shown.highest);
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = Cell(shown.cells[column]);
            // The link from a table row back to its sector. SelectedSector, SelectSector and
            // SectorAt read it from the first column, so a cell without it would point to sector
            // 0.
            item->setData(Qt::UserRole, shown.sector);
            item->setToolTip(shown.findingLines); // the whole of what 说明 may cut
            if (colour)
                item->setForeground(*colour);
            // The table takes ownership of the item and deletes the one it replaces.
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    for (int column = 0; column < Findings; ++column) // room for the cell margins of every style
        table_->setColumnWidth(column, table_->columnWidth(column) + 12);
    // Moves the arrow for sorts set by code, such as the reset in Show. It does not emit
    // sectionClicked, so it cannot call Header_Clicked again.
    table_->horizontalHeader()->setSortIndicator(
        static_cast<int>(sortColumn_), descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Without a current row the row number is -1, for which the table returns no item, and the result
// is -1.
int CardOverview::SelectedSector() const {
    const QTableWidgetItem* item = table_->item(table_->currentRow(), Sector);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// A sector that is not in the table leaves the selection as it was. Changing the current cell also
// updates the pane and the write button through the constructor's connection.
void CardOverview::SelectSector(int sector) {
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, Sector)->data(Qt::UserRole).toInt() == sector) {
            table_->setCurrentCell(row, Sector);
            table_->selectRow(row);
            table_->scrollToItem(table_->item(row, Sector));
            return;
        }
    }
}

// The stored number is used as an index, so the report must hold sector n at position n. The
// pointer goes into file_.report and is good only until the report is replaced; look the sector up
// again after a Refill.
const cards::SectorReport* CardOverview::SectorAt(int row) const {
    const QTableWidgetItem* item = row < 0 ? nullptr : table_->item(row, Sector);
    if (!item)
        return nullptr;
    return &file_.report.sectors[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
}

// The column number is cast to OverviewColumn, so both enums must list the columns in the same
// order.
void CardOverview::Header_Clicked(int column) {
    // A second click on the sorting column turns its order round.
    const auto clicked = static_cast<OverviewColumn>(column);
    // Worked out before sortColumn_ is overwritten, as it compares with the old one. From Sector
    // ascending, a click on Sector gives descending, another gives ascending, and a click on a
    // different column starts ascending.
    descending_ = clicked == sortColumn_ && !descending_;
    sortColumn_ = clicked;
    const int selected = SelectedSector();
    FillRows();
    SelectSector(selected);
}

void CardOverview::Table_Activated(int row) {
    if (const cards::SectorReport* sector = SectorAt(row))
        LoadRow(*sector);
}

// Loading needs known access bytes; without them the notice says why, and the sector loaded
// earlier stays loaded.
void CardOverview::LoadRow(const cards::SectorReport& sector) {
    if (!sector.access) {
        notice_->setText(QStringLiteral("扇区 %1 的控制字节未知（%2），不能载入主窗口。")
                             .arg(sector.sector)
                             .arg(Utf8ToQString(cards::UnknownCause(file_.report.origin))));
        return;
    }
    // Notice and loaded_ are set before the signal, so a slot that runs inside it finds the new
    // loaded sector, and a message it puts into the notice is not overwritten.
    notice_->setText(QStringLiteral("已载入扇区 %1。").arg(sector.sector));
    loaded_ = sector.sector;
    emit LoadSectorAsked(sector);
    // The keyboard stays here, so that Down and Enter step on through the dump.
    forms::BringToFront(this);
    table_->setFocus();
}

void CardOverview::Table_ContextMenu(const QPoint& at) {
    const int row = table_->rowAt(at.y());
    const cards::SectorReport* found = SectorAt(row);
    if (!found)
        return;
    table_->setCurrentCell(row, Sector);
    const cards::SectorReport& sector = *found;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu, this, &sector](const QString& text, bool enabled, auto act) {
        QAction* action = menu->addAction(text, this, [this, number = sector.sector, act] {
            act(file_.report.sectors[static_cast<std::size_t>(number)]);
        });
        action->setEnabled(enabled);
    };
    const bool access = sector.access.has_value();
    add(QStringLiteral("载入主窗口(&L)"), access,
        [this](const cards::SectorReport& s) { LoadRow(s); });
    menu->addSeparator();
    add(QStringLiteral("复制控制字(&C)"), access,
        [this](const cards::SectorReport& s) { CopyAccess(s); });
    add(QStringLiteral("复制完整密码块(&T)…"), access,
        [this](const cards::SectorReport& s) { CopyTrailer(s); });
    add(QStringLiteral("复制 A密码(&A)"), sector.keyA.has_value(),
        [this](const cards::SectorReport& s) { CopyKey(s, false); });
    add(QStringLiteral("复制 B密码(&B)"), sector.keyB.has_value(),
        [this](const cards::SectorReport& s) { CopyKey(s, true); });
    AddCardNumberMenu(menu);
    menu->addSeparator();
    AddValueMenu(menu, sector);
    menu->addSeparator();
    // Only into the sector the main window holds: its keys are that sector's.
    add(QStringLiteral("写回扇区(&W)"), loaded_ == sector.sector,
        [this](const cards::SectorReport&) { emit WriteBackAsked(); });
    if (writeButton_) {
        menu->addSeparator();
        add(writeButton_->text(), writeButton_->isEnabled(),
            [this](const cards::SectorReport&) { WriteTrailer_Click(); });
    }
    menu->popup(table_->viewport()->mapToGlobal(at));
}

// Expects known access bytes, which the menu ensures by disabling the entry. A text that would
// lock the sector is shown in the notice but kept off the clipboard, which retains its former
// content.
void CardOverview::CopyAccess(const cards::SectorReport& sector) {
    if (sector.verdict == cards::Verdict::Blocked) {
        notice_->setText(QStringLiteral("扇区 %1 的控制字 %2 会锁死扇区，未复制。")
                             .arg(sector.sector)
                             .arg(QString::fromStdString(*sector.access)));
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*sector.access));
    notice_->setText(QStringLiteral("已复制扇区 %1 的控制字 %2。")
                         .arg(sector.sector)
                         .arg(QString::fromStdString(*sector.access)));
}

// The chosen key must be present, as it is dereferenced without a test; the menu enables the entry
// only for a known key.
void CardOverview::CopyKey(const cards::SectorReport& sector, bool keyB) {
    const std::string& key = keyB ? *sector.keyB : *sector.keyA;
    QGuiApplication::clipboard()->setText(QString::fromStdString(key));
    notice_->setText(QStringLiteral("已复制扇区 %1 的 %2。")
                         .arg(sector.sector)
                         .arg(keyB ? QStringLiteral("B密码") : QStringLiteral("A密码")));
}

// The card's numbers are the card's, whichever row the menu is for.
void CardOverview::AddCardNumberMenu(QMenu* menu) {
    QMenu* numbers = menu->addMenu(QStringLiteral("复制卡号(&N)"));
    const std::vector<cards::CardNumber>& forms = file_.report.cardNumbers;
    numbers->setEnabled(!forms.empty());
    for (const cards::CardNumber& number : forms)
        numbers->addAction(CardNumberEntry(number), this,
                           [this, number] { CopyCardNumber(number); });
}

// The sector's value blocks as the dump holds them: each can be read, topped up or taken down
// on the card; where there is none the entries stay greyed.
void CardOverview::AddValueMenu(QMenu* menu, const cards::SectorReport& sector) {
    std::vector<int> blocks;
    const cards::Dump& dump = file_.dump;
    for (int block = cards::FirstBlock(sector.sector); block < cards::TrailerBlock(sector.sector);
         ++block) {
        if (block != 0 && dump.Known(block) && cards::DecodeValueBlock(dump.Block(block)))
            blocks.push_back(block);
    }
    const auto entries = [&](QMenu* into, int block, const QString& suffix) {
        into->addAction(QStringLiteral("读余额(&V)") + suffix, this,
                        [this, block] { emit ValueAsked(block, ValueMenuAction::Read, 0); });
        into->addAction(QStringLiteral("充值(&U)…") + suffix, this,
                        [this, block] { AskAmount(block, ValueMenuAction::TopUp); });
        into->addAction(QStringLiteral("扣款(&D)…") + suffix, this,
                        [this, block] { AskAmount(block, ValueMenuAction::TakeDown); });
    };
    if (blocks.empty()) {
        for (const QString& text : {QStringLiteral("读余额(&V)"), QStringLiteral("充值(&U)…"),
                                    QStringLiteral("扣款(&D)…")})
            menu->addAction(text)->setEnabled(false);
        return;
    }
    for (const int block : blocks)
        entries(menu, block,
                blocks.size() == 1 ? QString() : QStringLiteral("（块 %1）").arg(block));
}

// The amount, 1 to 2147483647, asked without blocking the windows.
void CardOverview::AskAmount(int block, ValueMenuAction action) {
    auto* ask = new QInputDialog(this);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    const bool topUp = action == ValueMenuAction::TopUp;
    ask->setWindowTitle(topUp ? QStringLiteral("充值") : QStringLiteral("扣款"));
    const int sector = cards::SectorOfBlock(block);
    ask->setLabelText(QStringLiteral("扇区 %1 块 %2（卡上块 %3）%4的数额（1 到 2147483647）：")
                          .arg(sector)
                          .arg(block - cards::FirstBlock(sector))
                          .arg(block)
                          .arg(topUp ? QStringLiteral("充值") : QStringLiteral("扣款")));
    ask->setInputMode(QInputDialog::IntInput);
    ask->setIntRange(1, 2147483647);
    ask->setIntValue(1);
    ask->setOkButtonText(QStringLiteral("下一步"));
    ask->setCancelButtonText(QStringLiteral("取消"));
    connect(ask, &QInputDialog::intValueSelected, this, [this, block, action](int amount) {
        emit ValueAsked(block, action, static_cast<quint32>(amount));
    });
    ask->open();
}

void CardOverview::CopyCardNumber(const cards::CardNumber& number) {
    const QString value = QString::fromStdString(number.value);
    QGuiApplication::clipboard()->setText(value);
    notice_->setText(
        QStringLiteral("已复制卡号 %1（%2）。").arg(value, Utf8ToQString(number.label)));
}

void CardOverview::CopyTrailer(const cards::SectorReport& sector) {
    // The main window takes the sector with its trailer: a write back goes into this one.
    loaded_ = sector.sector;
    notice_->setText(
        QStringLiteral("扇区 %1 已载入主窗口，完整密码块在对话框中。").arg(sector.sector));
    emit CopyTrailerAsked(sector);
}

void CardOverview::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier goes on to the base class. close() leads to closeEvent, so unsaved
    // changes are still asked about.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CardOverview::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open, which happens when the user cancels or the save he
    // chose did not succeed.
    if (MayDiscard())
        event->accept();
    else
        event->ignore();
}

void AcceptFileDrag(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void OpenDroppedFile(QDropEvent* event, const std::function<void(const QString&)>& open) {
    // The drop is examined again, independently of the drag: without a local file it is left
    // unaccepted and `open` is not called.
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    if (open)
        open(file);
}

void CardOverview::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void CardOverview::dropEvent(QDropEvent* event) {
    OpenDroppedFile(event, [this](const QString& file) { emit OpenFileAsked(file); });
}

} // namespace vessaro
