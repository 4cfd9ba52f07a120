// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/batch_issue_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>
#include <filesystem>

#include "issuing/issue_log.h"
#include "issuing/issuing_run.h"
#include "ui/platform/file_name.h"

namespace vessaro {
namespace {

constexpr int kRecentProfiles = 5;
const char kRecentKey[] = "issuing/recentProfiles";

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vessaro"),
                     QStringLiteral("vessaro"));
}

std::string LogPathOf(const QString& profile, const issuing::Profile& loaded) {
    return issuing::LogPathFor(FileNameOf(profile), loaded);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

BatchIssueWindow::BatchIssueWindow(QWidget* parent, CardJob::ServiceOpener open)
    : QWidget(parent, Qt::Window), open_(std::move(open)), profiles_(new QComboBox(this)),
      browse_(new QPushButton(QStringLiteral("选择…"), this)), summary_(new QLabel(this)),
      freeze_(new QCheckBox(this)), start_(new QPushButton(QStringLiteral("开始"), this)),
      stop_(new QPushButton(QStringLiteral("停止"), this)), state_(new QLabel(this)),
      counters_(new QLabel(this)), log_(new QTableWidget(0, 4, this)) {
    setWindowTitle(QStringLiteral("批量发卡"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("发卡配置："), this));
    choice->addWidget(profiles_, 1);
    choice->addWidget(browse_);
    layout->addLayout(choice);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    freeze_->setVisible(false);
    layout->addWidget(freeze_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QFont large = state_->font();
    large.setPointSizeF(large.pointSizeF() * 1.8);
    large.setBold(true);
    state_->setFont(large);
    layout->addWidget(state_);
    layout->addWidget(counters_);
    log_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("UID"),
                                     QStringLiteral("卡号"), QStringLiteral("结果")});
    log_->horizontalHeader()->setStretchLastSection(true);
    log_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    log_->verticalHeader()->hide();
    log_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(log_, 1);
    stop_->setEnabled(false);
    for (const QString& path : Settings().value(kRecentKey).toStringList())
        profiles_->addItem(QFileInfo(path).fileName(), path);
    connect(browse_, &QPushButton::clicked, this, &BatchIssueWindow::Browse);
    connect(profiles_, &QComboBox::currentIndexChanged, this, &BatchIssueWindow::ShowProfile);
    connect(start_, &QPushButton::clicked, this, &BatchIssueWindow::Start);
    connect(stop_, &QPushButton::clicked, this, &BatchIssueWindow::Stop);
    counters_->setText(QStringLiteral("已发 0　失败 0　跳过 0"));
    resize(640, 520);
    ShowProfile();
}

BatchIssueWindow::~BatchIssueWindow() = default;

void BatchIssueWindow::Browse() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择发卡配置"), QString(), QStringLiteral("发卡配置 (*.toml)"));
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
    const QSignalBlocker quiet(profiles_);
    profiles_->clear();
    for (const QString& entry : recent)
        profiles_->addItem(QFileInfo(entry).fileName(), entry);
    profiles_->setCurrentIndex(0);
    ShowProfile();
}

void BatchIssueWindow::ShowProfile() {
    profile_.reset();
    freeze_->setVisible(false);
    freeze_->setChecked(false);
    const QString path = profiles_->currentData().toString();
    start_->setEnabled(false);
    if (path.isEmpty()) {
        summary_->setText(QStringLiteral("请选择发卡配置。"));
        return;
    }
    auto loaded = issuing::LoadProfile(FileNameOf(path));
    if (const auto* error = std::get_if<issuing::ProfileError>(&loaded)) {
        summary_->setText(QStringLiteral("配置无效：") + Text(error->message));
        return;
    }
    profile_ = std::get<issuing::Profile>(std::move(loaded));
    QStringList lines{QStringLiteral("“%1”").arg(Text(profile_->name))};
    for (const std::string& line : issuing::DescribePlan(*profile_, std::nullopt))
        lines << Text(line);
    for (const issuing::ProfileSector& sector : profile_->sectors) {
        for (const std::string& note : issuing::SectorNotes(sector))
            lines << QStringLiteral("　扇区 %1：").arg(sector.number) + Text(note);
    }
    if (profile_->serial) {
        auto log = issuing::IssueLog::Open(LogPathOf(path, *profile_),
                                           {false, issuing::HighestSerial(*profile_)});
        if (const auto* opened = std::get_if<issuing::IssueLog>(&log))
            lines << QStringLiteral("下一个卡号：%1")
                         .arg(opened->NextSerial(profile_->serial->start));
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
    start_->setEnabled(true);
}

void BatchIssueWindow::SetState(const QString& text, const char* colour) {
    state_->setText(text);
    state_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

void BatchIssueWindow::Start() {
    if (!profile_ || (job_ && job_->Running()))
        return;
    if (freeze_->isVisible() && !freeze_->isChecked()) {
        SetState(QStringLiteral("失败: 请先勾选冻结确认"), "#C00000");
        return;
    }
    const std::string logPath = LogPathOf(profiles_->currentData().toString(), *profile_);
    auto log = issuing::IssueLog::Open(logPath, {true, issuing::HighestSerial(*profile_)});
    if (const auto* error = std::get_if<issuing::LogError>(&log)) {
        SetState(QStringLiteral("失败: ") + Text(error->message), "#C00000");
        return;
    }
    job_ = std::make_unique<CardJob>(this, open_);
    start_->setEnabled(false);
    stop_->setEnabled(true);
    profiles_->setEnabled(false);
    browse_->setEnabled(false);
    auto shared = std::make_shared<issuing::IssueLog>(std::get<issuing::IssueLog>(std::move(log)));
    const issuing::Profile profile = *profile_;
    job_->Start(
        [this, shared, profile](CardJob::Context& context) {
            issuing::RunSettings settings;
            settings.request.freezeConfirmed = true;
            settings.request.cancel = &context.cancel;
            issuing::RunObserver observer;
            observer.waiting = [&] {
                context.Post([this] { SetState(QStringLiteral("等待卡片"), "#0050C0"); });
            };
            observer.checking = [&](const std::string&) {
                context.Post([this] { SetState(QStringLiteral("正在检查卡片"), "#C06000"); });
            };
            observer.writing = [&context, this](int sector) {
                context.Post([this, sector] {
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
                    SetState(QStringLiteral("失败: ") + why, "#C00000");
                });
            };
            issuing::RunIssuing(context.service, profile, *shared, settings, observer);
            context.Post([this] { Ended(); });
        },
        [this](const reader::ReaderError& error) {
            SetState(QStringLiteral("失败: ") + Text(error.what()), "#C00000");
            Ended();
        });
}

void BatchIssueWindow::Shown(const issuing::CardIssue& issue) {
    const issuing::LogEntry& entry = issue.entry;
    const int row = log_->rowCount();
    log_->insertRow(row);
    log_->setItem(row, 0, new QTableWidgetItem(Text(entry.time)));
    log_->setItem(row, 1, new QTableWidgetItem(Text(entry.uid)));
    log_->setItem(row, 2,
                  new QTableWidgetItem(entry.serial ? QString::number(*entry.serial) : QString()));
    log_->setItem(
        row, 3,
        new QTableWidgetItem(
            Text(std::string(issuing::CardResultLabel(entry.result))) +
            (issue.message.empty() ? QString() : QStringLiteral("：") + Text(issue.message))));
    log_->scrollToBottom();
    if (entry.result == issuing::CardResult::Issued && !issue.failure) {
        ++issued_;
        SetState(QStringLiteral("已发卡 ") + Text(entry.uid), "#008000");
    } else if (entry.result == issuing::CardResult::Skipped) {
        ++skipped_;
        SetState(QStringLiteral("跳过 ") + Text(entry.uid) + QStringLiteral("：") +
                     Text(issue.message),
                 "#806000");
    } else {
        ++failed_;
        SetState(QStringLiteral("失败: ") + Text(issue.message), "#C00000");
    }
    counters_->setText(
        QStringLiteral("已发 %1　失败 %2　跳过 %3").arg(issued_).arg(failed_).arg(skipped_));
    QApplication::beep();
}

void BatchIssueWindow::Stop() {
    if (job_)
        job_->Cancel();
}

void BatchIssueWindow::Ended() {
    start_->setEnabled(profile_.has_value());
    stop_->setEnabled(false);
    profiles_->setEnabled(true);
    browse_->setEnabled(true);
}

// Closed mid-run, the card in hand is stopped at a block boundary, and what it holds is said.
void BatchIssueWindow::closeEvent(QCloseEvent* event) {
    if (job_ && job_->Running()) {
        {
            const std::lock_guard lock(lastMutex_);
            last_.reset();
        }
        job_.reset(); // cancels and waits for the card in hand
        const std::lock_guard lock(lastMutex_);
        if (last_ && last_->entry.result == issuing::CardResult::Interrupted)
            QMessageBox::information(this, QStringLiteral("批量发卡已停止"),
                                     Text(last_->entry.uid) + QStringLiteral("：") +
                                         Text(last_->message));
    }
    event->accept();
}

} // namespace vessaro
