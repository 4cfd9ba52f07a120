// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/dump_compare.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "ui/card_overview/open_dialog.h"
#include "ui/platform/utf8.h"

namespace vessaro {
namespace {

const QColor kDifferentColour(0xA6, 0x53, 0x00);
const QColor kMarkColour(0xC0, 0x00, 0x00);
constexpr int kCardRow = 0; // the card as a whole; sector N is row N + 1

QString FileName(const CardFile& file) {
    if (file.path.isEmpty())
        return QStringLiteral("读出的卡片 %1")
            .arg(QString::fromStdString(file.report.uid.value_or("")));
    return QFileInfo(file.path).fileName();
}

QString FileLine(const QString& side, const CardFile& file) {
    return QStringLiteral("%1：%2（%3 卡，UID %4，格式 %5）")
        .arg(side, FileName(file), Utf8ToQString(cards::CardName(file.report.card)),
             QString::fromStdString(file.report.uid.value_or("未知")),
             Utf8ToQString(cards::FormatName(file.format)));
}

// What a difference is, short enough for the table; its whole message is in the tooltip.
QString ShortText(const cards::Difference& difference) {
    switch (difference.kind) {
    case cards::DiffKind::KeyA:
        return QStringLiteral("A密码");
    case cards::DiffKind::KeyB:
        return QStringLiteral("B密码");
    case cards::DiffKind::Access:
        return QStringLiteral("控制字");
    case cards::DiffKind::Data:
        return QStringLiteral("块 %1").arg(difference.block.value_or(0));
    case cards::DiffKind::Mad:
        return QStringLiteral("应用目录");
    case cards::DiffKind::Ndef:
        return QStringLiteral("NDEF");
    case cards::DiffKind::Value:
    case cards::DiffKind::Card:
    case cards::DiffKind::Sector:
        break;
    }
    return QString::fromStdString(difference.message);
}

QString HexByte(std::uint8_t byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// How a byte is marked under the two rows: '^' it differs, '?' only one side knows it.
using Marks = std::map<int, char>;

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// One side's bytes of the block, the marked ones in colour.
QString SideHtml(const cards::Dump& dump, int block, const Marks& marks) {
    const auto bytes = dump.Block(block);
    const auto known = dump.KnownFlags(block);
    QStringList hex;
    for (int i = 0; i < static_cast<int>(cards::kBlockSize); ++i) {
        const auto at = static_cast<std::size_t>(i);
        const QString text = known[at] ? HexByte(bytes[at]) : QStringLiteral("??");
        hex << (marks.contains(i)
                    ? QStringLiteral("<b style=\"color:%1\">%2</b>").arg(kMarkColour.name(), text)
                    : text);
    }
    return hex.join(u' ');
}

QString MarkLine(const Marks& marks) {
    QString line(static_cast<int>(cards::kBlockSize) * 3, u' ');
    for (const auto& [offset, mark] : marks) {
        line[offset * 3] = QChar::fromLatin1(mark);
        line[offset * 3 + 1] = QChar::fromLatin1(mark);
    }
    while (line.endsWith(u' '))
        line.chop(1);
    return line;
}

} // namespace

DumpCompareWindow::DumpCompareWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), files_(new QLabel(this)),
      choose_(new QPushButton(QStringLiteral("选择另一个文件(&O)…"), this)),
      ignoreKeys_(new QCheckBox(QStringLiteral("忽略密码(&K)"), this)),
      ignoreBlock0_(new QCheckBox(QStringLiteral("忽略块 0(&0)"), this)),
      summary_(new QLabel(this)), table_(new QTableWidget(this)), details_(new QTextEdit(this)) {
    setWindowTitle(QStringLiteral("与另一个文件比较"));
    resize(900, 640);
    files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("扇区"), QStringLiteral("块"),
                                       QStringLiteral("比较结果"), QStringLiteral("不同之处")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAccessibleName(QStringLiteral("扇区比较"));
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { ShowDetails(); });
    details_->setReadOnly(true);
    details_->setLineWrapMode(QTextEdit::NoWrap);
    details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    details_->setAccessibleName(QStringLiteral("扇区的两边"));
    details_->setFocusPolicy(Qt::ClickFocus); // Tab stays in the table
    connect(ignoreKeys_, &QCheckBox::toggled, this, [this] { Recompare(); });
    connect(ignoreBlock0_, &QCheckBox::toggled, this, [this] { Recompare(); });
    connect(choose_, &QPushButton::clicked, this, [this] { Choose_Click(); });

    auto* top = new QHBoxLayout;
    top->addWidget(files_, 1);
    top->addWidget(choose_, 0, Qt::AlignTop);
    auto* options = new QHBoxLayout;
    options->addWidget(ignoreKeys_);
    options->addWidget(ignoreBlock0_);
    options->addStretch();
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(details_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(options);
    layout->addWidget(summary_);
    layout->addWidget(split, 1);
}

std::optional<QString> DumpCompareWindow::Compare(const CardFile& open, const QString& other) {
    auto read = ReadCardFile(other);
    if (const QString* error = std::get_if<QString>(&read)) {
        summary_->setStyleSheet(QStringLiteral("color: %1").arg(kMarkColour.name()));
        summary_->setText(QStringLiteral("无法比较：%1").arg(*error));
        return *error;
    }
    before_ = open;
    after_ = std::get<CardFile>(std::move(read));
    ShowFiles();
    Recompare();
    return std::nullopt;
}

void DumpCompareWindow::FollowOpen(const CardFile& open) {
    if (!after_)
        return;
    before_ = open;
    ShowFiles();
    Recompare();
}

void DumpCompareWindow::ShowFiles() {
    setWindowTitle(QStringLiteral("比较 - %1 与 %2").arg(FileName(*before_), FileName(*after_)));
    files_->setText(FileLine(QStringLiteral("本文件"), *before_) + u'\n' +
                    FileLine(QStringLiteral("另一个文件"), *after_));
}

void DumpCompareWindow::Recompare() {
    if (!before_ || !after_)
        return;
    cards::DiffOptions options;
    options.ignoreKeys = ignoreKeys_->isChecked();
    options.ignoreBlock0 = ignoreBlock0_->isChecked();
    diff_ = cards::DiffDumps(before_->dump, after_->dump, options);
    std::set<int> sectors; // in their order, the card as a whole (-1) first
    for (const cards::Difference& difference : diff_.differences)
        sectors.insert(
            difference.sector && difference.kind != cards::DiffKind::Mad ? *difference.sector : -1);
    QStringList where;
    for (int sector : sectors)
        where << (sector < 0 ? QStringLiteral("整张卡片") : QStringLiteral("扇区 %1").arg(sector));
    if (diff_.Same()) {
        summary_->setStyleSheet(QString());
        summary_->setText(QStringLiteral("两份卡片数据相同。"));
    } else {
        summary_->setStyleSheet(QStringLiteral("color: %1").arg(kDifferentColour.name()));
        summary_->setText(QStringLiteral("共 %1 处不同：%2。")
                              .arg(diff_.differences.size())
                              .arg(where.join(u'、')));
    }
    FillRows();
}

std::vector<const cards::Difference*>
DumpCompareWindow::DifferencesOf(std::optional<int> sector) const {
    std::vector<const cards::Difference*> found;
    for (const cards::Difference& difference : diff_.differences) {
        // The directory lies in sector 0 but speaks of the whole card.
        const bool ofCard = !difference.sector || difference.kind == cards::DiffKind::Mad;
        if (sector ? !ofCard && difference.sector == sector : ofCard)
            found.push_back(&difference);
    }
    return found;
}

void DumpCompareWindow::FillRows() {
    const int selected = std::max(table_->currentRow(), 0);
    const int sectors =
        std::max(cards::SectorCount(before_->report.card), cards::SectorCount(after_->report.card));
    table_->setRowCount(sectors + 1);
    for (int row = 0; row <= sectors; ++row) {
        const std::optional<int> sector =
            row == kCardRow ? std::nullopt : std::optional<int>(row - 1);
        const auto differences = DifferencesOf(sector);
        QStringList shortTexts, messages;
        bool oneSide = false;
        for (const cards::Difference* difference : differences) {
            shortTexts << ShortText(*difference);
            messages << QString::fromStdString(difference->message);
            oneSide = oneSide || difference->unknownOnOneSide;
        }
        QString result = differences.empty() ? QStringLiteral("相同")
                                             : QStringLiteral("%1 处不同").arg(differences.size());
        if (oneSide)
            result += QStringLiteral("，有字节只在一边已知");
        const QString cells[ColumnCount] = {sector ? QString::number(*sector)
                                                   : QStringLiteral("整张卡片"),
                                            sector ? QStringLiteral("%1–%2")
                                                         .arg(cards::FirstBlock(*sector))
                                                         .arg(cards::TrailerBlock(*sector))
                                                   : QString(),
                                            result, shortTexts.join(QStringLiteral("、"))};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setToolTip(messages.join(u'\n'));
            if (!differences.empty())
                item->setForeground(kDifferentColour);
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    for (int column = 0; column < Changes; ++column)
        table_->setColumnWidth(column, table_->columnWidth(column) + 12);
    table_->setCurrentCell(std::min(selected, sectors), Sector);
    table_->selectRow(table_->currentRow());
    ShowDetails();
}

QString DumpCompareWindow::SectorDetails(int sector) const {
    const bool inBoth = sector < cards::SectorCount(before_->report.card) &&
                        sector < cards::SectorCount(after_->report.card);
    if (!inBoth)
        return {};
    std::map<int, Marks> marks;
    for (const cards::Difference* difference : DifferencesOf(sector)) {
        if (!difference->block)
            continue;
        for (const cards::ByteChange& change : difference->bytes)
            marks[*difference->block][change.offset] = change.before && change.after ? '^' : '?';
    }
    QStringList lines;
    // Every row starts with three Chinese characters: a Chinese character is not two Latin
    // columns wide in every font, so only rows alike in that stay aligned.
    for (int block = cards::FirstBlock(sector); block <= cards::TrailerBlock(sector); ++block) {
        const Marks& marked = marks[block];
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("本文件  %1  块 %2")
                     .arg(SideHtml(before_->dump, block, marked))
                     .arg(block);
        lines << QStringLiteral("另一个  %1").arg(SideHtml(after_->dump, block, marked));
        const QString markLine = MarkLine(marked);
        if (!markLine.isEmpty())
            lines << QStringLiteral("不同处  ") + markLine;
    }
    return lines.join(u'\n');
}

void DumpCompareWindow::ShowDetails() {
    const int row = table_->currentRow();
    if (row < 0 || !before_) {
        details_->clear();
        return;
    }
    const std::optional<int> sector = row == kCardRow ? std::nullopt : std::optional<int>(row - 1);
    // What differs first, in words; then the sector's blocks side by side.
    QStringList lines;
    const auto differences = DifferencesOf(sector);
    if (differences.empty())
        lines << Escaped(sector ? QStringLiteral("扇区 %1：两边相同。").arg(*sector)
                                : QStringLiteral("整张卡片：两边相同。"));
    for (const cards::Difference* difference : differences)
        lines << QStringLiteral("<span style=\"color:%1\">· %2</span>")
                     .arg(kDifferentColour.name(),
                          Escaped(QString::fromStdString(difference->message)));
    QString html = QStringLiteral("<pre style=\"font-family:monospace\">") + lines.join(u'\n');
    if (sector)
        html += QStringLiteral("\n\n") + SectorDetails(*sector);
    details_->setHtml(html + QStringLiteral("</pre>"));
}

void DumpCompareWindow::Choose_Click() {
    if (!before_)
        return;
    QFileDialog* dialog = MakeOpenDumpDialog(this);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { Compare(*before_, path); });
    dialog->open();
}

void DumpCompareWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vessaro
