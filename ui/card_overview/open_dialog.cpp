// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/open_dialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include "cards/dump_readers.h"
#include "ui/card_overview/recent_dumps.h"

namespace vessaro {
namespace {

QString DumpFilter() {
    QStringList patterns;
    for (std::string_view extension : cards::DumpFileExtensions())
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    return QStringLiteral("卡片数据 (%1);;所有文件 (*)").arg(patterns.join(u' '));
}

// Qt's file model dates and sizes its entries in the system locale and types them in the MIME
// database's language; this says all three in Chinese, whatever the desktop's language.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : chinese_.formattedDataSize(info.size());
        case 2:
            return TypeOf(info);
        case 3:
            return chinese_.toString(info.lastModified(), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QString kHeaders[] = {QStringLiteral("名称"), QStringLiteral("大小"),
                                           QStringLiteral("类型"), QStringLiteral("修改日期")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return kHeaders[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    static QString TypeOf(const QFileInfo& info) {
        if (info.isDir())
            return QStringLiteral("文件夹");
        if (info.suffix().isEmpty())
            return QStringLiteral("文件");
        return QStringLiteral("%1 文件").arg(info.suffix().toUpper());
    }

    QLocale chinese_{QLocale::Chinese, QLocale::China};
};

} // namespace

void SpeakChinese(QFileDialog* dialog) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    dialog->setProxyModel(new ChineseFileColumns(dialog));
}

QFileDialog* MakeOpenDumpDialog(QWidget* parent) {
    auto* dialog =
        new QFileDialog(parent, QStringLiteral("打开卡片数据"), LastDumpFolder(), DumpFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    SpeakChinese(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    return dialog;
}

} // namespace vessaro
