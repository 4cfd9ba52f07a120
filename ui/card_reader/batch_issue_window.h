// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window: a card profile chosen, its summary, and cards issued one after another as
// they are laid on, each logged in the same log the command line writes. The issuing library
// decides everything about a card; the window waits, shows and counts.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>

#include "issuing/card_issuing.h"
#include "ui/card_reader/card_job.h"

namespace vessaro {

class BatchIssueWindow : public QWidget {
    Q_OBJECT

public:
    explicit BatchIssueWindow(QWidget* parent = nullptr,
                              CardJob::ServiceOpener open = OpenEveryReader);
    ~BatchIssueWindow() override;

    // The profile the open dialog chose: loaded, summed up, remembered among the last few.
    void ChooseProfile(const QString& path);

    QComboBox* Profiles() const { return profiles_; }
    QLabel* Summary() const { return summary_; }
    QCheckBox* FreezeConfirmation() const { return freeze_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* StopButton() const { return stop_; }
    QLabel* State() const { return state_; }
    QLabel* Counters() const { return counters_; }
    QTableWidget* Log() const { return log_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Browse();
    void ShowProfile();
    void Start();
    void Stop();
    void SetState(const QString& text, const char* colour);
    void Shown(const issuing::CardIssue& issue);
    void Ended();

    CardJob::ServiceOpener open_;
    std::unique_ptr<CardJob> job_;
    std::optional<issuing::Profile> profile_;
    QComboBox* profiles_;
    QPushButton* browse_;
    QLabel* summary_;
    QCheckBox* freeze_;
    QPushButton *start_, *stop_;
    QLabel *state_, *counters_;
    QTableWidget* log_;
    int issued_ = 0, failed_ = 0, skipped_ = 0;
    // What the worker last did with a card, for a window closed mid-card.
    std::mutex lastMutex_;
    std::optional<issuing::CardIssue> last_;
};

} // namespace vessaro
