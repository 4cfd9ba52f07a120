// SPDX-License-Identifier: GPL-3.0-or-later
// The status area under the generate row: what a card would make of the interpreted text, and
// what writing the current bits would lock for good. It only reports; the lists stay as they are.
#include "rules/card_safety.h"
#include "ui/main_window/form1.h"

namespace vessaro {
namespace {

const QColor kWarningColour(0xC0, 0x00, 0x00);
const QColor kNoteColour(0xB0, 0x58, 0x00);

} // namespace

void Form1::WireCardSafety() {
    for (int block = 0; block < 4; ++block) {
        for (int bit = 0; bit < 3; ++bit)
            connect(BlockLists(block)[bit], &QComboBox::currentIndexChanged, this,
                    [this] { ShowCardSafety(); });
    }
    connect(Text1, &QLineEdit::textEdited, this, [this] { Text1_Edited(); });
    Text1->SetPasteFilter([](const QString& pasted) {
        return QString::fromStdU16String(CleanPastedAccessText(pasted.toStdU16String()));
    });
}

void Form1::Text1_Edited() {
    textWarning_.clear();
    ShowCardSafety();
}

void Form1::CheckInterpretedText() {
    textWarning_ = AccessTextWarning(CheckAccessText(Text1->Text().toStdU16String()));
    ShowCardSafety();
}

void Form1::ShowCardSafety() {
    std::vector<forms::ColouredRun> runs;
    if (!textWarning_.empty())
        runs.push_back({QString::fromStdString(textWarning_), kWarningColour});
    for (const std::string& note : ConfigurationNotes(SelectedBits())) {
        const QString separator = runs.empty() ? QString() : QStringLiteral(" ");
        runs.push_back({separator + QString::fromStdString(note), kNoteColour});
    }
    Label5->SetCaption(runs);
}

} // namespace vessaro
