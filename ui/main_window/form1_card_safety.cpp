// SPDX-License-Identifier: GPL-3.0-or-later
// The status area under the generate row: what a card would make of the interpreted text, and
// what writing the current bits would lock for good. It only reports; the lists stay as they are.
#include "rules/card_safety.h"
#include "ui/main_window/form1.h"
#include "ui/main_window/list_keys.h"

namespace vessaro {
namespace {

const QColor kWarningColour(0xC0, 0x00, 0x00);
const QColor kNoteColour(0xA6, 0x53, 0x00); // 4.7:1 on the window background

} // namespace

void Form1::WireCardSafety() {
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 3 + ConditionListCount(block); ++i)
            connect(BlockLists(block)[i], &QComboBox::currentIndexChanged, this, [this] {
                copyNotice_.clear();
                RequestCardSafety();
            });
    }
    connect(Text1, &QLineEdit::textChanged, this, [this] { RequestCardSafety(); });
    connect(Text1, &QLineEdit::textEdited, this, [this] { Text1_Edited(); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { Command4_Click(); });
    Text1->SetPasteFilter([](const QString& pasted) {
        const std::u16string cleaned = CleanPastedAccessText(pasted.toStdU16String());
        return forms::PastedText{QString::fromStdU16String(cleaned), IsCompleteAccessText(cleaned)};
    });
    Text1->OnPasteCut([this] { Text1_PasteCut(); });
}

void Form1::Text1_Edited() {
    textWarning_.clear();
    pasteNotice_.clear();
    copyNotice_.clear();
    ForgetLoadedSector();
    RequestCardSafety();
}

void Form1::Text1_PasteCut() {
    pasteNotice_ = "已截断为 8 位。";
    ShowCardSafety();
}

// The blocks whose condition lists show something other than what their bits grant: after
// interpreting with the conditions side active, or while an indicator shows.
std::string Form1::ConditionsDifferNote() const {
    std::string blocks;
    for (int block = 0; block < 4; ++block) {
        const auto& lists = BlockLists(block);
        const std::string bits = ListKey(lists, 0, 3);
        const auto granted =
            block == kTrailerBlock ? TrailerConditionsForBits(bits) : DataConditionsForBits(bits);
        if (granted != ListKey(lists, 3, ConditionListCount(block)))
            blocks += (blocks.empty() ? "块" : "、块") + std::to_string(block);
    }
    if (blocks.empty())
        return {};
    return "注意：" + blocks + " 显示的条件与控制位不一致，生成的控制字以控制位为准。";
}

void Form1::CheckInterpretedText() {
    copyNotice_.clear();
    textWarning_ = AccessTextWarning(CheckAccessText(Text1->Text().toStdU16String()));
    RequestCardSafety();
}

void Form1::RequestCardSafety() {
    if (statusHeld_ > 0)
        statusDirty_ = true;
    else
        ShowCardSafety();
}

void Form1::ReleaseCardSafety() {
    if (--statusHeld_ == 0 && statusDirty_)
        ShowCardSafety();
}

void Form1::ShowCardSafety() {
    statusDirty_ = false;
    if (loadedSector_ && SelectedBits() != loadedSector_->bits)
        DropLoadedSector();
    std::vector<forms::ColouredRun> runs;
    const auto add = [&runs](const QString& text, const QColor& colour) {
        runs.push_back({runs.empty() ? text : QStringLiteral(" ") + text, colour});
    };
    const auto addNote = [&add](const std::string& note) {
        if (!note.empty())
            add(QString::fromStdString(note), kNoteColour);
    };
    if (loadedSector_)
        add(loadedSector_->heading, palette().color(QPalette::WindowText));
    if (!copyNotice_.isEmpty())
        add(copyNotice_, copyRefused_ ? kWarningColour : palette().color(QPalette::WindowText));
    if (!textWarning_.empty())
        add(QString::fromStdString(textWarning_), kWarningColour);
    addNote(pasteNotice_);
    // A text that blocks its sector loses the whole sector: what its bits would freeze is no
    // longer the news.
    const SectorBits bits = SelectedBits();
    if (textWarning_.empty())
        addNote(FrozenNote(bits));
    addNote(KeyBReadableNote(bits));
    addNote(ConditionsDifferNote());
    Label5->SetCaption(runs);
    FollowInTrailerDialog();
}

} // namespace vessaro
