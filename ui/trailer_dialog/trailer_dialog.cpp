// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/trailer_dialog/trailer_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "rules/hex.h"

namespace vessaro {
namespace {

constexpr int kKeyDigits = 12;
constexpr int kBitsDigits = 6; // bytes 6 to 8; byte 9 is the user's own

const QString kKeyAName = QStringLiteral("A密码");
const QString kKeyBName = QStringLiteral("B密码");

// What the field holds, read as a paste is cleaned: blanks, ':', '-', "0x" and full-width
// digits typed by an input method are taken as the key they spell.
QString TypedKey(const forms::TextBox* field) {
    return QString::fromStdU16String(CleanPastedHex(field->Text().toStdU16String()));
}

// Empty for a good key, otherwise what is wrong with it; `key` is cleaned as TypedKey does.
QString KeyProblem(const QString& name, const QString& key) {
    for (QChar c : key) {
        if (HexDigitValue(c.unicode()) < 0)
            return QStringLiteral("%1只能含十六进制数字 0–9、A–F，“%2” 不是。")
                .arg(name, QString(c));
    }
    if (key.size() != kKeyDigits)
        return QStringLiteral("%1应为 12 位十六进制数字，现有 %2 位。").arg(name).arg(key.size());
    return {};
}

forms::TextBox* KeyField(QWidget* parent, const QString& name, TrailerKey key) {
    auto* field = new forms::TextBox(parent, {0, 0, 0, 0}, QStringLiteral("FFFFFFFFFFFF"));
    // Room for a key typed as "0xA0 " a byte, and to see a mistake before it is cut.
    field->SetMaxLength(kKeyDigits / 2 * 5);
    field->setAccessibleName(name);
    field->setFont(QFont(QStringLiteral("monospace")));
    field->SetPasteFilter([key](const QString& pasted) {
        const std::u16string cleaned = CleanPastedKey(pasted.toStdU16String(), key);
        return forms::PastedText{QString::fromStdU16String(cleaned), IsCompleteKey(cleaned)};
    });
    return field;
}

// The longest refusal of an access text, to size the dialog for it.
QString LongestAccessProblem() {
    AccessTextCheck check{AccessTextCheck::Verdict::InversionMismatch, {}};
    for (int block = 0; block < 4; ++block) {
        for (int bit = 1; bit <= 3; ++bit)
            check.flaws.push_back({block, bit});
    }
    return QString::fromStdString(AccessTextWarning(check));
}

QString LongestNotes() {
    // Key B readable under data blocks with KeyB conditions, the access bits frozen, and the
    // longer freezing note too: more than can come at once.
    const SectorBits bits = {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}};
    QStringList notes;
    for (const std::string& note : ConfigurationNotes(bits))
        notes << QString::fromStdString(note);
    notes << QStringLiteral("注意：写入后密码和控制字节都将无法再更改。");
    return notes.join(u'\n');
}

} // namespace

QString BitsDisagreement(const QString& accessText, const SectorBits& bits) {
    const QString fromBits = QString::fromStdString(GenerateAccessText(bits)).left(kBitsDigits);
    const QString box = accessText.trimmed().toUpper();
    if (fromBits == box.left(kBitsDigits))
        return {};
    return QStringLiteral("控制位与控制字框不一致：控制位对应“%1”，框中是“%2”。"
                          "请先点“生成控制字”或“解释控制字”。")
        .arg(fromBits + box.mid(kBitsDigits), box);
}

QString AccessTextRefusal(const QString& accessText) {
    const AccessTextCheck check = CheckAccessText(accessText.toStdU16String());
    switch (check.verdict) {
    case AccessTextCheck::Verdict::Valid:
        return {};
    case AccessTextCheck::Verdict::Malformed:
        if (accessText.isEmpty())
            return QStringLiteral("控制字框是空的。");
        return QStringLiteral("控制字框中的“%1”不是 8 位十六进制数字。").arg(accessText.toUpper());
    case AccessTextCheck::Verdict::InversionMismatch:
        break;
    }
    return QString::fromStdString(AccessTextWarning(check));
}

TrailerDialog::TrailerDialog(QWidget* parent)
    : QDialog(parent), keyA_(KeyField(this, kKeyAName, TrailerKey::A)),
      keyB_(KeyField(this, kKeyBName, TrailerKey::B)), source_(new QLabel(this)),
      access_(new QLabel(this)), trailer_(new QLineEdit(this)), message_(new QLabel(this)),
      notes_(new QLabel(this)), said_(new QWidget(this)),
      copy_(new QPushButton(QStringLiteral("复制"), this)) {
    setWindowTitle(QStringLiteral("复制完整密码块"));
    trailer_->setReadOnly(true);
    trailer_->setAccessibleName(QStringLiteral("完整密码块"));
    trailer_->setFont(QFont(QStringLiteral("monospace")));
    trailer_->setMinimumWidth(trailer_->fontMetrics().horizontalAdvance(QString(34, u'0')));
    access_->setFont(trailer_->font());
    message_->setStyleSheet(QStringLiteral("color: #C00000"));
    message_->setWordWrap(true);
    notes_->setStyleSheet(QStringLiteral("color: #A65300"));
    notes_->setWordWrap(true);
    source_->setWordWrap(true); // the keys the file lacks go on a line of their own if need be
    source_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* form = new QFormLayout;
    auto* sourceLabel = new QLabel(QStringLiteral("来源："), this);
    sourceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop); // beside the first of two lines
    form->addRow(sourceLabel, source_);
    form->addRow(QStringLiteral("A密码："), keyA_);
    form->addRow(QStringLiteral("控制字："), access_);
    form->addRow(QStringLiteral("B密码："), keyB_);
    form->addRow(QStringLiteral("完整密码块："), trailer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(copy_, QDialogButtonBox::ActionRole);
    copy_->setDefault(true); // Enter copies, and does nothing while there is nothing to copy
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(said_);
    layout->addWidget(buttons);
    auto* said = new QVBoxLayout(said_);
    said->setContentsMargins(0, 0, 0, 0);
    said->addWidget(message_);
    said->addWidget(notes_);
    said->addStretch();
    connect(keyA_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(keyB_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(copy_, &QPushButton::clicked, this, [this] { Copy_Click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ForgetSector();
    FixSizeForLongestMessages();
    ForgetSector();
    Refresh();
}

// Sized once for the most that can be said, so that a message never makes the dialog grow or
// moves its buttons under the pointer. The keys' problems and the notes can come together; a
// refused text has no notes.
void TrailerDialog::FixSizeForLongestMessages() {
    setFixedWidth(sizeHint().width());
    layout()->activate();
    const int width = said_->width();
    const auto height = [width](QLabel* label, const QString& text) {
        label->setText(text);
        return label->heightForWidth(width);
    };
    const QString keyProblems =
        KeyProblem(kKeyAName, QString(24, u'0')) + u'\n' + KeyProblem(kKeyBName, QString(24, u'0'));
    const int refused = height(message_, LongestAccessProblem() + u'\n' + keyProblems);
    const int noted =
        height(message_, keyProblems) + said_->layout()->spacing() + height(notes_, LongestNotes());
    said_->setFixedHeight(std::max(refused, noted));
    source_->setText(SourceText(QString(kKeyDigits * 3, u'0'), 99,
                                {QStringLiteral("A密码"), QStringLiteral("B密码")}));
    source_->setFixedHeight(source_->heightForWidth(source_->width()));
    findChild<QFormLayout*>()->invalidate(); // a nested layout keeps its sizes until told
    setFixedHeight(layout()->totalHeightForWidth(this->width()));
}

void TrailerDialog::Follow(const QString& accessText, const SectorBits& bits) {
    accessText_ = accessText;
    bits_ = bits;
    Refresh();
}

void TrailerDialog::LoadSector(const SectorKeys& sector) {
    QStringList unknown;
    const auto take = [&unknown](forms::TextBox* field, const std::optional<QString>& key,
                                 const QString& name) {
        field->SetText(key.value_or(QString()));
        if (!key)
            unknown << name;
    };
    take(keyA_, sector.keyA, QStringLiteral("A密码"));
    take(keyB_, sector.keyB, QStringLiteral("B密码"));
    source_->setText(SourceText(sector.file, sector.sector, unknown));
}

// The file, shortened in the middle so that its name and the sector fit on the first line.
QString TrailerDialog::SourceText(const QString& file, int sector,
                                  const QStringList& unknown) const {
    const QString ofSector = QStringLiteral(" 的扇区 %1").arg(sector);
    const int room = source_->width() - source_->fontMetrics().horizontalAdvance(ofSector);
    QString source = source_->fontMetrics().elidedText(file, Qt::ElideMiddle, room) + ofSector;
    if (!unknown.isEmpty())
        source += QStringLiteral("（文件中%1未知，请填写）").arg(unknown.join(u'和'));
    return source;
}

void TrailerDialog::ForgetSector() {
    source_->setText(QStringLiteral("未载入扇区，密码按所填"));
}

// Why the box's text cannot go into a trailer, empty when it can.
QString TrailerDialog::AccessProblem() const {
    if (QString refusal = AccessTextRefusal(accessText_); !refusal.isEmpty())
        return refusal;
    return BitsDisagreement(accessText_, bits_);
}

void TrailerDialog::Refresh() {
    const QString accessProblem = AccessProblem();
    access_->setText(accessText_.isEmpty() ? QStringLiteral("（空）") : accessText_.toUpper());
    QStringList problems;
    const QString keyA = TypedKey(keyA_), keyB = TypedKey(keyB_);
    for (const QString& problem :
         {accessProblem, KeyProblem(kKeyAName, keyA), KeyProblem(kKeyBName, keyB)}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    message_->setText(problems.join(u'\n'));
    message_->setVisible(!problems.isEmpty()); // within a space of its own: nothing moves
    QStringList notes;
    if (accessProblem.isEmpty()) {
        for (const std::string& note : ConfigurationNotes(bits_))
            notes << QString::fromStdString(note);
    }
    notes_->setText(notes.join(u'\n'));
    notes_->setVisible(!notes.isEmpty());
    copy_->setEnabled(problems.isEmpty());
    trailer_->setText(problems.isEmpty() ? (keyA + accessText_ + keyB).toUpper() : QString());
}

void TrailerDialog::Copy_Click() {
    if (!copy_->isEnabled())
        return;
    QGuiApplication::clipboard()->setText(trailer_->text());
}

} // namespace vessaro
