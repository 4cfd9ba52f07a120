// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/trailer_dialog/trailer_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "rules/access_text.h"
#include "rules/card_safety.h"

namespace vessaro {
namespace {

constexpr int kKeyDigits = 12;

// Empty for a good key, otherwise what is wrong with it.
QString KeyProblem(const QString& name, const QString& key) {
    for (QChar c : key) {
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            return QStringLiteral("%1只能含十六进制数字 0–9、A–F，“%2” 不是。")
                .arg(name, QString(c));
    }
    if (key.size() != kKeyDigits)
        return QStringLiteral("%1应为 12 位十六进制数字，现有 %2 位。").arg(name).arg(key.size());
    return {};
}

QLineEdit* KeyField(QWidget* parent, const QString& name) {
    auto* field = new QLineEdit(QStringLiteral("FFFFFFFFFFFF"), parent);
    field->setMaxLength(kKeyDigits * 2); // room to see a mistake before it is cut
    field->setAccessibleName(name);
    field->setFont(QFont(QStringLiteral("monospace")));
    return field;
}

} // namespace

TrailerDialog::TrailerDialog(QWidget* parent)
    : QDialog(parent), keyA_(KeyField(this, QStringLiteral("A 密码"))),
      keyB_(KeyField(this, QStringLiteral("B 密码"))), access_(new QLabel(this)),
      trailer_(new QLineEdit(this)), message_(new QLabel(this)), notes_(new QLabel(this)),
      copy_(new QPushButton(QStringLiteral("复制"), this)) {
    setWindowTitle(QStringLiteral("复制完整密码块"));
    trailer_->setReadOnly(true);
    trailer_->setAccessibleName(QStringLiteral("完整密码块"));
    trailer_->setFont(QFont(QStringLiteral("monospace")));
    trailer_->setMinimumWidth(trailer_->fontMetrics().horizontalAdvance(QString(34, u'0')));
    message_->setStyleSheet(QStringLiteral("color: #C00000"));
    notes_->setStyleSheet(QStringLiteral("color: #A65300"));
    notes_->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("A 密码："), keyA_);
    form->addRow(QStringLiteral("控制字："), access_);
    form->addRow(QStringLiteral("B 密码："), keyB_);
    form->addRow(QStringLiteral("完整密码块："), trailer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(copy_, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(notes_);
    layout->addWidget(buttons);
    connect(keyA_, &QLineEdit::textChanged, this, [this] { Keys_Edited(); });
    connect(keyB_, &QLineEdit::textChanged, this, [this] { Keys_Edited(); });
    connect(copy_, &QPushButton::clicked, this, [this] { Copy_Click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TrailerDialog::SetBits(const SectorBits& bits) {
    access_->setText(QString::fromStdString(GenerateAccessText(bits)));
    QStringList notes;
    for (const std::string& note : ConfigurationNotes(bits))
        notes << QString::fromStdString(note);
    notes_->setText(notes.join(u'\n'));
    notes_->setVisible(!notes.isEmpty());
    Keys_Edited();
}

void TrailerDialog::Keys_Edited() {
    QStringList problems;
    for (const QString& problem : {KeyProblem(QStringLiteral("A 密码"), keyA_->text()),
                                   KeyProblem(QStringLiteral("B 密码"), keyB_->text())}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    message_->setText(problems.join(u'\n'));
    message_->setVisible(!problems.isEmpty());
    copy_->setEnabled(problems.isEmpty());
    trailer_->setText(problems.isEmpty()
                          ? (keyA_->text() + access_->text() + keyB_->text()).toUpper()
                          : QString());
}

void TrailerDialog::Copy_Click() {
    QGuiApplication::clipboard()->setText(trailer_->text());
}

} // namespace vessaro
