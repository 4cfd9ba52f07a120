// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

#include "ui/platform/control.h"

namespace vessaro::forms {

// Text runs of one colour each, for a label that mixes colours.
struct ColouredRun {
    QString text;
    QColor colour;
    friend bool operator==(const ColouredRun&, const ColouredRun&) = default;
};

// An auto-sized label takes the size of its text on one line; one that is not wraps its text
// inside its box. Lines are set at a CJK pitch (font height plus one pixel), as Song-style
// captions are laid out, so a box sized for 12-pixel text holds its lines.
class Label : public QLabel {
public:
    enum class Sizing { AutoSize, Wrap };
    // A font given here is set before the caption is first laid out.
    Label(QWidget* container, const Place& place, const QString& caption, Sizing sizing,
          const std::optional<QFont>& font = std::nullopt);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    void SetCaption(const std::vector<ColouredRun>& runs);

    int LinePitch() const;
    int LineCount() const; // lines the caption takes in the box as laid out

    // Wrapped lines break only after Chinese punctuation and the blank after it, never inside
    // a word such as 无效 or a token such as 块0 or C1 C2.
    void SetBreakAtPunctuationOnly(bool only);

    const std::vector<ColouredRun>& Runs() const { return runs_; }
    QStringList Lines() const; // the caption as laid out, line by line

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const QTextLayout& Layout() const; // laid out once for each caption, font and width
    void Invalidate();
    void FitToText();
    Sizing sizing_;
    bool breakAtPunctuationOnly_ = false;
    std::vector<ColouredRun> runs_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable int lineCount_ = 0;
    bool fitPending_ = false;
};

} // namespace vessaro::forms
