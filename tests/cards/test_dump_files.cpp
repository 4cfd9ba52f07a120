// SPDX-License-Identifier: GPL-3.0-or-later
// Dump files as they come: the ways a file cannot be read, and real dumps other tools wrote.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cards/sector_report.h"
#include "temp_files.h"
#include "texts/file_texts.h"

using namespace vessaro::cards;

// Feeds the file loader paths it cannot read, and runs a folder of real dumps through loading,
// parsing and reporting. The failure rows call ReadDumpFile directly and check both the kind of
// failure and its wording. Real dumps go through ReportFile, and the report is held against what
// the file's name says about the card. Files made for the rows live in a temporary folder that is
// a member of the test object, so they are still there when the rows run. The tests on real dumps
// skip themselves when their folder is absent.
Q_DECLARE_METATYPE(vessaro::cards::FileFailure)

namespace {

CardReport ReportFile(const QString& path) {
    const FileContent content = ReadDumpFile(path.toStdString());
    if (const auto* failure = std::get_if<FileError>(&content))
        qFatal("%s", vessaro::texts::Sentence(failure->text, failure->params).c_str());
    const ReadResult read = ReadDump(std::get<std::string>(content));
    if (const auto* error = std::get_if<ReadError>(&read))
        qFatal("%s",
               vessaro::texts::Sentence(path.toStdString(), error->text, error->params).c_str());
    return ReportDump(std::get<Dump>(read));
}

bool Has(const CardReport& report, FindingCode code) {
    return std::any_of(report.findings.begin(), report.findings.end(),
                       [&](const Finding& f) { return f.code == code; });
}

// The separator before each mark matters: in "mfd_chameleonmini-1k-saved-as-4096-bytes.mfd" the
// "mini" follows an "n", so the name falls through to "-1k" and gives OneK. A name without a mark
// gives nothing, and its card is then not checked.
std::optional<CardKind> CardInName(const QString& name) {
    const QString lower = name.toLower();
    if (lower.contains("_mini"))
        return CardKind::Mini;
    if (lower.contains("_4k") || lower.contains("-4k"))
        return CardKind::FourK;
    if (lower.contains("-2k"))
        return CardKind::TwoK;
    if (lower.contains("_1k") || lower.contains("-1k") || lower.contains("mfcv2"))
        return CardKind::OneK;
    return std::nullopt;
}

} // namespace

class TestDumpFiles : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString Write(const QString& name, const std::string& content) {
        return vessaro::testing::WriteFile(dir, name, content);
    }

private slots:
    void unreadableFilesSayWhy_data() {
        QTest::addColumn<QByteArray>("path"); // bytes, as the system takes a name
        QTest::addColumn<FileFailure>("failure");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << dir.filePath("gone.bin").toLocal8Bit()
                                 << FileFailure::CannotOpen << "gone.bin: 无法打开：文件不存在";
        QTest::newRow("a folder") << dir.path().toLocal8Bit() << FileFailure::CannotOpen
                                  << "这是文件夹，不是文件";
        QTest::newRow("a device") << QByteArray("/dev/null") << FileFailure::CannotOpen
                                  << "/dev/null: 无法打开：这是字符设备";
        QTest::newRow("a path through a file")
            << (Write("plain", "x") + "/inside").toLocal8Bit() << FileFailure::CannotOpen
            << "路径中有一段不是文件夹";
        QTest::newRow("empty") << Write("empty.bin", "").toLocal8Bit() << FileFailure::Empty
                               << "empty.bin: 文件为空（0 字节）";
        QTest::newRow("too large")
            << Write("big.bin", std::string(kMaxDumpFileBytes + 5, '\0')).toLocal8Bit()
            << FileFailure::TooLarge << "文件有 1048581 字节，超过 1 MiB（1048576 字节）的上限";
        QTest::newRow("a name with a line break and a stray byte")
            << dir.filePath("a").toLocal8Bit() + "\nb\xFF.bin" << FileFailure::CannotOpen
            << "a\\x0Ab\\xFF.bin: 无法打开";
        if (geteuid() != 0) { // root reads whatever the permissions say
            const QString locked = Write("locked.bin", std::string(1024, '\0'));
            chmod(locked.toLocal8Bit().constData(), 0);
            QTest::newRow("no permission")
                << locked.toLocal8Bit() << FileFailure::CannotOpen << "没有读取权限";
        }
    }
    void unreadableFilesSayWhy() {
        QFETCH(QByteArray, path);
        QFETCH(FileFailure, failure);
        QFETCH(QString, says);
        const FileContent content = ReadDumpFile(path.toStdString());
        QVERIFY(std::holds_alternative<FileError>(content));
        const FileError& error = std::get<FileError>(content);
        QCOMPARE(error.failure, failure);
        const std::string message = vessaro::texts::Sentence(error.text, error.params);
        QVERIFY2(QString::fromStdString(message).contains(says), message.c_str());
    }

    // Dumps from other tools, where the folder of them is at hand (it is not part of the
    // source tree): every one reads, as the card its name says.
    void realDumpsReadAsTheirCards() {
        const QDir folder(QStringLiteral(VESSARO_REAL_DUMPS));
        if (!folder.exists())
            QSKIP("no real dumps beside the source tree (" VESSARO_REAL_DUMPS ")");
        int read = 0;
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name.endsWith(".md") || name.endsWith(".py"))
                continue;
            const CardReport report = ReportFile(folder.filePath(name));
            if (const auto card = CardInName(name))
                QVERIFY2(report.card == *card, qPrintable(name));
            QCOMPARE(report.sectors.size(), static_cast<std::size_t>(SectorCount(report.card)));
            // Checked both ways: a "badbcc" file must have the finding, and a file without that
            // mark must not.
            QVERIFY2(Has(report, FindingCode::Bcc) == name.contains("badbcc"), qPrintable(name));
            ++read;
        }
        // Keeps an empty or badly thinned folder from passing with next to nothing checked.
        QVERIFY(read >= 30);
    }

    void realDumpsOfUnusualCards() {
        const QDir folder(QStringLiteral(VESSARO_REAL_DUMPS));
        if (!folder.exists())
            QSKIP("no real dumps beside the source tree (" VESSARO_REAL_DUMPS ")");
        // 14 hex digits are 7 UID bytes, and for such a UID the verdict is that there is no BCC,
        // which must not turn into a finding.
        const CardReport seven =
            ReportFile(folder.filePath("bin_disney-infinity-mater_mini_7byte-uid.bin"));
        QCOMPARE(seven.uid, std::optional<std::string>("046920E5C5CC80"));
        QCOMPARE(seven.bcc, BccVerdict::NoBcc);
        QVERIFY(!Has(seven, FindingCode::Bcc));
        // 4096 bytes is the size of a 4K card, yet the report must settle on 1K with 16 sectors
        // and mention the rest as nothing worse than information.
        const CardReport padded =
            ReportFile(folder.filePath("mfd_chameleonmini-1k-saved-as-4096-bytes.mfd"));
        QCOMPARE(padded.card, CardKind::OneK);
        QCOMPARE(padded.sectors.size(), std::size_t{16});
        QVERIFY(Has(padded, FindingCode::Padding));
        QCOMPARE(HighestLevel(padded.findings), Level::Info);
        const CardReport mismatch =
            ReportFile(folder.filePath("nfc_classicconverter-example_v2_1k.nfc"));
        QCOMPARE(mismatch.card, CardKind::OneK);
        QVERIFY(Has(mismatch, FindingCode::SakMismatch));
    }
};

QTEST_APPLESS_MAIN(TestDumpFiles)
#include "test_dump_files.moc"
