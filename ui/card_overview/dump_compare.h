// SPDX-License-Identifier: GPL-3.0-or-later
// The open dump against another file, sector by sector, as `vessaro-cli diff` compares them: a
// row for the card as a whole and one per sector, what differs in each, and under them the
// selected sector's blocks on both sides with the bytes that differ marked. 忽略密码 and 忽略块 0
// are diff's --ignore-keys and --ignore-block0.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>
#include <optional>

#include "cards/dump_diff.h"
#include "ui/card_overview/card_file.h"

namespace vessaro {

class DumpCompareWindow : public QWidget {
    Q_OBJECT

public:
    enum Column { Sector, Blocks, Result, Changes, ColumnCount };

    explicit DumpCompareWindow(QWidget* parent = nullptr);

    // Compares `open` (as it stands in the overview, unsaved changes included) with the file at
    // `other`. A file that cannot be read changes nothing: its complaint is returned, and the
    // window says it too.
    std::optional<QString> Compare(const CardFile& open, const QString& other);

    // The open dump changed (a write back, an undo, another dump opened): compared again with
    // the same other file.
    void FollowOpen(const CardFile& open);

    QLabel* Files() const { return files_; }
    QLabel* Summary() const { return summary_; }
    QCheckBox* IgnoreKeys() const { return ignoreKeys_; }
    QCheckBox* IgnoreBlockZero() const { return ignoreBlock0_; }
    QTableWidget* Table() const { return table_; }
    QTextEdit* Details() const { return details_; }
    QPushButton* ChooseButton() const { return choose_; }
    const cards::DumpDiff& Diff() const { return diff_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Recompare();
    void ShowFiles();
    void FillRows();
    void ShowDetails();
    void Choose_Click();
    // The differences of the row: the card's own (no sector, or the directory's) for row 0.
    std::vector<const cards::Difference*> DifferencesOf(std::optional<int> sector) const;
    QString SectorDetails(int sector) const;

    QLabel* files_;
    QPushButton* choose_;
    QCheckBox* ignoreKeys_;
    QCheckBox* ignoreBlock0_;
    QLabel* summary_;
    QTableWidget* table_;
    QTextEdit* details_;
    std::optional<CardFile> before_, after_;
    cards::DumpDiff diff_;
};

} // namespace vessaro
