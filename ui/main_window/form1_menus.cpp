// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar above the client area: opening dumps, the presets, copying the access text or a
// whole trailer, the card reader, and help. Dialogs and the overview are made when first asked for.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QUndoStack>

#include "reader/keys.h"
#include "rules/presets.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_overview/dump_compare.h"
#include "ui/card_overview/open_dialog.h"
#include "ui/card_overview/recent_dumps.h"
#include "ui/card_overview/window_placement.h"
#include "ui/card_reader/batch_issue_window.h"
#include "ui/card_reader/card_reader_actions.h"
#include "ui/main_window/form1.h"
#include "ui/platform/utf8.h"
#include "ui/trailer_dialog/trailer_dialog.h"

namespace vessaro {
namespace {

// "出厂默认 FF078069": the description up to its first colon, then the text.
QString PresetEntry(const Preset& preset) {
    const QString description = Utf8ToQString(preset.description);
    return QStringLiteral("%1 %2").arg(description.section(u'：', 0, 0),
                                       QString::fromStdString(PresetAccessText(preset)));
}

// A menu's entries are made the first time it opens: until then the bar needs only its title.
void FillOnFirstShow(QMenu* menu, std::function<void(QMenu*)> fill) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] {
        if (menu->isEmpty())
            fill(menu);
    });
}

} // namespace

void Form1::CreateMenus() {
    CreateFileMenu();
    CreatePresetMenu();
    CreateEditMenu();
    CreateReaderMenu();
    CreateHelpMenu();
    setAcceptDrops(true);
}

void Form1::CreateFileMenu() {
    // The shortcuts work before the menu has ever opened, so their entries exist at once.
    auto* open = new QAction(QStringLiteral("打开卡片数据(&O)…"), this);
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { OpenMenu_Click(); });
    auto* save = new QAction(QStringLiteral("保存(&S)"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] {
        if (overview_)
            overview_->Save();
    });
    auto* quit = new QAction(QStringLiteral("退出(&X)"), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        if (!overview_ || overview_->MayDiscard())
            QApplication::closeAllWindows();
    });
    addActions({open, save, quit});
    QMenu* menu = MenuBar()->addMenu(QStringLiteral("文件(&F)"));
    FillOnFirstShow(menu, [this, open, save, quit](QMenu* file) {
        file->addAction(open);
        auto* recent = file->addMenu(QStringLiteral("最近打开(&R)"));
        connect(recent, &QMenu::aboutToShow, this, [this, recent] { FillRecentMenu(recent); });
        file->addSeparator();
        file->addAction(save);
        file->addAction(QStringLiteral("另存为(&A)…"), this, [this] { overview_->SaveAs(); });
        file->addAction(QStringLiteral("导出检查报告(&E)…"), this,
                        [this] { overview_->ExportReport(); });
        file->addAction(QStringLiteral("导出为发卡配置(&I)…"), this,
                        [this] { overview_->ExportProfile(); });
        file->addSeparator();
        file->addAction(QStringLiteral("与另一个文件比较(&D)…"), this,
                        [this] { CompareMenu_Click(); });
        file->addSeparator();
        file->addAction(quit);
    });
    // What works on the open dump waits for one.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, open, quit] {
        for (QAction* action : menu->actions()) {
            if (!action->menu() && !action->isSeparator() && action != open && action != quit)
                action->setEnabled(overview_ != nullptr);
        }
    });
}

void Form1::CreatePresetMenu() {
    FillOnFirstShow(MenuBar()->addMenu(QStringLiteral("常用配置(&P)")), [this](QMenu* presets) {
        for (const Preset& preset : Presets()) {
            QAction* entry = presets->addAction(PresetEntry(preset));
            entry->setToolTip(Utf8ToQString(preset.description));
            const std::string text = PresetAccessText(preset);
            connect(entry, &QAction::triggered, this, [this, text] { PresetMenu_Click(text); });
        }
        presets->setToolTipsVisible(true);
    });
}

void Form1::CreateEditMenu() {
    // The shortcuts work before the menu has ever opened, and leave the text box its own
    // Ctrl+C, Ctrl+V and Ctrl+Z.
    const auto entry = [this](const QString& text, const QKeySequence& keys, auto act) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, act);
        addAction(action);
        return action;
    };
    undo_ = entry(QStringLiteral("撤销(&U)"), QKeySequence::Undo, [this] {
        if (overview_)
            overview_->Changes()->undo();
    });
    redo_ =
        entry(QStringLiteral("重做(&R)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] {
            if (overview_)
                overview_->Changes()->redo();
        });
    redo_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    undo_->setEnabled(false);
    redo_->setEnabled(false);
    QAction* copy =
        entry(QStringLiteral("复制控制字(&C)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
              [this] { CopyAccessMenu_Click(); });
    paste_ = entry(QStringLiteral("粘贴控制字(&P)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                   [this] { PasteAccessMenu_Click(); });
    QAction* trailer =
        entry(QStringLiteral("复制完整密码块(&T)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
              [this] { CopyTrailerMenu_Click(); });
    writeBack_ =
        entry(QStringLiteral("写回扇区(&W)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
              [this] { WriteBackMenu_Click(); });
    QMenu* menu = MenuBar()->addMenu(QStringLiteral("编辑(&E)"));
    FillOnFirstShow(menu, [this, copy, trailer](QMenu* edit) {
        edit->addActions({undo_, redo_});
        edit->addSeparator();
        edit->addActions({copy, paste_, trailer});
        edit->addSeparator();
        edit->addAction(writeBack_);
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { ShowWhatEditCanDo(); });
    ShowWhatEditCanDo();
}

// What cannot act now is greyed out, its shortcut too: a paste with nothing to paste, a write
// back with no sector loaded. Asked again whenever either changes.
void Form1::ShowWhatEditCanDo() {
    paste_->setEnabled(!QGuiApplication::clipboard()->text().trimmed().isEmpty());
    writeBack_->setEnabled(overview_ && overview_->LoadedSector());
}

void Form1::CreateHelpMenu() {
    FillOnFirstShow(MenuBar()->addMenu(QStringLiteral("帮助(&H)")), [this](QMenu* help) {
        help->addAction(QStringLiteral("数据块可用选项(&D)"), this, [this] { Command2_Click(); });
        help->addAction(QStringLiteral("密码块可用选项(&K)"), this, [this] { Command3_Click(); });
        help->addSeparator();
        help->addAction(QStringLiteral("关于 Vessaro(&A)"), this, [this] { AboutMenu_Click(); });
    });
}

// Made when a reader is first asked for, not at start, which has no use for it.
CardReaderActions* Form1::CardReader() {
    if (!cardReader_) {
        cardReader_ = new CardReaderActions(this);
        connect(cardReader_, &CardReaderActions::CardRead, this,
                [this](const CardReadingShown& card) { ShowCardRead(card); });
        connect(cardReader_, &CardReaderActions::TrailerWrittenToCard, this,
                [this](const WrittenTrailer& written) { ShowCardWritten(written); });
        connect(cardReader_, &CardReaderActions::ValueWrittenToCard, this,
                [this](const WrittenValue& written) { ShowValueWritten(written); });
    }
    return cardReader_;
}

void Form1::CreateReaderMenu() {
    // Ctrl+R works before the menu has ever opened, so its entry exists at once; and in the
    // overview too, where the next card is read as often as not.
    auto* read = new QAction(QStringLiteral("读卡(&R)"), this);
    read->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    read->setShortcutContext(Qt::ApplicationShortcut);
    connect(read, &QAction::triggered, this, [this] { ReadMenu_Click(); });
    addAction(read);
    FillOnFirstShow(MenuBar()->addMenu(QStringLiteral("读卡器(&C)")), [this, read](QMenu* menu) {
        menu->addAction(read);
        menu->addAction(QStringLiteral("写入密码块到卡片(&W)…"), this,
                        [this] { WriteTrailerMenu_Click(); });
        menu->addAction(QStringLiteral("写回块 0(&0)…"), this,
                        [this] { WriteBlockZeroMenu_Click(); });
        menu->addAction(QStringLiteral("克隆到 UID 可改写卡(&L)…"), this,
                        [this] { CloneMenu_Click(); });
        menu->addAction(QStringLiteral("批量发卡(&B)…"), this, [this] {
            if (!batch_) {
                batch_ = new BatchIssueWindow(this);
                batch_->setAttribute(Qt::WA_DeleteOnClose);
                // Beside this window, as the overview is, and within the screen.
                PlaceBeside(batch_, this);
                connect(batch_, &BatchIssueWindow::ReadAsked, this,
                        [this](const CardReaderActions::KeysForCard& keys) {
                            if (!CardReader()->Busy() && overview_ && !overview_->MayDiscard())
                                return;
                            CardReader()->ReadCard(batch_, keys);
                        });
            }
            batch_->show();
            batch_->raise();
            batch_->activateWindow();
        });
        menu->addSeparator();
        menu->addAction(QStringLiteral("选择读卡器(&S)…"), this, [this] {
            CardReader()->ChooseReader(overview_ && overview_->isActiveWindow()
                                           ? static_cast<QWidget*>(overview_.get())
                                           : static_cast<QWidget*>(this));
        });
    });
}

void Form1::ShowInOverview(const std::function<void(CardOverview&)>& show) {
    const bool first = !overview_;
    if (first) {
        overview_ = std::make_unique<CardOverview>();
        CardOverview* overview = overview_.get();
        connect(overview, &CardOverview::LoadSectorAsked, this,
                [this](const cards::SectorReport& sector) { LoadSector(sector); });
        connect(overview, &CardOverview::CopyTrailerAsked, this,
                [this](const cards::SectorReport& sector) {
                    LoadSector(sector);
                    CopyTrailerMenu_Click();
                });
        connect(overview, &CardOverview::OpenFileAsked, this,
                [this](const QString& file) { OpenCardFile(file); });
        connect(overview, &CardOverview::WriteBackAsked, this, [this] { WriteBackMenu_Click(); });
        connect(overview, &CardOverview::SavedAs, this,
                [this](const QString& file) { openFile_ = file; });
        connect(overview, &CardOverview::WriteTrailerAsked, this,
                [this, overview](const cards::SectorReport& sector, const QString& origin) {
                    const std::optional<TrailerToWrite> trailer = TrailerOfSector(sector, origin);
                    if (!trailer) {
                        overview->Notice()->setText(
                            QStringLiteral("扇区 %1 的控制字节未知，不能写入卡片。")
                                .arg(sector.sector));
                        return;
                    }
                    CardReader()->WriteTrailer(
                        overview, *trailer,
                        [overview](const QString& result) { overview->Notice()->setText(result); });
                });
        connect(overview, &CardOverview::ValueAsked, this,
                [this, overview](int block, ValueMenuAction action, quint32 amount) {
                    ValueOnCard value;
                    value.action = action == ValueMenuAction::TopUp ? reader::ValueAction::Increment
                                   : action == ValueMenuAction::TakeDown
                                       ? reader::ValueAction::Decrement
                                       : reader::ValueAction::Get;
                    value.block = block;
                    value.amount = amount;
                    value.keys = reader::KeysOfDump(overview->File().dump);
                    CardReader()->ValueOperation(
                        overview, value,
                        [overview](const QString& result) { overview->Notice()->setText(result); });
                });
        overview->OfferCardWriting();
        QUndoStack* changes = overview->Changes();
        connect(changes, &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
        connect(changes, &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);
    }
    show(*overview_);
    if (first)
        PlaceBeside(overview_.get(), this);
    forms::BringToFront(overview_.get());
}

void Form1::OpenMenu_Click() {
    QFileDialog* dialog = MakeOpenDumpDialog(this);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { OpenCardFile(path); });
    dialog->open();
}

DumpCompareWindow* Form1::CompareWindow() const {
    return compare_;
}

// The open dump, as it stands, against a file chosen as one opens a dump.
void Form1::CompareMenu_Click() {
    if (!overview_)
        return;
    QFileDialog* dialog = MakeOpenDumpDialog(this);
    dialog->setWindowTitle(QStringLiteral("选择与之比较的卡片数据"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!overview_)
            return;
        const bool first = !compare_;
        if (first) {
            compare_ = new DumpCompareWindow(this);
            compare_->setAttribute(Qt::WA_DeleteOnClose);
            // The comparison follows what the overview holds.
            connect(overview_.get(), &CardOverview::DumpChanged, compare_, [this] {
                if (overview_ && compare_)
                    compare_->FollowOpen(overview_->File());
            });
        }
        if (const auto error = compare_->Compare(overview_->File(), path); error && first) {
            compare_->deleteLater(); // never shown
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法比较"), *error,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return;
        }
        forms::BringToFront(compare_);
    });
    dialog->open();
}

void Form1::OpenCardFile(const QString& path) {
    auto read = ReadCardFile(path);
    if (const QString* error = std::get_if<QString>(&read)) {
        if (!QFileInfo::exists(path))
            RemoveRecentDump(path);
        QWidget* over = overview_ && overview_->isActiveWindow() ? overview_.get()
                                                                 : static_cast<QWidget*>(this);
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法打开卡片数据"),
                                    *error, QMessageBox::Ok, over);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    if (overview_ && !overview_->MayDiscard())
        return;
    AddRecentDump(path);
    ForgetLoadedSector();
    openFile_ = path;
    ShowInOverview(
        [&read](CardOverview& overview) { overview.ShowCard(std::get<CardFile>(read)); });
    ShowWhatEditCanDo();
}

void Form1::LoadSector(const cards::SectorReport& sector) {
    ShowSector(sector);
    Show();
    ShowWhatEditCanDo();
}

void Form1::PresetMenu_Click(const std::string& accessText) {
    // As typing the text and pressing the interpret button on the bits side would.
    Text1->SetText(QString::fromStdString(accessText));
    Text1_Edited();
    InterpretAsBitsSide();
}

// What the box shows, byte 9 included; never a text that would block a sector.
void Form1::CopyAccessMenu_Click() {
    const QString text = Text1->Text().toUpper();
    const QString refusal = AccessTextRefusal(text);
    copyRefused_ = !refusal.isEmpty();
    if (copyRefused_) {
        // The warning on the interpreted text may already say why.
        copyNotice_ = refusal == QString::fromStdString(textWarning_)
                          ? QStringLiteral("未复制控制字。")
                          : QStringLiteral("未复制：") + refusal;
    } else {
        QGuiApplication::clipboard()->setText(text);
        copyNotice_ = QStringLiteral("已复制“%1”。").arg(text);
    }
    ShowCardSafety();
}

void Form1::PasteAccessMenu_Click() {
    // Into the box wherever the focus was, through the same cleaning as every other paste.
    Text1->setFocus();
    Text1->PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void Form1::CopyTrailerMenu_Click() {
    if (!trailerDialog_) {
        trailerDialog_ = new TrailerDialog(this);
        if (loadedSector_)
            trailerDialog_->LoadSector(loadedSector_->keys);
    }
    FollowInTrailerDialog();
    forms::BringToFront(trailerDialog_);
}

void Form1::AboutMenu_Click() {
    auto* box = new QMessageBox(
        QMessageBox::Information, QStringLiteral("关于 Vessaro"),
        QStringLiteral("<p><b>Vessaro %1</b></p><p>M1（MIFARE Classic）卡控制字工具：生成、解释"
                       "控制字，并在写卡之前检查卡片数据。</p><p>许可证：GPL-3.0-or-later</p>")
            .arg(QStringLiteral(VESSARO_VERSION)),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(windowIcon().pixmap(64));
    box->open();
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void Form1::dropEvent(QDropEvent* event) {
    OpenDroppedFile(event, [this](const QString& file) { OpenCardFile(file); });
}

} // namespace vessaro
