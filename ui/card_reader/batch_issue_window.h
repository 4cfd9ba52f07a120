// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window: a card profile chosen, its summary, and cards issued one after another as
// they are laid on, each logged in the same log the command line writes. The issuing library
// decides everything about a card; the window waits, shows and counts.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "issuing/card_issuing.h"
#include "reader/classic_card.h"
#include "reader/magic_card.h"
#include "ui/card_reader/card_job.h"
#include "ui/card_reader/card_reader_actions.h"

namespace vessaro {

class BatchIssueWindow : public QWidget {
    Q_OBJECT

public:
    // The table's columns.
    enum Column { Time, Uid, CardType, Serial, Result };

    explicit BatchIssueWindow(QWidget* parent = nullptr,
                              CardJob::ServiceOpener open = OpenEveryReader);
    ~BatchIssueWindow() override;

    // The profile the open dialog chose: loaded, summed up, remembered first among the last few.
    void ChooseProfile(const QString& path);

    QComboBox* Profiles() const { return profiles_; }
    QPushButton* BrowseButton() const { return browse_; }
    QLabel* Summary() const { return summary_; }
    QLabel* NextNumber() const { return next_; }
    QCheckBox* FreezeConfirmation() const { return freeze_; }
    QSpinBox* Target() const { return target_; }
    QCheckBox* IssueAgain() const { return again_; }
    QPushButton* StartButton() const { return start_; }
    QLabel* StartReason() const { return startReason_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* FormatButton() const { return format_; }
    QPushButton* ReadButton() const { return read_; }
    QPushButton* ReadWithKeyFileButton() const { return readWithKeys_; }
    QLabel* State() const { return state_; }
    QLabel* LastCard() const { return lastCard_; }
    QLabel* Counters() const { return counters_; }
    QTableWidget* Log() const { return log_; }

signals:
    // 读卡 with the profile's keys and a chosen key file: the key sources for a card's UID.
    void ReadAsked(const CardReaderActions::KeysForCard& keys);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Esc closes

private:
    void CreateLayout();
    void Browse();
    void ProfileChosen(int index);
    void AskRead(const std::vector<reader::Key>& given);
    void ReadWithKeyFile();
    void ShowRecent(const QStringList& recent);
    void ShowProfile();
    void ResetRun();
    void ShowStartable();
    void ShowNextNumber();
    void WatchLog();
    void Start();
    void Stop();
    void Format();
    void SetState(const QString& text, const char* colour);
    void Waiting();
    void Checking();
    void Shown(const issuing::CardIssue& issue);
    void AddRow(const issuing::CardIssue& issue, const QString& result);
    void ShowCounters();
    void Ended();
    QString LogPath() const;

    CardJob::ServiceOpener open_;
    std::unique_ptr<CardJob> job_;
    std::optional<issuing::Profile> profile_;
    QComboBox* profiles_;
    QPushButton* browse_;
    QLabel* summary_;
    QLabel* next_;
    QCheckBox* freeze_;
    QSpinBox* target_;
    QCheckBox* again_;
    QPushButton *start_, *stop_, *format_, *read_, *readWithKeys_;
    QLabel* startReason_;
    QLabel *state_, *lastCard_, *counters_;
    QTableWidget* log_;
    QFileSystemWatcher* logWatcher_;
    int issued_ = 0, failed_ = 0, skipped_ = 0;
    int runTarget_ = 0;                         // the run's 发卡数量, 0 for no end
    QString lastResult_;                        // the last card's result, kept until the next card
    bool running_ = false;                      // a run or a formatting, until it has told its end
    bool cardBusy_ = false;                     // a card is being checked or written
    bool stopping_ = false;                     // 停止 pressed, the card in hand not done yet
    QDate lastRowDate_;                         // the date of the newest row, told where it changes
    std::optional<reader::MagicFinding> magic_; // the kind of the card in hand
    // What the worker last did with a card, for a window closed mid-card.
    std::mutex lastMutex_;
    std::optional<issuing::CardIssue> last_;
};

} // namespace vessaro
