// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/write_trailer_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "cards/sector_report.h"
#include "rules/card_safety.h"
#include "rules/hex.h"
#include "ui/platform/utf8.h"

namespace vessaro {
namespace {

QString Hex(std::span<const std::uint8_t> bytes) {
    return QString::fromStdString(cards::HexText(bytes));
}

template <std::size_t N> std::optional<std::array<std::uint8_t, N>> TypedHex(const QString& text) {
    return ParseTypedHexArray<N>(text.toStdU16String());
}

std::optional<reader::Key> KeyOfReport(const std::optional<std::string>& key) {
    return key ? ParseHexArray<cards::kKeySize>(*key) : std::nullopt;
}

std::vector<cards::Finding> FindingsOf(const cards::AccessBytes& access) {
    return cards::ReportTrailer(cards::Trailer(std::nullopt, access, std::nullopt), false).findings;
}

bool Has(const std::vector<cards::Finding>& findings, cards::FindingCode code) {
    return cards::FirstFinding(findings, code) != nullptr;
}

QLineEdit* KeyField(QWidget* parent, const QString& name, const std::optional<reader::Key>& key,
                    bool adjustable) {
    auto* field = new QLineEdit(key ? Hex(*key) : QString(), parent);
    field->setAccessibleName(name);
    field->setFont(QFont(QStringLiteral("monospace")));
    field->setMaxLength(30); // "0xA0 " a byte, and room to see a mistake before it is refused
    field->setPlaceholderText(QStringLiteral("留空：保持卡上现有的 %1").arg(name));
    field->setReadOnly(!adjustable);
    // What cannot change here reads as text, not as a field.
    field->setFrame(adjustable);
    if (!adjustable)
        field->setStyleSheet(QStringLiteral("background: transparent"));
    return field;
}

} // namespace

std::optional<reader::Key> KeyOfText(const QString& digits) {
    return TypedHex<cards::kKeySize>(digits);
}

std::optional<std::array<std::uint8_t, 4>> AccessBytes(const QString& digits) {
    return TypedHex<cards::kAccessSize>(digits);
}

std::optional<TrailerToWrite> TrailerOfSector(const cards::SectorReport& sector,
                                              const QString& origin) {
    const auto access =
        sector.access ? ParseHexArray<cards::kAccessSize>(*sector.access) : std::nullopt;
    if (!access)
        return std::nullopt;
    TrailerToWrite trailer;
    trailer.sector = sector.sector;
    trailer.access = *access;
    trailer.keyA = KeyOfReport(sector.keyA);
    trailer.keyB = KeyOfReport(sector.keyB);
    trailer.origin = origin;
    return trailer;
}

std::optional<QString> BlockingProblem(const std::array<std::uint8_t, 4>& access) {
    const std::vector<cards::Finding> findings = FindingsOf(access);
    if (const cards::Finding* blocked = cards::FirstFinding(findings, cards::FindingCode::Blocked))
        return QString::fromStdString(blocked->message);
    return std::nullopt;
}

WriteTrailerDialog::WriteTrailerDialog(QWidget* parent, const CardIdentity& card,
                                       const TrailerToWrite& trailer)
    : QDialog(parent), given_(trailer), summary_(new QLabel(this)), sector_(new QSpinBox(this)),
      keyA_(KeyField(this, QStringLiteral("A密码"), trailer.keyA, trailer.adjustable)),
      keyB_(KeyField(this, QStringLiteral("B密码"), trailer.keyB, trailer.adjustable)),
      trailer_(new QLabel(this)), notes_(new QLabel(this)),
      understood_(
          new QCheckBox(QStringLiteral("我已了解上面的后果：写入后无法再改回，仍要写入"), this)),
      problem_(new QLabel(this)), write_(new QPushButton(QStringLiteral("写入"), this)) {
    setWindowTitle(QStringLiteral("写入密码块到卡片"));
    setMinimumWidth(480);
    summary_->setText(QStringLiteral("读卡器：%1\n卡片：%2 卡，UID %3\n来源：%4")
                          .arg(card.reader, Utf8ToQString(cards::CardName(card.kind)),
                               Hex(card.uid), trailer.origin));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sector_->setRange(0, cards::SectorCount(card.kind) - 1);
    sector_->setValue(std::clamp(trailer.sector, 0, cards::SectorCount(card.kind) - 1));
    sector_->setAccessibleName(QStringLiteral("扇区"));
    if (!trailer.adjustable) {
        sector_->setReadOnly(true);
        sector_->setButtonSymbols(QAbstractSpinBox::NoButtons);
        sector_->setFrame(false);
        sector_->setStyleSheet(QStringLiteral("background: transparent"));
    }
    trailer_->setFont(QFont(QStringLiteral("monospace")));
    trailer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trailer_->setAccessibleName(QStringLiteral("密码块"));
    notes_->setWordWrap(true);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #C00000"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("扇区："), sector_);
    form->addRow(QStringLiteral("A密码："), keyA_);
    form->addRow(QStringLiteral("控制字："), new QLabel(Hex(trailer.access), this));
    form->addRow(QStringLiteral("B密码："), keyB_);
    form->addRow(QStringLiteral("密码块："), trailer_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(write_, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addLayout(form);
    layout->addWidget(notes_);
    layout->addWidget(understood_);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    QStringList notes;
    const std::vector<cards::Finding> findings = FindingsOf(trailer.access);
    for (const cards::Finding& finding : findings)
        notes << Utf8ToQString(cards::LevelLabel(finding.level)) + u' ' +
                     QString::fromStdString(finding.message);
    notes_->setText(notes.isEmpty() ? QStringLiteral("卡片安全检查：没有需要注意的问题。")
                                    : notes.join(u'\n'));
    blocking_ = Has(findings, cards::FindingCode::Blocked);
    notes_->setStyleSheet(blocking_         ? QStringLiteral("color: #C00000")
                          : notes.isEmpty() ? QString()
                                            : QStringLiteral("color: #A65300"));
    understood_->setVisible(Has(findings, cards::FindingCode::AccessFrozen));

    connect(sector_, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    connect(keyA_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(keyB_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(understood_, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Refresh();
}

std::optional<reader::Key> WriteTrailerDialog::KeyOf(const QLineEdit* field, bool& bad) const {
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<reader::Key> key = KeyOfText(text);
    bad = bad || !key;
    return key;
}

reader::TrailerRequest WriteTrailerDialog::Request() const {
    bool bad = false;
    return {sector_->value(), given_.access, KeyOf(keyA_, bad), KeyOf(keyB_, bad)};
}

void WriteTrailerDialog::Refresh() {
    QStringList problems;
    bool badA = false, badB = false;
    const std::optional<reader::Key> keyA = KeyOf(keyA_, badA), keyB = KeyOf(keyB_, badB);
    if (badA)
        problems << QStringLiteral("A密码应为 12 位十六进制数字，或留空。");
    if (badB)
        problems << QStringLiteral("B密码应为 12 位十六进制数字，或留空。");
    if (blocking_)
        problems << QStringLiteral("该控制字会锁死扇区，不能写入。");
    const QString kept = QStringLiteral("〔卡上现有的 %1〕");
    trailer_->setText((keyA ? Hex(*keyA) : kept.arg(QStringLiteral("A密码"))) + Hex(given_.access) +
                      (keyB ? Hex(*keyB) : kept.arg(QStringLiteral("B密码"))));
    problem_->setText(problems.join(u'\n'));
    problem_->setVisible(!problems.isEmpty());
    write_->setText(QStringLiteral("写入扇区 %1").arg(sector_->value()));
    write_->setEnabled(problems.isEmpty() && (understood_->isHidden() || understood_->isChecked()));
}

} // namespace vessaro
