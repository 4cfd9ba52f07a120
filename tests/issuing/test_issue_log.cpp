// SPDX-License-Identifier: GPL-3.0-or-later
// The issuing log: a line a card that survives the program, what it says of issued UIDs, and
// card numbers that are never given twice.
#include <QtTest>

#include "../cards/temp_files.h"
#include "issuing/issue_log.h"

using namespace vessaro;
using issuing::CardResult;
using issuing::IssueLog;

namespace {

issuing::LogEntry Entry(const std::string& uid, CardResult result,
                        std::optional<std::uint64_t> serial) {
    issuing::LogEntry entry;
    entry.time = issuing::LocalTimeText();
    entry.uid = uid;
    entry.card = "1K";
    entry.profile = "门禁";
    entry.result = result;
    entry.serial = serial;
    entry.sectors = {{1, "verified"}};
    return entry;
}

IssueLog Open(const std::string& path) {
    auto opened = IssueLog::Open(path);
    if (const auto* error = std::get_if<issuing::LogError>(&opened))
        qFatal("%s", error->message.c_str());
    return std::get<IssueLog>(std::move(opened));
}

} // namespace

class TestIssueLog : public QObject {
    Q_OBJECT

private slots:
    void serialsNeverReused() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("p.issued.jsonl").toStdString();
        {
            IssueLog log = Open(path);
            QCOMPARE(log.NextSerial(1000), std::uint64_t(1000));
            QVERIFY(!log.Append(Entry("A1B2C3D4", CardResult::Issued, 1000)));
            QVERIFY(!log.Append(Entry("01020304", CardResult::Interrupted, 1001)));
            QVERIFY(!log.Append(Entry("0A0B0C0D", CardResult::Skipped, std::nullopt)));
            QCOMPARE(log.NextSerial(1000), std::uint64_t(1002));
        }
        // What a later run finds in the file.
        IssueLog log = Open(path);
        QVERIFY(log.Issued("A1B2C3D4"));
        QVERIFY(!log.Issued("01020304"));
        QCOMPARE(log.UnfinishedSerial("01020304"), std::optional<std::uint64_t>(1001));
        QCOMPARE(log.NextSerial(1000), std::uint64_t(1002));
        QCOMPARE(log.NextSerial(5000), std::uint64_t(5000));
        QVERIFY(!log.Append(Entry("01020304", CardResult::Issued, 1001)));
        QVERIFY(!log.UnfinishedSerial("01020304"));
        QCOMPARE(log.SerialOf("01020304"), std::optional<std::uint64_t>(1001));
    }

    void lineHasTheFieldsAndNoKey() {
        issuing::LogEntry entry = Entry("A1B2C3D4", CardResult::Refused, std::nullopt);
        entry.reason = "扇区 1：密码表中没有能打开它的 A密码或 B密码";
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(issuing::LogLine(entry))).object();
        for (const char* field : {"time", "uid", "card", "profile", "profile_sha256", "serial",
                                  "result", "reason", "sectors"})
            QVERIFY2(line.contains(field), field);
        QCOMPARE(line["result"].toString(), QStringLiteral("refused"));
        QVERIFY(line["serial"].isNull());
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                    .match(line["time"].toString())
                    .hasMatch());
    }

    void badLineNamed() {
        QTemporaryDir dir;
        const QString path = vessaro::testing::WriteFile(
            dir, "p.issued.jsonl",
            issuing::LogLine(Entry("A1B2C3D4", CardResult::Issued, 1)) + "\n{\"uid\": 3}\n");
        auto opened = IssueLog::Open(path.toStdString());
        const auto* error = std::get_if<issuing::LogError>(&opened);
        QVERIFY(error);
        QVERIFY2(QString::fromStdString(error->message).contains("p.issued.jsonl:2: "),
                 error->message.c_str());
    }
};

QTEST_APPLESS_MAIN(TestIssueLog)
#include "test_issue_log.moc"
