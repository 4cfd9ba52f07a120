// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the overview's dump: in its own file and format, in another of the five, and its
// check report; and the question before unsaved changes are let go.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <limits>
#include <sstream>

#include "cards/dump_writers.h"
#include "cards/render_cache.h"
#include "cards/report_json.h"
#include "cards/report_text.h"
#include "cards/trailer.h"
#include "issuing/profile_export.h"
#include "rules/card_safety.h"
#include "texts/dump_texts.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/open_dialog.h"
#include "ui/card_overview/recent_dumps.h"
#include "ui/platform/file_name.h"

namespace vessaro {
namespace {

// Writes the overview's dump, its check report or a card profile to disk, and asks the user
// whatever has to be settled first. SaveAs settles path, format and fill byte and hands them to
// SaveTo, as Save does with the file's own path and format; SaveTo prepares the bytes, has dangers
// confirmed, takes the lock, writes, and then makes the window stand for what was written.
// file_.content holds the bytes last read or saved, and comparing it with the disk reveals changes
// by other programs. The exports write a separate file and leave file_ and the unsaved mark alone.
struct FormatFilter {
    cards::DumpFormat format;
    // Also serves as the key: the dialog returns the chosen filter as text, and SaveAs finds the
    // format by comparing it with this one. The texts must therefore differ from each other.
    const char16_t* filter;
    // Without the dot, as setDefaultSuffix and WithSuffix expect it.
    const char* suffix;
};

// The order is that of the dialog's list, and the first entry is what FilterOf falls back to.
const FormatFilter kFormatFilters[] = {
    {cards::DumpFormat::Bin, u"原始二进制 (*.bin *.mfd)", "bin"},
    {cards::DumpFormat::Eml, u"模拟器文本 (*.eml)", "eml"},
    {cards::DumpFormat::Json, u"读卡器 JSON (*.json)", "json"},
    {cards::DumpFormat::Mct, u"手机应用文本 (*.mct *.txt)", "mct"},
    {cards::DumpFormat::Nfc, u"标签文件 (*.nfc)", "nfc"},
};

// A format that is not in the table, such as that of a card just read, gets the raw binary entry,
// so the save dialog has a filter and a suffix to start with.
const FormatFilter& FilterOf(cards::DumpFormat format) {
    for (const FormatFilter& filter : kFormatFilters) {
        if (filter.format == format)
            return filter;
    }
    return kFormatFilters[0];
}

const char16_t kJsonReport[] = u"检查报告 JSON (*.json)";
const char16_t kTextReport[] = u"检查报告文本 (*.txt)";

// Qt's own dialog, in Chinese, as the open dialog is.
void SetUpSaveDialog(QFileDialog* dialog) {
    SpeakChinese(dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("保存到："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("格式："));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

// The file's name with the suffix of the format in place of its own.
QString WithSuffix(const QString& path, const char* suffix) {
    // Only the part after the last dot is replaced: "card.v2.json" with "eml" becomes
    // "card.v2.eml" in the same folder.
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + u'.' + QLatin1String(suffix));
}

// "card-report.json" beside "card.json": a report never proposes the dump's own name.
QString ReportName(const QString& dumpPath, const QString& uid) {
    // A reading has no path to stand beside, so its UID names the file in the folder last used for
    // dumps.
    if (dumpPath.isEmpty())
        return QDir(LastDumpFolder()).filePath(uid + QStringLiteral("-report.json"));
    const QFileInfo info(dumpPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-report.json"));
}

// Canonical paths resolve links and "..", so two spellings of one file are recognised. They are
// empty for a file that does not exist, and two missing files would then look the same; in that
// case the absolute paths are compared.
bool SameFile(const QString& one, const QString& other) {
    const QFileInfo a(one), b(other);
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return a.absoluteFilePath() == b.absoluteFilePath();
}

// One line for each Danger finding; lower levels are left out. A finding about the whole card has
// no sector and stands without the prefix.
QString DangerList(const cards::CardReport& report) {
    QStringList lines;
    for (const cards::Finding& finding : report.findings) {
        if (finding.level != cards::Level::Danger)
            continue;
        lines << (finding.sector ? QStringLiteral("扇区 %1：").arg(*finding.sector) : QString()) +
                     QString::fromStdString(finding.message);
    }
    return lines.join(u'\n');
}

} // namespace

// The message goes into the notice as well, where it can still be read after the box is closed.
// exec blocks until then.
void CardOverview::Tell(const QString& title, const QString& message) {
    notice_->setText(message);
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box.exec();
}

// Takes the report of the bytes about to be written, not that of the window, since filling unknown
// bytes can add dangers. Without a Danger finding it agrees without asking.
bool CardOverview::ConfirmDangers(const cards::CardReport& report, const QString& path) {
    if (cards::HighestLevel(report.findings) != cards::Level::Danger)
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("卡片数据有危险"),
                    QStringLiteral("“%1”若写入卡片会有危险：\n%2\n\n仍要保存这份数据吗？")
                        .arg(QFileInfo(path).fileName(), DangerList(report)),
                    QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("仍然保存"), QMessageBox::AcceptRole);
    // Cancel is the default button, so pressing Enter without reading does not save. Closing the
    // box also counts as no, because only a click on the save button returns true.
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == save;
}

// False when the user cancelled; `fill` stays empty where no byte needs one.
bool CardOverview::AskFill(cards::DumpFormat format, std::optional<std::uint8_t>& fill) {
    fill.reset();
    if (cards::HoldsPlaceholders(format))
        return true;
    const std::vector<int> unknown =
        cards::BlocksWithUnknownBytes(file_.dump, cards::BlockCount(file_.report.card));
    if (unknown.empty())
        return true;
    QInputDialog ask(this);
    ask.setWindowTitle(QStringLiteral("填充未知字节"));
    ask.setLabelText(
        QStringLiteral("“%1”格式没有占位符，%2 含未知字节。\n输入用来填充这些字节的字节（两位"
                       "十六进制），或取消，不保存：")
            .arg(Utf8ToQString(cards::FormatName(format)),
                 QString::fromStdString(texts::BlockList(cards::InSectors(unknown)))));
    ask.setOkButtonText(QStringLiteral("填充并保存"));
    ask.setCancelButtonText(QStringLiteral("取消"));
    ask.setTextValue(QStringLiteral("00"));
    while (ask.exec() == QDialog::Accepted) {
        const QString text = ask.textValue().trimmed();
        if (const auto byte = ParseTypedHexArray<1>(text.toStdU16String())) {
            fill = (*byte)[0];
            return true;
        }
        ask.setLabelText(ask.labelText().section(u'\n', 0, 0) +
                         QStringLiteral("\n“%1”不是两位十六进制数字，请重新输入：").arg(text));
    }
    notice_->setText(QStringLiteral("未保存：没有填充字节。"));
    return false;
}

// Whether the user will write over what another program changed in the file.
bool CardOverview::ConfirmOverwrite(const QString& path) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("文件已被改动"),
                    QStringLiteral("“%1”在打开或上次保存之后已被其他程序改动。\n保存会覆盖这些"
                                   "改动。仍要保存吗？")
                        .arg(QFileInfo(path).fileName()),
                    QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("覆盖并保存"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == save;
}

// The lock on the path until the save has replaced it. The file this window stands for is
// looked at under the lock: where another program changed it since it was read or saved, the
// user is asked first, with the lock let go so that the other program is not kept waiting.
std::optional<cards::FileLock> CardOverview::LockForSaving(const QString& path) {
    // A local copy of what the disk should hold. It moves on when the user agrees to an overwrite,
    // while file_.content stays unchanged until the file is really written.
    std::string expected = file_.content;
    // Each round takes the lock afresh and compares again. If the window knows A and the disk
    // holds B, the user is asked; on yes, B is expected, and the next round returns the lock if B
    // is still there. Had it become C meanwhile, he is asked again.
    for (;;) {
        auto taken = LockFile(path);
        if (const QString* busy = std::get_if<QString>(&taken)) {
            Tell(QStringLiteral("无法保存"), *busy);
            return std::nullopt;
        }
        // Another path, or a file whose content was not recorded, has nothing to be compared with.
        // The lock alone is enough there.
        if (path != file_.path || file_.content.empty())
            return std::move(std::get<cards::FileLock>(taken));
        const std::optional<std::string> now = ContentOnDisk(path);
        // Content that cannot be obtained from the disk is no ground for a question; the save goes
        // ahead under the lock.
        if (!now || *now == expected)
            return std::move(std::get<cards::FileLock>(taken));
        std::get<cards::FileLock>(taken).Release(); // while the user decides
        if (!ConfirmOverwrite(path)) {
            notice_->setText(QStringLiteral("未保存：文件已被其他程序改动。"));
            return std::nullopt;
        }
        expected = *now; // asked again only if it changes once more
    }
}

// Returning false before the write leaves the window and its unsaved mark as they were. The
// questions about dangers come before the lock is taken, so the lock is not held while the user
// thinks.
bool CardOverview::SaveTo(const QString& path, cards::DumpFormat format,
                          std::optional<std::uint8_t> fill) {
    auto prepared = PrepareSave(file_, path, format, fill);
    if (const QString* refusal = std::get_if<QString>(&prepared)) {
        Tell(QStringLiteral("无法保存"), QStringLiteral("%1: %2").arg(path, *refusal));
        return false;
    }
    // A reference into `prepared`, which has to live until the bytes have been written and stored.
    const cards::PreparedSave& save = std::get<cards::PreparedSave>(prepared);
    // A filled byte is judged like any other: 00 or FF over unknown access bytes blocks a sector.
    if (!ConfirmDangers(save.report, path)) {
        notice_->setText(QStringLiteral("未保存。"));
        return false;
    }
    // Held across the write, so that a program using the same lock cannot change the file between
    // the comparison and the replacement.
    std::optional<cards::FileLock> lock = LockForSaving(path);
    if (!lock)
        return false;
    if (const auto failure = WriteFile(path, save.bytes)) {
        Tell(QStringLiteral("无法保存"), *failure);
        return false;
    }
    // Let go as soon as the file is written; reading it back and the slots of SavedAs run without
    // the lock.
    lock.reset();
    // A fill counts even for the same path and format: the file then has bytes that the dump in
    // memory still calls unknown, so the dump must be read again.
    if (fill || format != file_.format || path != file_.path) {
        // From now on the window stands for the file just written, as a reader reads it.
        AddRecentDump(path);
        auto again = ReadCardFile(path);
        if (const QString* error = std::get_if<QString>(&again)) {
            Tell(QStringLiteral("无法读回保存的文件"), *error);
            return false;
        }
        file_ = std::move(std::get<CardFile>(again));
        Refill();
        // The changes were made to another file's dump, in another format: not this one's.
        changes_.clear();
        emit SavedAs(path);
    } else {
        // The bytes just written become what the next save expects on disk. Without this, the
        // window's own save would look like a change by another program.
        file_.content = save.bytes;
    }
    // Marks the present position as saved but keeps the history, so undoing past a plain save is
    // possible and brings the star back.
    changes_.setClean();
    // setClean emits nothing when the stack is clean already, as it is after TakeCardWrite has
    // cleared it with changes still unsaved. The direct call removes the mark in that case too.
    SetModified(false);
    notice_->setText(
        QStringLiteral("已保存到 %1（格式 %2）。")
            .arg(QDir::toNativeSeparators(path), Utf8ToQString(cards::FormatName(format))));
    return true;
}

bool CardOverview::Save() {
    // A card reading has no file of its own yet, so saving it means choosing one.
    if (file_.path.isEmpty())
        return SaveAs();
    return SaveTo(file_.path, file_.format);
}

bool CardOverview::SaveAs() {
    QFileDialog box(this, QStringLiteral("另存为"),
                    WithSuffix(file_.path, FilterOf(file_.format).suffix));
    QFileDialog* dialog = &box;
    SetUpSaveDialog(dialog);
    QStringList filters;
    for (const FormatFilter& filter : kFormatFilters)
        filters << QString::fromUtf16(filter.filter);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(QString::fromUtf16(FilterOf(file_.format).filter));
    dialog->setDefaultSuffix(QLatin1String(FilterOf(file_.format).suffix));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& chosen) {
        for (const FormatFilter& filter : kFormatFilters) {
            if (chosen == QString::fromUtf16(filter.filter))
                dialog->setDefaultSuffix(QLatin1String(filter.suffix));
        }
    });
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    const QString path = dialog->selectedFiles().front();
    // The format chosen in the list, unless the name says another.
    cards::DumpFormat format = file_.format;
    for (const FormatFilter& filter : kFormatFilters) {
        if (dialog->selectedNameFilter() == QString::fromUtf16(filter.filter))
            format = filter.format;
    }
    format = cards::FormatOfFileName(FileNameOf(path)).value_or(format);
    std::optional<std::uint8_t> fill;
    return AskFill(format, fill) && SaveTo(path, format, fill);
}

bool CardOverview::ExportReport() {
    QFileDialog box(this, QStringLiteral("导出检查报告"), ReportName(file_.path, uid_));
    QFileDialog* dialog = &box;
    SetUpSaveDialog(dialog);
    dialog->setNameFilters({QString::fromUtf16(kJsonReport), QString::fromUtf16(kTextReport)});
    dialog->setDefaultSuffix(QStringLiteral("json"));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& chosen) {
        dialog->setDefaultSuffix(chosen == QString::fromUtf16(kTextReport)
                                     ? QStringLiteral("txt")
                                     : QStringLiteral("json"));
    });
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    const QString path = dialog->selectedFiles().front();
    if (!file_.path.isEmpty() && SameFile(path, file_.path)) {
        Tell(QStringLiteral("无法导出检查报告"),
             QStringLiteral("%1 是打开的卡片数据本身，报告不能写在它上面；请换一个文件名。")
                 .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const bool json = !(dialog->selectedNameFilter() == QString::fromUtf16(kTextReport) ||
                        path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive));
    // The file named in the report as the command line names it: the path it was read from.
    const std::string name = FileNameOf(file_.path);
    std::ostringstream report;
    cards::RenderCache cache;
    if (json)
        cards::WriteCardJsonLine(report, name, file_.report, cache);
    else
        cards::PrintCard(report, name, file_.report, cache);
    if (const auto failure = WriteFile(path, report.str())) {
        Tell(QStringLiteral("无法导出检查报告"), *failure);
        return false;
    }
    notice_->setText(QStringLiteral("检查报告已导出到 %1。").arg(QDir::toNativeSeparators(path)));
    return true;
}

namespace {

// The profile's sectors, each key as written or derived per card, a data block as the card
// number: a table of the dump's sectors, ticked where the sector can go in; one that cannot is
// unticked, greyed, with the reason.
class ProfileChoiceDialog : public QDialog {
public:
    ProfileChoiceDialog(QWidget* parent, const cards::Dump& dump) : QDialog(parent), dump_(dump) {
        setWindowTitle(QStringLiteral("导出为发卡配置"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("写入配置的扇区（控制字和密码）："), this));
        CreateTable();
        layout->addWidget(table_);
        data_ = new QCheckBox(QStringLiteral("包括数据块（块 0 除外）"), this);
        data_->setObjectName(QStringLiteral("withData"));
        layout->addWidget(data_);
        layout->addLayout(CreateSerialRow());
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("导出"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // Wide enough for every column, the keys whole.
        table_->setMinimumWidth(table_->horizontalHeader()->length() +
                                table_->verticalScrollBar()->sizeHint().width() +
                                2 * table_->frameWidth());
        resize(sizeHint().width(), 480);
    }

    issuing::ExportChoice Choice() const {
        issuing::ExportChoice choice;
        choice.withData = data_->isChecked();
        for (int row = 0; row < table_->rowCount(); ++row) {
            if (table_->item(row, 0)->checkState() != Qt::Checked)
                continue;
            choice.sectors.push_back({row, KeyChoice(row, kKeyA), KeyChoice(row, kKeyB)});
        }
        if (serial_->currentIndex() > 0) {
            const QPoint where = serial_->currentData().toPoint();
            choice.serial = issuing::SerialExport{
                where.x(), where.y(), static_cast<std::uint64_t>(start_->value()), bytes_->value()};
        }
        return choice;
    }

private:
    static constexpr int kKeyA = 2;
    static constexpr int kKeyB = 3;

    void CreateTable() {
        table_ = new QTableWidget(cards::SectorCount(dump_.Card()), 4, this);
        table_->setObjectName(QStringLiteral("sectors"));
        table_->setHorizontalHeaderLabels({QStringLiteral("扇区"), QStringLiteral("控制字"),
                                           QStringLiteral("A密码"), QStringLiteral("B密码")});
        table_->verticalHeader()->hide();
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int sector = 0; sector < table_->rowCount(); ++sector)
            FillRow(sector);
        table_->resizeColumnsToContents();
        for (int row = 0; row < table_->rowCount(); ++row) {
            if (const QWidget* list = table_->cellWidget(row, kKeyA)) {
                table_->setColumnWidth(kKeyA, list->sizeHint().width() + 8);
                table_->setColumnWidth(kKeyB, list->sizeHint().width() + 8);
                break;
            }
        }
        connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            // The card number goes with its sector.
            if (item->column() == 0 && item->checkState() != Qt::Checked &&
                serial_->currentIndex() > 0 && serial_->currentData().toPoint().x() == item->row())
                serial_->setCurrentIndex(0);
        });
    }

    void FillRow(int sector) {
        const cards::Trailer trailer = cards::Trailer::InDump(dump_, sector);
        const std::optional<std::string> why = issuing::WhyNotExportable(dump_, sector);
        auto* tick = new QTableWidgetItem(QStringLiteral("扇区 %1").arg(sector));
        table_->setItem(sector, 0, tick);
        if (why) {
            tick->setFlags(Qt::ItemIsUserCheckable); // greyed: it cannot be ticked
            tick->setCheckState(Qt::Unchecked);
            auto* reason =
                new QTableWidgetItem(QStringLiteral("不能导出：") + QString::fromStdString(*why));
            reason->setToolTip(reason->text());
            reason->setFlags(Qt::NoItemFlags);
            table_->setItem(sector, 1, reason);
            table_->setSpan(sector, 1, 1, 3);
            return;
        }
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(Qt::Checked);
        table_->setItem(
            sector, 1,
            new QTableWidgetItem(QString::fromStdString(cards::HexText(*trailer.Access()))));
        table_->setCellWidget(sector, kKeyA, KeyList(*trailer.KeyA(), sector, "A"));
        table_->setCellWidget(sector, kKeyB, KeyList(*trailer.KeyB(), sector, "B"));
    }

    QComboBox* KeyList(const cards::Key& key, int sector, const char* which) {
        auto* list = new QComboBox(table_);
        list->setObjectName(QStringLiteral("key%1_%2").arg(QLatin1String(which)).arg(sector));
        list->addItem(QString::fromStdString(cards::HexText(key)));
        list->addItem(QStringLiteral("按卡派生"));
        list->setToolTip(QStringLiteral("照写这个密码，或为每张卡从主密钥派生（derive）"));
        return list;
    }

    issuing::KeyExport KeyChoice(int row, int column) const {
        const auto* list = qobject_cast<QComboBox*>(table_->cellWidget(row, column));
        return list && list->currentIndex() == 1 ? issuing::KeyExport::Derive
                                                 : issuing::KeyExport::AsWritten;
    }

    QHBoxLayout* CreateSerialRow() {
        auto* row = new QHBoxLayout;
        serial_ = new QComboBox(this);
        serial_->setObjectName(QStringLiteral("serialBlock"));
        serial_->addItem(QStringLiteral("不写卡号"));
        for (int sector = 0; sector < cards::SectorCount(dump_.Card()); ++sector) {
            if (issuing::WhyNotExportable(dump_, sector))
                continue;
            const int first = cards::FirstBlock(sector);
            for (int block = first; block < cards::TrailerBlock(sector); ++block) {
                if (block != 0)
                    serial_->addItem(QStringLiteral("扇区 %1 块 %2（块 %3）")
                                         .arg(sector)
                                         .arg(block - first)
                                         .arg(block),
                                     QPoint(sector, block - first));
            }
        }
        start_ = new QSpinBox(this);
        start_->setObjectName(QStringLiteral("serialStart"));
        start_->setRange(0, std::numeric_limits<int>::max());
        start_->setValue(1);
        bytes_ = new QSpinBox(this);
        bytes_->setObjectName(QStringLiteral("serialBytes"));
        bytes_->setRange(1, 8);
        bytes_->setValue(4);
        bytes_->setSuffix(QStringLiteral(" 字节"));
        const auto enable = [this] {
            const bool on = serial_->currentIndex() > 0;
            start_->setEnabled(on);
            bytes_->setEnabled(on);
            // The card number goes with its sector.
            if (on)
                table_->item(serial_->currentData().toPoint().x(), 0)->setCheckState(Qt::Checked);
        };
        connect(serial_, &QComboBox::currentIndexChanged, this, enable);
        enable();
        row->addWidget(new QLabel(QStringLiteral("卡号写入："), this));
        row->addWidget(serial_, 1);
        row->addWidget(new QLabel(QStringLiteral("起始"), this));
        row->addWidget(start_);
        row->addWidget(bytes_);
        return row;
    }

    const cards::Dump& dump_;
    QTableWidget* table_ = nullptr;
    QCheckBox* data_ = nullptr;
    QComboBox* serial_ = nullptr;
    QSpinBox* start_ = nullptr;
    QSpinBox* bytes_ = nullptr;
};

// nullopt when cancelled.
std::optional<issuing::ExportChoice> AskProfileChoice(QWidget* parent, const cards::Dump& dump) {
    ProfileChoiceDialog dialog(parent, dump);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

QString ProfileName(const QString& dumpPath, const QString& uid) {
    if (dumpPath.isEmpty())
        return QDir(LastDumpFolder()).filePath(uid + QStringLiteral(".toml"));
    return WithSuffix(dumpPath, "toml");
}

} // namespace

bool CardOverview::ExportProfile() {
    const std::optional<issuing::ExportChoice> choice = AskProfileChoice(this, file_.dump);
    if (!choice)
        return false;
    if (choice->sectors.empty()) {
        Tell(QStringLiteral("无法导出发卡配置"), QStringLiteral("没有选择任何扇区。"));
        return false;
    }
    QFileDialog box(this, QStringLiteral("导出为发卡配置"), ProfileName(file_.path, uid_));
    SetUpSaveDialog(&box);
    box.setNameFilters({QStringLiteral("发卡配置 (*.toml)")});
    box.setDefaultSuffix(QStringLiteral("toml"));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    const QString path = box.selectedFiles().front();
    if (!file_.path.isEmpty() && SameFile(path, file_.path)) {
        Tell(QStringLiteral("无法导出发卡配置"),
             QStringLiteral("%1 是打开的卡片数据本身；请换一个文件名。")
                 .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QString name = file_.path.isEmpty() ? uid_ : QFileInfo(file_.path).completeBaseName();
    const issuing::ProfileExport exported =
        issuing::ExportProfile(file_.dump, *choice, name.toStdString());
    // Its keys are in the clear: the file is its owner's alone, as every key file.
    if (const auto failure = WriteFile(path, exported.text, cards::NewFileAccess::OwnerOnly)) {
        Tell(QStringLiteral("无法导出发卡配置"), *failure);
        return false;
    }
    QString notice = QStringLiteral("发卡配置已导出到 %1。").arg(QDir::toNativeSeparators(path));
    for (const std::string& left : exported.leftOut)
        notice += QStringLiteral("未写入 ") + QString::fromStdString(left) + u'。';
    notice_->setText(notice);
    return true;
}

// True means the caller may drop the dump. The box is skipped when nothing is unsaved.
bool CardOverview::MayDiscard() {
    if (!modified_)
        return true;
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("保存更改"),
        QStringLiteral("“%1”有未保存的更改，要保存吗？").arg(QFileInfo(file_.path).fileName()),
        QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Closing the box with Esc counts as cancel, so the window and its changes stay.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard) {
        SetModified(false); // let go: what closes next asks no more
        return true;
    }
    // Choosing to save is not enough: the save itself must succeed. If it is refused, fails or is
    // cancelled in its own dialogs, the changes are still unsaved and the dump is kept.
    return box.clickedButton() == save && Save();
}

} // namespace vessaro
