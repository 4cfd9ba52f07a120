// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/batch_issue_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>
#include <variant>

#include "cards/display_text.h"
#include "issuing/card_waiter.h"
#include "issuing/issue_log.h"
#include "issuing/issuing_run.h"
#include "reader/card_session.h"
#include "reader/keys.h"
#include "reader/write_card.h"
#include "texts/file_texts.h"
#include "texts/issuing_texts.h"
#include "ui/card_overview/open_dialog.h"
#include "ui/platform/file_name.h"

namespace vessaro {
namespace {

constexpr int kRecentProfiles = 5;
const char kRecentKey[] = "issuing/recentProfiles";
const char kKeyFolderKey[] = "issuing/lastKeyFileFolder";
// The state line's size against the window's text.
constexpr double kStateScale = 1.8;

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vessaro"),
                     QStringLiteral("vessaro"));
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Larger by kStateScale in whichever unit the font was given, pixels or points.
QFont StateFont(QFont font) {
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * kStateScale));
    else
        font.setPointSizeF(font.pointSizeF() * kStateScale);
    font.setBold(true);
    return font;
}

// A line that wraps rather than widens the window.
void WrapInPlace(QLabel* label) {
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// A time of the log (ISO 8601 with the offset) in local time.
QDateTime LocalTime(const std::string& iso) {
    return QDateTime::fromString(Text(iso), Qt::ISODate).toLocalTime();
}

QTableWidgetItem* Cell(const QString& text, const QString& tip = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(tip.isEmpty() ? text : tip);
    return item;
}

// Qt's own open dialog, in Chinese like the dump dialog; empty when cancelled.
QString ChooseExistingFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) {
    QFileDialog dialog(parent, title, folder, filter);
    SpeakChinese(&dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// A folder as a desktop shows one: in the home folder from ~ (not on Windows, which has no
// such shorthand).
QString ShownFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const QString home = QDir::homePath();
    if (home != QStringLiteral("/") && (folder == home || folder.startsWith(home + u'/')))
        return u'~' + folder.mid(home.size());
#endif
    return QDir::toNativeSeparators(folder);
}

// A file's or folder's name as the messages show one: control characters escaped.
QString Escaped(const QString& name) {
    return Text(cards::EscapedName(name.toUtf8().toStdString()));
}

// The keys of a key file, or the sentence that says what is wrong with it (its name and line).
std::variant<std::vector<reader::Key>, QString> LoadKeyFile(const QString& path) {
    const std::string name = FileNameOf(path);
    const cards::FileContent content = cards::ReadSmallFile(name, reader::kKeyFile);
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        return Text(texts::Sentence(failure->text, failure->params));
    auto parsed = reader::ParseKeyFile(std::get<std::string>(content), name);
    if (const auto* error = std::get_if<reader::KeyFileError>(&parsed))
        return Text(error->message);
    return std::get<std::vector<reader::Key>>(std::move(parsed));
}

// The table's short name of the kind of card; its tooltip has the whole one.
QString CardTypeText(reader::Magic magic) {
    switch (magic) {
    case reader::Magic::Gen1a:
        return QStringLiteral("gen1a");
    case reader::Magic::OrdinaryOrGen2:
        return QStringLiteral("普通或 gen2");
    case reader::Magic::Unknown:
        break;
    }
    return QStringLiteral("未知");
}

} // namespace

BatchIssueWindow::BatchIssueWindow(QWidget* parent, CardJob::ServiceOpener open)
    : QWidget(parent, Qt::Window), open_(std::move(open)), profiles_(new QComboBox(this)),
      browse_(new QPushButton(QStringLiteral("选择…"), this)), summary_(new QLabel(this)),
      next_(new QLabel(this)), freeze_(new QCheckBox(this)), target_(new QSpinBox(this)),
      again_(new QCheckBox(QStringLiteral("重发已发过的卡"), this)),
      start_(new QPushButton(QStringLiteral("开始"), this)),
      stop_(new QPushButton(QStringLiteral("停止"), this)),
      format_(new QPushButton(QStringLiteral("格式化…"), this)),
      read_(new QPushButton(QStringLiteral("读卡…"), this)),
      readWithKeys_(new QPushButton(QStringLiteral("用密码文件读卡…"), this)),
      startReason_(new QLabel(this)), state_(new QLabel(this)), lastCard_(new QLabel(this)),
      counters_(new QLabel(this)), log_(new QTableWidget(0, 5, this)),
      logWatcher_(new QFileSystemWatcher(this)) {
    setWindowTitle(QStringLiteral("批量发卡"));
    CreateLayout();
    ShowRecent(Settings().value(kRecentKey).toStringList());
    connect(browse_, &QPushButton::clicked, this, &BatchIssueWindow::Browse);
    connect(profiles_, &QComboBox::activated, this, &BatchIssueWindow::ProfileChosen);
    connect(freeze_, &QCheckBox::toggled, this, &BatchIssueWindow::ShowStartable);
    connect(start_, &QPushButton::clicked, this, &BatchIssueWindow::Start);
    connect(stop_, &QPushButton::clicked, this, &BatchIssueWindow::Stop);
    connect(format_, &QPushButton::clicked, this, &BatchIssueWindow::Format);
    connect(read_, &QPushButton::clicked, this, [this] { AskRead({}); });
    connect(readWithKeys_, &QPushButton::clicked, this, &BatchIssueWindow::ReadWithKeyFile);
    // Another run on the same log takes numbers too: what it writes is shown as it lands.
    connect(logWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        WatchLog();
        ShowNextNumber();
    });
    connect(logWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchLog();
        ShowNextNumber();
    });
    resize(680, 560);
    ShowProfile();
}

BatchIssueWindow::~BatchIssueWindow() = default;

void BatchIssueWindow::CreateLayout() {
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("发卡配置："), this));
    choice->addWidget(profiles_, 1);
    choice->addWidget(browse_);
    layout->addLayout(choice);
    WrapInPlace(summary_);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    layout->addWidget(next_);
    freeze_->setVisible(false);
    layout->addWidget(freeze_);
    auto* run = new QHBoxLayout;
    run->addWidget(new QLabel(QStringLiteral("发卡数量："), this));
    target_->setRange(0, 1000000);
    target_->setSpecialValueText(QStringLiteral("不限"));
    target_->setToolTip(QStringLiteral("发够这么多张卡后停止；“不限”一直发到按下停止"));
    run->addWidget(target_);
    again_->setToolTip(QStringLiteral("日志记为已发过的卡也重新发卡，给它一个新卡号"));
    run->addWidget(again_);
    run->addStretch(1);
    layout->addLayout(run);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    WrapInPlace(startReason_);
    buttons->addWidget(startReason_, 1);
    format_->setToolTip(QStringLiteral("把读卡器上退回的卡恢复为出厂设置，用本配置的密码打开"));
    buttons->addWidget(format_);
    read_->setToolTip(
        QStringLiteral("用本配置的密码（按卡派生的也在内）读读卡器上的卡，在扇区一览中显示"));
    buttons->addWidget(read_);
    readWithKeys_->setToolTip(
        QStringLiteral("选择一个密码文件（每行 12 位十六进制），连同本配置的密码读读卡器上的卡"));
    buttons->addWidget(readWithKeys_);
    layout->addLayout(buttons);
    state_->setFont(StateFont(state_->font()));
    WrapInPlace(state_);
    layout->addWidget(state_);
    WrapInPlace(lastCard_);
    layout->addWidget(lastCard_);
    layout->addWidget(counters_);
    log_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("UID"),
                                     QStringLiteral("卡型"), QStringLiteral("卡号"),
                                     QStringLiteral("结果")});
    log_->horizontalHeader()->setStretchLastSection(true);
    log_->horizontalHeader()->setSectionResizeMode(Time, QHeaderView::ResizeToContents);
    log_->verticalHeader()->hide();
    log_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    log_->setWordWrap(false);
    layout->addWidget(log_, 1);
    stop_->setEnabled(false);
}

// In the folder of the last profile.
void BatchIssueWindow::Browse() {
    const QStringList recent = Settings().value(kRecentKey).toStringList();
    const QString folder =
        recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.front()).absolutePath();
    const QString path = ChooseExistingFile(this, QStringLiteral("选择发卡配置"), folder,
                                            QStringLiteral("发卡配置 (*.toml);;所有文件 (*)"));
    if (!path.isEmpty())
        ChooseProfile(path);
}

// The profile's keys for each card (fixed and derived, then its key file), the given keys
// between them as the one key order has it.
void BatchIssueWindow::AskRead(const std::vector<reader::Key>& given) {
    std::optional<issuing::Profile> profile = profile_;
    emit ReadAsked([profile, given](const std::vector<std::uint8_t>& uid) {
        reader::KeySources sources;
        sources.given = given;
        if (profile)
            issuing::AddProfileKeys(sources, *profile, uid);
        return sources;
    });
}

// A key file chosen in the folder of the last one (else the profile's), read with the profile's
// keys; a file that is no key file is said with its line, and nothing is read.
void BatchIssueWindow::ReadWithKeyFile() {
    QString folder = Settings().value(kKeyFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = profiles_->currentData().toString().isEmpty()
                     ? QDir::homePath()
                     : QFileInfo(profiles_->currentData().toString()).absolutePath();
    const QString path =
        ChooseExistingFile(this, QStringLiteral("选择密码文件"), folder,
                           QStringLiteral("密码文件 (*.keys *.dic *.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    Settings().setValue(kKeyFolderKey, QFileInfo(path).absolutePath());
    auto loaded = LoadKeyFile(path);
    if (const auto* problem = std::get_if<QString>(&loaded)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("无法读取密码文件"), *problem,
                        QMessageBox::Ok, this);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
        return;
    }
    AskRead(std::get<std::vector<reader::Key>>(loaded));
}

void BatchIssueWindow::ProfileChosen(int index) {
    const QString path = profiles_->itemData(index).toString();
    if (!path.isEmpty())
        ChooseProfile(path);
}

void BatchIssueWindow::ChooseProfile(const QString& path) {
    QStringList recent = Settings().value(kRecentKey).toStringList();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentProfiles)
        recent.removeLast();
    Settings().setValue(kRecentKey, recent);
    ShowRecent(recent);
    ShowProfile();
}

// Each profile by its file's name and its folder; the whole path in its tooltip.
void BatchIssueWindow::ShowRecent(const QStringList& recent) {
    const QSignalBlocker quiet(profiles_);
    profiles_->clear();
    for (const QString& path : recent) {
        const QFileInfo file(path);
        profiles_->addItem(
            QStringLiteral("%1　（%2）")
                .arg(Escaped(file.completeBaseName()), ShownFolder(Escaped(file.absolutePath()))),
            path);
        profiles_->setItemData(profiles_->count() - 1, QDir::toNativeSeparators(path),
                               Qt::ToolTipRole);
    }
    profiles_->setCurrentIndex(recent.isEmpty() ? -1 : 0);
}

// What the last profile's run showed is its own: another profile starts from nothing.
void BatchIssueWindow::ResetRun() {
    log_->setRowCount(0);
    issued_ = failed_ = skipped_ = 0;
    runTarget_ = 0;
    lastResult_.clear();
    lastRowDate_ = QDate::currentDate();
    state_->clear();
    lastCard_->clear();
    ShowCounters();
}

void BatchIssueWindow::ShowProfile() {
    ResetRun();
    profile_.reset();
    freeze_->setVisible(false);
    freeze_->setChecked(false);
    next_->clear();
    if (!logWatcher_->files().isEmpty())
        logWatcher_->removePaths(logWatcher_->files());
    if (!logWatcher_->directories().isEmpty())
        logWatcher_->removePaths(logWatcher_->directories());
    const QString path = profiles_->currentData().toString();
    if (path.isEmpty()) {
        summary_->setText(QStringLiteral("请选择发卡配置。"));
        ShowStartable();
        return;
    }
    auto loaded = issuing::LoadProfile(FileNameOf(path));
    if (const auto* error = std::get_if<issuing::ProfileError>(&loaded)) {
        summary_->setText(QStringLiteral("配置无效：") + Text(error->message));
        ShowStartable();
        return;
    }
    profile_ = std::get<issuing::Profile>(std::move(loaded));
    QStringList lines{QStringLiteral("“%1”").arg(Text(cards::EscapedName(profile_->name)))};
    for (const std::string& line : issuing::DescribePlan(*profile_, std::nullopt))
        lines << Text(line);
    for (const issuing::ProfileSector& sector : profile_->sectors) {
        for (const std::string& note : issuing::SectorNotes(sector))
            lines << QStringLiteral("　扇区 %1：").arg(sector.number) + Text(note);
    }
    summary_->setText(lines.join(u'\n'));
    const auto frozen = issuing::FrozenSectors(*profile_);
    if (!frozen.empty()) {
        QStringList numbers;
        for (const issuing::FrozenSector& sector : frozen)
            numbers << QString::number(sector.sector);
        freeze_->setText(QStringLiteral("确认：扇区 %1 写入后控制字将无法再更改")
                             .arg(numbers.join(QStringLiteral("、"))));
        freeze_->setVisible(true);
    }
    WatchLog();
    ShowNextNumber();
    ShowStartable();
}

QString BatchIssueWindow::LogPath() const {
    return FileNameFrom(
        issuing::LogPathFor(FileNameOf(profiles_->currentData().toString()), *profile_));
}

// The log itself once it exists, else its folder until it does.
void BatchIssueWindow::WatchLog() {
    if (!profile_ || !profile_->serial)
        return;
    const QString log = LogPath();
    if (QFileInfo::exists(log)) {
        if (!logWatcher_->files().contains(log))
            logWatcher_->addPath(log);
    } else {
        const QString folder = QFileInfo(log).absolutePath();
        if (!logWatcher_->directories().contains(folder))
            logWatcher_->addPath(folder);
    }
}

// The number the next card gets, as the log says now: after this run's cards and any other's.
void BatchIssueWindow::ShowNextNumber() {
    if (!profile_ || !profile_->serial) {
        next_->clear();
        return;
    }
    auto log =
        issuing::IssueLog::Open(FileNameOf(LogPath()), {false, issuing::HighestSerial(*profile_)});
    if (const auto* opened = std::get_if<issuing::IssueLog>(&log))
        next_->setText(
            QStringLiteral("下一个卡号：%1").arg(opened->NextSerial(profile_->serial->start)));
    else
        next_->setText(QStringLiteral("下一个卡号：无法读取日志（%1）")
                           .arg(Text(std::get<issuing::LogError>(log).message)));
}

// 开始 is grey while the run cannot start, and the reason stands beside it.
void BatchIssueWindow::ShowStartable() {
    const bool running = running_;
    QString reason;
    if (!profile_)
        reason = profiles_->currentData().toString().isEmpty()
                     ? QStringLiteral("请先选择发卡配置")
                     : QStringLiteral("配置无效，无法发卡");
    else if (freeze_->isVisible() && !freeze_->isChecked())
        reason = QStringLiteral("请先勾选上面的冻结确认");
    start_->setEnabled(!running && reason.isEmpty());
    format_->setEnabled(!running);
    read_->setEnabled(!running && profile_.has_value());
    readWithKeys_->setEnabled(!running);
    startReason_->setText(running ? QString() : reason);
}

void BatchIssueWindow::SetState(const QString& text, const char* colour) {
    state_->setText(text);
    state_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

void BatchIssueWindow::Start() {
    if (!profile_ || running_ || !start_->isEnabled())
        return;
    const std::string logPath = FileNameOf(LogPath());
    auto log = issuing::IssueLog::Open(logPath, {true, issuing::HighestSerial(*profile_)});
    if (const auto* error = std::get_if<issuing::LogError>(&log)) {
        SetState(QStringLiteral("失败：") + Text(error->message), "#C00000");
        return;
    }
    job_ = std::make_unique<CardJob>(this, open_);
    running_ = true;
    runTarget_ = target_->value();
    issued_ = failed_ = skipped_ = 0;
    ShowCounters();
    stop_->setEnabled(true);
    for (QWidget* control : std::initializer_list<QWidget*>{profiles_, browse_, target_, again_})
        control->setEnabled(false);
    auto shared = std::make_shared<issuing::IssueLog>(std::get<issuing::IssueLog>(std::move(log)));
    const issuing::Profile profile = *profile_;
    issuing::RunSettings settings;
    settings.count = runTarget_;
    settings.request.freezeConfirmed = true;
    settings.request.again = again_->isChecked();
    job_->Start(
        [this, shared, profile, settings](CardJob::Context& context) mutable {
            settings.request.cancel = &context.cancel;
            issuing::RunObserver observer;
            observer.waiting = [&] { context.Post([this] { Waiting(); }); };
            observer.checking = [&](const std::string&) { context.Post([this] { Checking(); }); };
            observer.identified = [&](const reader::MagicFinding& found) {
                context.Post([this, found] { magic_ = found; });
            };
            observer.writing = [&context, this](int sector) {
                context.Post([this, sector] {
                    if (!stopping_)
                        SetState(QStringLiteral("正在写入扇区 %1").arg(sector), "#C06000");
                });
            };
            observer.done = [&](const issuing::CardIssue& issue) {
                {
                    const std::lock_guard lock(lastMutex_);
                    last_ = issue;
                }
                context.Post([this, issue] { Shown(issue); });
            };
            observer.unreadable = [&](const std::string&, const reader::ReaderError& error) {
                const QString why = Text(error.what());
                context.Post([this, why] {
                    ++skipped_;
                    cardBusy_ = false;
                    lastResult_ = QStringLiteral("无法读取：") + why;
                    SetState(lastResult_, "#C00000");
                    ShowCounters();
                });
            };
            observer.nextNumber = [&](std::optional<std::uint64_t> next) {
                if (next)
                    context.Post([this, number = *next] {
                        next_->setText(QStringLiteral("下一个卡号：%1").arg(number));
                    });
            };
            observer.logWaiting = [&] {
                context.Post([this] {
                    SetState(QStringLiteral("等待日志：另一个发卡程序正在写入"), "#806000");
                });
            };
            const issuing::RunEnd end =
                issuing::RunIssuing(context.service, profile, *shared, settings, observer);
            const bool counted = end.why == issuing::RunEnd::Why::Count;
            context.Post([this, counted] {
                Ended();
                if (counted)
                    SetState(QStringLiteral("已发够 %1 张").arg(runTarget_), "#008000");
            });
        },
        [this](const reader::ReaderError& error) {
            Ended();
            SetState(QStringLiteral("失败：") + Text(error.what()), "#C00000");
        });
    ShowStartable();
}

void BatchIssueWindow::Waiting() {
    cardBusy_ = false;
    if (stopping_)
        return;
    SetState(QStringLiteral("等待卡片"), "#0050C0");
    lastCard_->setText(lastResult_.isEmpty() ? QString()
                                             : QStringLiteral("上一张：") + lastResult_);
}

void BatchIssueWindow::Checking() {
    cardBusy_ = true;
    magic_.reset();
    lastCard_->clear();
    if (!stopping_)
        SetState(QStringLiteral("正在检查卡片"), "#C06000");
}

void BatchIssueWindow::Shown(const issuing::CardIssue& issue) {
    cardBusy_ = false;
    const issuing::LogEntry& entry = issue.entry;
    QString result;
    const char* colour = "#C00000";
    if (entry.result == issuing::CardResult::Issued && !issue.failure) {
        ++issued_;
        result = QStringLiteral("已发卡 ") + Text(entry.uid) +
                 (entry.serial ? QStringLiteral("，卡号 %1").arg(*entry.serial) : QString());
        colour = "#008000";
    } else if (entry.result == issuing::CardResult::Skipped) {
        ++skipped_;
        QString why = Text(texts::Sentence(issue.text, issue.params));
        if (issue.issuedBefore) {
            // The window's way to issue it again, not the command line's.
            why = QStringLiteral("已发过");
            if (issue.issuedAt)
                why += QStringLiteral("（%1").arg(
                           LocalTime(*issue.issuedAt)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
                       (issue.issuedSerial ? QStringLiteral("，卡号 %1").arg(*issue.issuedSerial)
                                           : QString()) +
                       u'）';
            why += QStringLiteral("；要重发，请勾选“重发已发过的卡”");
        }
        result = QStringLiteral("跳过 ") + Text(entry.uid) + QStringLiteral("：") + why;
        colour = "#806000";
    } else {
        ++failed_;
        result = QStringLiteral("失败：") + Text(entry.uid) + QStringLiteral("：") +
                 Text(texts::Sentence(issue.text, issue.params));
    }
    AddRow(issue, result);
    lastResult_ = result;
    if (!stopping_)
        SetState(result, colour);
    ShowCounters();
    QApplication::beep();
}

// The newest card on top; every cell's whole text in its tooltip.
void BatchIssueWindow::AddRow(const issuing::CardIssue& issue, const QString& result) {
    const issuing::LogEntry& entry = issue.entry;
    const QDateTime when = LocalTime(entry.time);
    QString time = when.toString(QStringLiteral("HH:mm:ss"));
    if (when.date() != lastRowDate_) {
        time = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lastRowDate_ = when.date();
    }
    log_->insertRow(0);
    log_->setItem(0, Time, Cell(time, Text(entry.time)));
    log_->setItem(0, Uid, Cell(Text(entry.uid)));
    if (magic_)
        log_->setItem(0, CardType,
                      Cell(CardTypeText(magic_->magic), Text(reader::MagicLabel(magic_->magic)) +
                                                            QStringLiteral("：") +
                                                            Text(magic_->how)));
    log_->setItem(0, Serial, Cell(entry.serial ? QString::number(*entry.serial) : QString()));
    log_->setItem(0, Result, Cell(result));
    log_->scrollToTop();
}

void BatchIssueWindow::ShowCounters() {
    QString text =
        QStringLiteral("已发 %1　失败 %2　跳过 %3").arg(issued_).arg(failed_).arg(skipped_);
    if (runTarget_ > 0)
        text += QStringLiteral("　进度 %1/%2").arg(issued_).arg(runTarget_);
    counters_->setText(text);
}

// 停止 says so until the card in hand reaches a block boundary and the run ends.
void BatchIssueWindow::Stop() {
    if (!job_ || !running_)
        return;
    stopping_ = true;
    job_->Cancel();
    stop_->setEnabled(false);
    SetState(QStringLiteral("正在停止…"), "#806000");
}

void BatchIssueWindow::Ended() {
    // Told from the job's thread as its last word, while that thread is still ending.
    running_ = false;
    const bool stopped = stopping_;
    stopping_ = false;
    cardBusy_ = false;
    stop_->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{profiles_, browse_, target_, again_})
        control->setEnabled(true);
    if (stopped) {
        SetState(QStringLiteral("已停止"), "#806000");
        lastCard_->setText(lastResult_.isEmpty() ? QString()
                                                 : QStringLiteral("上一张：") + lastResult_);
    }
    ShowStartable();
    ShowNextNumber();
}

// A returned card back to transport settings, opened with the profile's keys as `format
// --profile` does, after the same question.
void BatchIssueWindow::Format() {
    if (running_)
        return;
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("格式化卡片"),
                    QStringLiteral("将把读卡器上卡片的全部扇区恢复为出厂设置（密码 FFFFFFFFFFFF，"
                                   "控制字 FF078069），其中的数据将被清除，块 0 不变。要继续吗？"),
                    QMessageBox::NoButton, this);
    QPushButton* go = ask.addButton(QStringLiteral("格式化"), QMessageBox::AcceptRole);
    ask.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    ask.exec();
    if (ask.clickedButton() != go)
        return;
    job_ = std::make_unique<CardJob>(this, open_);
    running_ = true;
    stop_->setEnabled(true);
    const std::optional<issuing::Profile> profile = profile_;
    SetState(QStringLiteral("等待要格式化的卡片"), "#0050C0");
    job_->Start(
        [this, profile](CardJob::Context& context) {
            issuing::CardWaiter cards(context.service,
                                      issuing::BatchReaders(context.service, std::nullopt));
            const auto name = cards.Next(context.cancel, {});
            if (!name) {
                context.Post([this] { Ended(); });
                return;
            }
            context.Post([this] { SetState(QStringLiteral("正在格式化"), "#C06000"); });
            reader::CardSession session(context.service, *name,
                                        {reader::kHoldWait, &context.cancel, {}});
            reader::ClassicCard& card = session.Card();
            reader::KeySources sources;
            if (profile) {
                sources.profileCard = issuing::CardKeys(*profile, card.Uid());
                sources.profileFile = profile->keys;
            }
            const issuing::FormatOutcome format =
                issuing::FormatCard(card, reader::KeyOrder(sources), {}, &context.cancel);
            const QString uid = Text(cards::HexText(card.Uid()));
            QString result;
            bool done = false;
            if (format.outcome.error) {
                result = QStringLiteral("格式化失败：%1：%2")
                             .arg(uid, Text(format.outcome.error->what()));
            } else if (!format.refused.empty() || !reader::AllVerified(format.outcome)) {
                QStringList refused;
                for (const std::string& message : format.refused)
                    refused << Text(message);
                result = QStringLiteral("格式化未完成：%1：%2").arg(uid, refused.join(u'；'));
            } else {
                result = QStringLiteral("已格式化 %1").arg(uid);
                done = true;
            }
            context.Post([this, result, done] {
                Ended();
                lastResult_ = result;
                SetState(result, done ? "#008000" : "#C00000");
            });
        },
        [this](const reader::ReaderError& error) {
            Ended();
            SetState(QStringLiteral("格式化失败：") + Text(error.what()), "#C00000");
        });
    ShowStartable();
}

void BatchIssueWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closed mid-run, the card in hand is stopped at a block boundary, and what it holds is said;
// while a card is being written, only once the user says so.
void BatchIssueWindow::closeEvent(QCloseEvent* event) {
    if (job_ && job_->Running()) {
        if (cardBusy_) {
            QMessageBox ask(QMessageBox::Question, QStringLiteral("正在写入卡片"),
                            QStringLiteral("正在写入一张卡片。现在关闭，写入会在块边界停止，"
                                           "这张卡片只写了一部分。要关闭吗？"),
                            QMessageBox::NoButton, this);
            QPushButton* close = ask.addButton(QStringLiteral("关闭"), QMessageBox::AcceptRole);
            QPushButton* stay = ask.addButton(QStringLiteral("继续写入"), QMessageBox::RejectRole);
            ask.setDefaultButton(stay);
            ask.setEscapeButton(stay);
            ask.exec();
            if (ask.clickedButton() != close) {
                event->ignore();
                return;
            }
        }
        {
            const std::lock_guard lock(lastMutex_);
            last_.reset();
        }
        job_.reset(); // cancels and waits for the card in hand
        const std::lock_guard lock(lastMutex_);
        if (last_ && last_->entry.result == issuing::CardResult::Interrupted)
            QMessageBox::information(this, QStringLiteral("批量发卡已停止"),
                                     Text(last_->entry.uid) + QStringLiteral("：") +
                                         Text(texts::Sentence(last_->text, last_->params)));
    }
    event->accept();
}

} // namespace vessaro
