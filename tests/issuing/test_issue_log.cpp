// SPDX-License-Identifier: GPL-3.0-or-later
// The issuing log: a line a card that survives the program, what it says of issued UIDs, and
// card numbers that are never given twice.
#include <QtTest>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <thread>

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

IssueLog Open(const std::string& path, issuing::LogOptions options = {}) {
    auto opened = IssueLog::Open(path, options);
    if (const auto* error = std::get_if<issuing::LogError>(&opened))
        qFatal("%s", error->message.c_str());
    return std::get<IssueLog>(std::move(opened));
}

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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

    // Card numbers that are not what a run writes refuse the log with their line, never
    // letting the numbering start again.
    void badSerials_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("said");
        QTest::newRow("negative") << "-1"
                                  << "应为不小于 0 的整数";
        QTest::newRow("fraction") << "1000.5"
                                  << "应为整数";
        QTest::newRow("exponent") << "1e3"
                                  << "应为整数";
        QTest::newRow("text") << "\"1000\""
                              << "应为不小于 0 的整数";
        QTest::newRow("beyond two bytes") << "65536"
                                          << "超出";
    }
    void badSerials() {
        QFETCH(QString, serial);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const std::string good = issuing::LogLine(Entry("A1B2C3D4", CardResult::Issued, 1));
        const QString path = vessaro::testing::WriteFile(
            dir, "p.issued.jsonl",
            good + "\n" + "{\"uid\":\"01020304\",\"result\":\"issued\",\"serial\":" +
                serial.toStdString() + "}\n" + good + "\n");
        auto opened = IssueLog::Open(path.toStdString(), {true, 0xFFFF});
        const auto* error = std::get_if<issuing::LogError>(&opened);
        QVERIFY(error);
        QCOMPARE(error->kind, issuing::LogError::Kind::BadLine);
        const QString message = QString::fromStdString(error->message);
        QVERIFY2(message.contains("p.issued.jsonl:2: ") && message.contains(said),
                 qPrintable(message));
    }

    // A last line cut short is said and set aside; the card it was for keeps the number the
    // torn text still shows, and later lines follow a whole one.
    void tornLastLine() {
        QTemporaryDir dir;
        const std::string whole = issuing::LogLine(Entry("A1B2C3D4", CardResult::Issued, 1000));
        const std::string cut = issuing::LogLine(Entry("01020304", CardResult::Started, 1001));
        const std::string torn = cut.substr(0, cut.find("\"result\""));
        const std::string path =
            vessaro::testing::WriteFile(dir, "p.issued.jsonl", whole + "\n" + torn).toStdString();
        {
            // Read only (a dry run), it is said and left where it is.
            const IssueLog reading = Open(path, {false, {}});
            QVERIFY(reading.TornNotice());
            const std::string said = texts::Sentence(*reading.TornNotice());
            QVERIFY2(said.find("p.issued.jsonl:2: 最后一行不完整") != std::string::npos,
                     said.c_str());
            QCOMPARE(Content(path), whole + "\n" + torn);
        }
        IssueLog log = Open(path);
        QVERIFY(log.TornNotice());
        QVERIFY(texts::Sentence(*log.TornNotice()).find("已移到") != std::string::npos);
        QCOMPARE(log.UnfinishedSerial("01020304"), std::optional<std::uint64_t>(1001));
        QCOMPARE(log.NextSerial(1000), std::uint64_t(1002));
        QCOMPARE(Content(path), whole + "\n");
        QCOMPARE(Content(path + ".torn"), torn + "\n");
        QVERIFY(!log.Append(Entry("01020304", CardResult::Issued, 1001)));
        const IssueLog again = Open(path);
        QVERIFY(!again.TornNotice());
        QVERIFY(again.Issued("01020304"));
    }

    // A last line that is whole but has no line break gets one before the next line.
    void lastLineWithoutLineBreak() {
        QTemporaryDir dir;
        const std::string whole = issuing::LogLine(Entry("A1B2C3D4", CardResult::Issued, 1000));
        const std::string path =
            vessaro::testing::WriteFile(dir, "p.issued.jsonl", whole).toStdString();
        IssueLog log = Open(path);
        QVERIFY(!log.TornNotice());
        QVERIFY(!log.Append(Entry("01020304", CardResult::Issued, 1001)));
        const std::string content = Content(path);
        QCOMPARE(content.substr(0, whole.size() + 1), whole + "\n");
        const IssueLog again = Open(path);
        QVERIFY(again.Issued("A1B2C3D4") && again.Issued("01020304"));
    }

    // Two runs on one log take turns: the one that waits says so after a second, and then
    // sees the number the other took.
    void runsTakeTurns() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("p.issued.jsonl").toStdString();
        IssueLog first = Open(path);
        IssueLog second = Open(path);
        QVERIFY(!first.Lock());
        std::atomic<bool> told = false;
        std::optional<std::uint64_t> seen;
        std::thread other([&] {
            if (!second.Lock([&] { told = true; }))
                seen = second.NextSerial(1000);
            second.Unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        QVERIFY(!first.Append(Entry("A1B2C3D4", CardResult::Started, 1000)));
        first.Unlock();
        other.join();
        QVERIFY(told);
        QCOMPARE(seen, std::optional<std::uint64_t>(1001));
    }

    // A line that cannot be written whole (the file may grow no more) leaves no half line.
    void failedWriteLeavesNoHalfLine() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("p.issued.jsonl").toStdString();
        IssueLog log = Open(path);
        QVERIFY(!log.Append(Entry("A1B2C3D4", CardResult::Issued, 1000)));
        const std::string before = Content(path);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = before.size() + 40;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const auto failed = log.Append(Entry("01020304", CardResult::Started, 1001));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(failed);
        QCOMPARE(failed->kind, issuing::LogError::Kind::Unwritable);
        QCOMPARE(Content(path), before);
    }
};

QTEST_APPLESS_MAIN(TestIssueLog)
#include "test_issue_log.moc"
