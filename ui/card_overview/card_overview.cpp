// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/card_overview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include "ui/platform/application.h"

namespace vessaro {
namespace {

const QColor kDangerColour(0xC0, 0x00, 0x00);
const char16_t kLoadHint[] = u"回车或双击一行，把该扇区的控制字载入主窗口。";
const QColor kWarningColour(0xA6, 0x53, 0x00);

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString OrUnknown(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("未知");
}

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

QString CardText(const CardFile& file, const QString& reader) {
    const cards::CardReport& report = file.report;
    QString uid = OrUnknown(report.uid);
    if (report.uidAssumed)
        uid += QStringLiteral("（按 4 字节读取）");
    if (!reader.isEmpty())
        return QStringLiteral("%1 卡，UID %2，格式 card，读卡器“%3”，%4")
            .arg(FromUtf8(cards::CardName(report.card)), uid, reader, BccText(report));
    return QStringLiteral("%1 卡，UID %2，格式 %3，%4")
        .arg(FromUtf8(cards::CardName(report.card)), uid,
             FromUtf8(cards::FormatName(report.format)), BccText(report));
}

std::vector<const cards::Finding*> FindingsOf(const cards::CardReport& report, int sector) {
    std::vector<const cards::Finding*> found;
    for (const cards::Finding& finding : report.findings) {
        if (finding.sector == sector)
            found.push_back(&finding);
    }
    return found;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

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
    : QWidget(nullptr, Qt::Window), cardLine_(new QLabel(this)), table_(new QTableWidget(this)),
      notice_(new QLabel(this)) {
    forms::Initialise();
    resize(980, 560);
    setAcceptDrops(true);
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("扇区"), QStringLiteral("块"),
                                       QStringLiteral("控制字"), QStringLiteral("状态"),
                                       QStringLiteral("KeyA"), QStringLiteral("KeyB"),
                                       QStringLiteral("说明")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSortIndicator(Sector, Qt::AscendingOrder);
    table_->setAccessibleName(QStringLiteral("扇区"));
    connect(table_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { Table_Activated(index.row()); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Header_Clicked(column); });
    notice_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cardLine_);
    layout->addWidget(table_, 1);
    layout->addWidget(notice_);
    notice_->setText(QString::fromUtf16(kLoadHint));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Table_ContextMenu(at); });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { ShowWritable(); });
}

void CardOverview::ShowCard(const CardFile& file) {
    file_ = file;
    reader_.clear();
    descending_ = false;
    setWindowTitle(QStringLiteral("卡片数据 - ") + QFileInfo(file.path).fileName());
    cardLine_->setText(CardText(file, reader_));
    notice_->setText(QString::fromUtf16(kLoadHint));
    FillRows();
}

void CardOverview::ShowCardReading(const cards::CardReport& report, const QString& reader,
                                   const QString& uid) {
    file_ = CardFile{QString(), report};
    reader_ = reader;
    descending_ = false;
    setWindowTitle(QStringLiteral("卡片 - ") + uid);
    cardLine_->setText(CardText(file_, reader_));
    notice_->setText(QString::fromUtf16(kLoadHint));
    FillRows();
}

void CardOverview::OnWriteTrailer(
    std::function<void(const cards::SectorReport&, const QString&)> write) {
    write_ = std::move(write);
    if (!writeButton_) {
        writeButton_ = new QPushButton(QStringLiteral("写入密码块到卡片(&W)…"), this);
        connect(writeButton_, &QPushButton::clicked, this, [this] { WriteTrailer_Click(); });
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(writeButton_);
        static_cast<QVBoxLayout*>(layout())->addLayout(row);
    }
    ShowWritable();
}

const cards::SectorReport* CardOverview::CurrentSector() const {
    const QTableWidgetItem* item = table_->item(table_->currentRow(), Sector);
    if (!item)
        return nullptr;
    return &file_.report.sectors[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
}

// Only a trailer whose access bytes are known and keep the sector open can go to a card.
void CardOverview::ShowWritable() {
    if (!writeButton_)
        return;
    const cards::SectorReport* sector = CurrentSector();
    const bool writable = sector && sector->access && sector->verdict == cards::Verdict::Valid;
    writeButton_->setEnabled(writable);
    writeButton_->setToolTip(writable || !sector ? QString()
                             : sector->access
                                 ? QStringLiteral("该扇区的控制字会锁死扇区，不能写入卡片。")
                                 : QStringLiteral("该扇区的控制字节未知，不能写入卡片。"));
}

void CardOverview::Table_ContextMenu(const QPoint& at) {
    const int row = table_->rowAt(at.y());
    if (row < 0 || !writeButton_)
        return;
    table_->setCurrentCell(row, table_->currentColumn() < 0 ? 0 : table_->currentColumn());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* write = menu->addAction(writeButton_->text(), this, [this] { WriteTrailer_Click(); });
    write->setEnabled(writeButton_->isEnabled());
    menu->popup(table_->viewport()->mapToGlobal(at));
}

void CardOverview::WriteTrailer_Click() {
    const cards::SectorReport* sector = CurrentSector();
    if (!write_ || !sector || !writeButton_->isEnabled())
        return;
    const QString source =
        reader_.isEmpty() ? QStringLiteral("卡片数据“%1”").arg(QFileInfo(file_.path).fileName())
                          : QStringLiteral("读出的卡片 %1").arg(OrUnknown(file_.report.uid));
    write_(*sector, QStringLiteral("%1的扇区 %2").arg(source).arg(sector->sector));
}

void CardOverview::FillRows() {
    const auto& sectors = file_.report.sectors;
    table_->setRowCount(static_cast<int>(sectors.size()));
    for (int row = 0; row < static_cast<int>(sectors.size()); ++row) {
        const auto at = static_cast<std::size_t>(descending_ ? sectors.size() - 1 - row : row);
        const cards::SectorReport& sector = sectors[at];
        QStringList said;
        cards::Level highest = cards::Level::Info;
        for (const cards::Finding* finding : FindingsOf(file_.report, sector.sector)) {
            said << FromUtf8(cards::LevelLabel(finding->level)) + u' ' +
                        QString::fromStdString(finding->message);
            highest = std::max(highest, finding->level);
        }
        const QString cells[ColumnCount] = {
            QString::number(sector.sector),
            QStringLiteral("%1–%2").arg(cards::FirstBlock(sector.sector)).arg(sector.trailerBlock),
            OrUnknown(sector.access),
            FromUtf8(cards::VerdictLabel(sector.verdict)),
            OrUnknown(sector.keyA),
            OrUnknown(sector.keyB),
            said.join(u' ')};
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = Cell(cells[column]);
            item->setData(Qt::UserRole, sector.sector);
            if (column == Findings)
                item->setToolTip(said.join(u'\n'));
            if (highest != cards::Level::Info)
                item->setForeground(highest == cards::Level::Danger ? kDangerColour
                                                                    : kWarningColour);
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    for (int column = 0; column < Findings; ++column) // room for the cell margins of every style
        table_->setColumnWidth(column, table_->columnWidth(column) + 12);
    table_->horizontalHeader()->setSortIndicator(Sector, descending_ ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder);
    table_->setCurrentCell(0, 0);
    table_->selectRow(0);
    ShowWritable();
}

void CardOverview::Header_Clicked(int column) {
    // Only the sector column sorts; a click on another keeps the order, and the header's
    // indicator goes back to the sector column.
    if (column == Sector)
        descending_ = !descending_;
    FillRows();
}

void CardOverview::Table_Activated(int row) {
    const QTableWidgetItem* item = table_->item(row, Sector);
    if (!item)
        return;
    const int number = item->data(Qt::UserRole).toInt();
    const cards::SectorReport& sector = file_.report.sectors[static_cast<std::size_t>(number)];
    if (!sector.access) {
        notice_->setText(
            QStringLiteral("扇区 %1 的控制字节未知（文件中为占位符），不能载入主窗口。")
                .arg(number));
        return;
    }
    notice_->setText(QStringLiteral("已载入扇区 %1。").arg(number));
    if (load_)
        load_(sector);
}

void AcceptFileDrag(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void OpenDroppedFile(QDropEvent* event, const std::function<void(const QString&)>& open) {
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
    OpenDroppedFile(event, open_);
}

} // namespace vessaro
