// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window against the private pcscd: a profile chosen, 开始 pressed, cards laid on and
// taken away, each shown in the table and the counters, and 停止.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

#include "dialog_answers.h"
#include "issuing/issue_log.h"
#include "pcsc_fixture.h"
#include "reader/pcsc.h"
#include "temp_files.h"
#include "ui/card_reader/batch_issue_window.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using vessaro::testing::DialogAnswers;

namespace {

// Takes a batch run from profile to log: a profile is written to disk and chosen, the start button
// begins a run, and virtual cards are then put on reader 0 and taken off. The tests wait for the
// window's state text or a new log row before they read anything else, because the work goes on
// while the event loop runs. The results are then checked in three places: the window, the card
// image the fixture keeps and the .issued.jsonl file beside the profile. This constant is the
// limit for those waits, in milliseconds.
constexpr int kWaitMs = 10000;

// Gives a path in the output folder and makes that folder first, since saving a picture does not.
QString OutputPath(const QString& name) {
    const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

} // namespace

class TestBatchIssueWindow : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    // Holds the profiles, the master key and the logs together: a profile names master.key without
    // a folder, and its log is looked for beside it.
    QTemporaryDir dir_;

private slots:
    void init() {
        // The state line's larger font says nothing on standard error.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QFont::")));
    }

    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        // The key file is cut down to mode 0600, owner only, before a profile refers to it.
        const QString master =
            testing::WriteFile(dir_, "master.key", "00112233445566778899AABBCCDDEEFF\n");
        ::chmod(master.toLocal8Bit().constData(), 0600);
    }

    void issuesCardsAsTheyComeAndStops() {
        // The profile where a desk keeps it, in the home folder, which the list shows from ~.
        const QByteArray home = qgetenv("HOME");
        const auto restoreHome = qScopeGuard([home] { qputenv("HOME", home); });
        qputenv("HOME", dir_.filePath("home").toLocal8Bit());
        const QString folder = QStringLiteral("home/发卡配置/");
        const QString master =
            testing::WriteFile(dir_, folder + "master.key", "00112233445566778899AABBCCDDEEFF\n");
        ::chmod(master.toLocal8Bit().constData(), 0600);
        const QString profile = testing::WriteFile(dir_, folder + "door.toml", R"(name = "门禁"
[derive]
master = "master.key"
[[sector]]
number = 1
preset = "keyb-managed"
key_a = "derive"
key_b = "derive"
[[sector]]
number = 2
access = "7F0F0869"
key_a = "A0A1A2A3A4A5"
key_b = "B0B1B2B3B4B5"
[serial]
sector = 1
block = 0
start = 7
)");
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        window.ChooseProfile(profile);
        QCOMPARE(window.Profiles()->currentText(), QStringLiteral("door　（~/发卡配置）"));
        QCOMPARE(window.NextNumber()->text(), QStringLiteral("下一个卡号：7"));
        // The state line really is large, whatever unit the window's font is in.
        QVERIFY(QFontInfo(window.State()->font()).pixelSize() >=
                QFontInfo(window.font()).pixelSize() * 3 / 2);
        // A freezing profile starts only once its confirmation is ticked; until then 开始 is
        // grey and the reason stands beside it.
        QVERIFY(window.FreezeConfirmation()->isVisible());
        QVERIFY(!window.StartButton()->isEnabled());
        QVERIFY(window.StartReason()->text().contains(QStringLiteral("冻结确认")));
        window.FreezeConfirmation()->click();
        QVERIFY(window.StartButton()->isEnabled());
        QVERIFY(window.StartReason()->text().isEmpty());
        window.Target()->setValue(5);
        const int width = window.width();
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);

        const CardImage first = CardImage::Transport(CardKind::OneK, {0x10, 0x20, 0x30, 0x40});
        QVERIFY2(fx_.InsertCard(0, first), fx_.Problem());
        QTRY_COMPARE_WITH_TIMEOUT(window.Log()->rowCount(), 1, kWaitMs);
        QCOMPARE(window.State()->text(), QStringLiteral("已发卡 10203040，卡号 7"));
        QCOMPARE(window.Log()->item(0, BatchIssueWindow::Serial)->text(), QStringLiteral("7"));
        QCOMPARE(window.NextNumber()->text(), QStringLiteral("下一个卡号：8"));
        QVERIFY(window.Counters()->text().endsWith(QStringLiteral("进度 1/5")));
        // The time as a desk reads it: local, to the second; the log's own in the tooltip.
        QTableWidgetItem* time = window.Log()->item(0, BatchIssueWindow::Time);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                     .match(time->text())
                     .hasMatch(),
                 qPrintable(time->text()));
        QVERIFY(time->toolTip().contains(u'T'));
        QVERIFY(fx_.RemoveCard(0));
        QCOMPARE(fx_.SavedImage(0).BlockAt(4)[3], std::uint8_t(7));

        // The last result stays in view under 等待卡片 until the next card.
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);
        QCOMPARE(window.LastCard()->text(), QStringLiteral("上一张：已发卡 10203040，卡号 7"));

        // Another run on the same log takes a number: the next one follows it.
        {
            auto other = issuing::IssueLog::Open(
                dir_.filePath(folder + "door.issued.jsonl").toStdString(), {true, 0xFFFFFFFF});
            QVERIFY(std::holds_alternative<issuing::IssueLog>(other));
            issuing::LogEntry entry;
            entry.time = "2027-01-03T12:00:00+00:00";
            entry.uid = "0A0B0C0D";
            entry.card = "1K";
            entry.reader = "elsewhere";
            entry.profile = "门禁";
            entry.serial = 20;
            entry.result = issuing::CardResult::Issued;
            QVERIFY(!std::get<issuing::IssueLog>(other).Append(entry));
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.NextNumber()->text(), QStringLiteral("下一个卡号：21"),
                                  kWaitMs);

        // The same card again is skipped, said the window's way; the newest row on top, every
        // cell's whole text in its tooltip, the window as wide as it was.
        QVERIFY2(fx_.InsertCard(0, fx_.SavedImage(0)), fx_.Problem());
        QTRY_COMPARE_WITH_TIMEOUT(window.Log()->rowCount(), 2, kWaitMs);
        QVERIFY(window.Counters()->text().startsWith(QStringLiteral("已发 1　失败 0　跳过 1")));
        const QString skipped = window.Log()->item(0, BatchIssueWindow::Result)->text();
        QVERIFY2(skipped.contains(QStringLiteral("重发已发过的卡")) && !skipped.contains("--again"),
                 qPrintable(skipped));
        QCOMPARE(window.Log()->item(1, BatchIssueWindow::Serial)->text(), QStringLiteral("7"));
        for (int row = 0; row < window.Log()->rowCount(); ++row) {
            for (int column = BatchIssueWindow::Uid; column <= BatchIssueWindow::Result; ++column) {
                const QTableWidgetItem* cell = window.Log()->item(row, column);
                if (column != BatchIssueWindow::CardType)
                    QCOMPARE(cell->toolTip(), cell->text());
            }
            // A PC/SC reader cannot ask the card the gen1a unlock: the kind is unknown, and why.
            const QTableWidgetItem* kind = window.Log()->item(row, BatchIssueWindow::CardType);
            QCOMPARE(kind->text(), QStringLiteral("未知"));
            QVERIFY2(kind->toolTip().contains(QStringLiteral("PC/SC")),
                     qPrintable(kind->toolTip()));
        }
        QApplication::processEvents();
        QCOMPARE(window.width(), width);
        QVERIFY(window.grab().save(OutputPath("batch-issue-window.png")));
        QVERIFY(fx_.RemoveCard(0));

        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kWaitMs);
        QCOMPARE(window.State()->text(), QStringLiteral("已停止"));
        QVERIFY(QFile::exists(dir_.filePath(folder + "door.issued.jsonl")));

        // Another profile starts from nothing: no old state, table or counters.
        const QString other = testing::WriteFile(dir_, "other.toml", R"(name = "其他"
[[sector]]
number = 1
preset = "keyb-managed"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
)");
        window.ChooseProfile(other);
        QCOMPARE(window.Log()->rowCount(), 0);
        QVERIFY(window.State()->text().isEmpty() && window.LastCard()->text().isEmpty());
        QCOMPARE(window.Counters()->text(), QStringLiteral("已发 0　失败 0　跳过 0"));
        QVERIFY(window.NextNumber()->text().isEmpty());
    }

    // The recent list: the profile chosen goes first, each shown by its name and its folder;
    // the chooser is in Chinese and starts in the last profile's folder; Esc closes.
    void recentProfilesAndTheChooser() {
        const QString a = testing::WriteFile(dir_, "a/first.toml", R"(name = "甲"
[[sector]]
number = 1
preset = "keyb-managed"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
)");
        const QString b = testing::WriteFile(dir_, "b/second.toml", R"(name = "乙"
[[sector]]
number = 2
preset = "keyb-managed"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
)");
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.ChooseProfile(a);
        window.ChooseProfile(b);
        QComboBox* recent = window.Profiles();
        QCOMPARE(recent->itemData(0).toString(), b);
        QCOMPARE(recent->itemData(1).toString(), a);
        QVERIFY(recent->itemText(0).startsWith(QStringLiteral("second")));
        QVERIFY(
            recent->itemText(0).contains(QDir::toNativeSeparators(QFileInfo(b).absolutePath())));
        recent->setFocus();
        QTest::keyClick(recent, Qt::Key_Down); // as a person picks the second entry
        QCOMPARE(recent->itemData(0).toString(), a);
        QCOMPARE(recent->currentIndex(), 0);
        QVERIFY(window.Summary()->text().contains(QStringLiteral("甲")));

        QString folder, typeHeader;
        DialogAnswers answers;
        answers.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            folder = dialog->directory().absolutePath();
            if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
                typeHeader = view->model()->headerData(2, Qt::Horizontal).toString();
            dialog->reject();
        });
        QTest::mouseClick(window.BrowseButton(), Qt::LeftButton);
        QVERIFY(answers.Done());
        QCOMPARE(folder, QFileInfo(a).absolutePath());
        QCOMPARE(typeHeader, QStringLiteral("类型"));

        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // A profile's name, and its file's, are shown with their control characters escaped, as
    // the messages show them: the list and the summary's first line.
    void controlCharactersShownEscaped() {
        const QString path = testing::WriteFile(dir_, "c\tfolder/door\x1B[2J.toml",
                                                "name = \"门禁\\u001B[2J\\n第二行\"\n"
                                                "[[sector]]\nnumber = 2\naccess = \"7F078869\"\n"
                                                "key_a = \"A0A1A2A3A4A5\"\n"
                                                "key_b = \"B0B1B2B3B4B5\"\n");
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ChooseProfile(path);
        const QString listed = window.Profiles()->itemText(0);
        QVERIFY2(listed.startsWith(QStringLiteral("door\\x1B[2J")), qPrintable(listed));
        QVERIFY2(listed.contains(QStringLiteral("c\\x09folder")), qPrintable(listed));
        const QString summary = window.Summary()->text();
        QCOMPARE(summary.section(u'\n', 0, 0), QStringLiteral("“门禁\\x1B[2J\\x0A第二行”"));
        for (const QString& shown : {listed, summary})
            QVERIFY(!shown.contains(QChar(0x1B)) && !shown.contains(u'\t'));
        QVERIFY(window.grab().save(OutputPath("batch-issue-escaped-name.png")));
    }

    // The window and a vessaro-cli run share one log, both serving the two readers, for 50
    // cards laid two at a time: every number is given once, and no card is issued twice.
    void sharesItsLogWithTheCommandLine() {
        const QString profile = testing::WriteFile(dir_, "gate.toml", R"(name = "大门"
[[sector]]
number = 1
preset = "keyb-managed"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
[serial]
sector = 1
block = 0
start = 500
)");
        const std::string log = dir_.filePath("gate.issued.jsonl").toStdString();
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        window.ChooseProfile(profile);
        QVERIFY2(window.StartButton()->isEnabled(), qPrintable(window.Summary()->text()));
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);
        QProcess cli;
        cli.start(QStringLiteral(VESSARO_CLI), {"issue", profile});
        QVERIFY(cli.waitForStarted());
        const auto issued = [&log] {
            std::map<std::string, std::vector<std::uint64_t>> byUid;
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);) {
                if (line.find("\"result\":\"issued\"") == std::string::npos)
                    continue;
                const auto uid = line.find("\"uid\":\"") + 7;
                const auto serial = line.find("\"serial\":") + 9;
                byUid[line.substr(uid, line.find('"', uid) - uid)].push_back(
                    std::stoull(line.substr(serial)));
            }
            return byUid;
        };
        std::size_t laid = 0;
        for (int round = 0; round < 25; ++round) {
            for (int reader = 0; reader < 2; ++reader, ++laid) {
                const auto n = static_cast<std::uint8_t>(laid);
                QVERIFY2(fx_.InsertCard(
                             reader, CardImage::Transport(CardKind::OneK, {0x6A, 0x7E, n, 0x01})),
                         fx_.Problem());
            }
            QTRY_VERIFY_WITH_TIMEOUT(issued().size() == laid, 20000);
            QTest::qWait(50);
            QVERIFY(fx_.RemoveCard(0));
            QVERIFY(fx_.RemoveCard(1));
        }
        cli.terminate();
        QVERIFY(cli.waitForFinished(10000));
        window.StopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kWaitMs);
        std::set<std::uint64_t> numbers;
        for (const auto& [uid, serials] : issued()) {
            QCOMPARE(serials.size(), std::size_t(1));
            numbers.insert(serials.front());
        }
        QCOMPARE(numbers.size(), std::size_t(50));
        QCOMPARE(*numbers.begin(), std::uint64_t(500));
        QCOMPARE(*numbers.rbegin(), std::uint64_t(549));
    }

    // 格式化 puts a returned card back to transport settings, opened with the profile's keys,
    // once the question is answered; cancelled, nothing is written.
    void formatsAReturnedCardWithTheProfilesKeys() {
        const QString profile = testing::WriteFile(dir_, "library.toml", R"(name = "图书馆"
[[sector]]
number = 3
preset = "keyb-managed"
key_a = "A0A1A2A3A4A5"
key_b = "B0B1B2B3B4B5"
blocks = { 0 = "000102030405060708090A0B0C0D0E0F" }
)");
        CardImage returned = CardImage::Transport(CardKind::OneK, {0x44, 0x33, 0x22, 0x11});
        returned.SetTrailer(3, "A0A1A2A3A4A57F078869B0B1B2B3B4B5");
        returned.SetBlock(12, "000102030405060708090A0B0C0D0E0F");
        QVERIFY2(fx_.InsertCard(0, returned), fx_.Problem());
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        window.ChooseProfile(profile);
        DialogAnswers answers;
        const auto answer = [&answers](const QString& button) {
            answers.Then([button](QWidget* box) { DialogAnswers::Press(box, button); });
        };
        answer(QStringLiteral("取消"));
        QTest::mouseClick(window.FormatButton(), Qt::LeftButton);
        QVERIFY(answers.Done());
        QVERIFY(window.State()->text().isEmpty());
        answer(QStringLiteral("格式化"));
        QTest::mouseClick(window.FormatButton(), Qt::LeftButton);
        QVERIFY(answers.Done());
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("已格式化 44332211"),
                                  kWaitMs);
        // The job ends just after it says so.
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kWaitMs);
        QVERIFY(fx_.RemoveCard(0));
        const CardImage formatted = fx_.SavedImage(0);
        QCOMPARE(formatted.BlockAt(15), CardImage::Transport(CardKind::OneK, {}).BlockAt(15));
        QCOMPARE(formatted.BlockAt(12), Block{});
    }

    // Closed while a card is being written: the writing stops at a block boundary, the card is
    // logged as interrupted, and the window says what it holds before it goes.
    void closedMidCardSaysWhatTheCardHolds() {
        // Two data blocks besides the trailer give the run several writes to be interrupted in.
        // Nothing here freezes, so the start button works without a confirmation.
        const QString profile = testing::WriteFile(dir_, "canteen.toml", R"(name = "食堂"
[[sector]]
number = 1
preset = "keyb-managed"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
blocks = { 0 = "000102030405060708090A0B0C0D0E0F", 1 = "101112131415161718191A1B1C1D1E1F" }
)");
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        window.ChooseProfile(profile);
        QVERIFY2(window.StartButton()->isEnabled(), qPrintable(window.Summary()->text()));
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);
        CardOptions slow;
        slow.answerDelayMs = 40;
        QVERIFY2(
            fx_.InsertCard(0, CardImage::Transport(CardKind::OneK, {0x0C, 0x10, 0x5E, 0xD0}), slow),
            fx_.Problem());
        QTRY_VERIFY_WITH_TIMEOUT(window.State()->text().startsWith(QStringLiteral("正在写入扇区")),
                                 kWaitMs);
        QString said;
        DialogAnswers answers;
        // First the question whether to stop a card half-written, then what it holds.
        const std::function<void(QWidget*)> answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("关闭")) {
                    answers.Then(answer);
                    button->click();
                    return;
                }
            }
            said = box->text();
            box->accept();
        };
        answers.Then(answer);
        window.close();
        QVERIFY(answers.Done());
        QVERIFY2(said.startsWith(QStringLiteral("0C105ED0：")), qPrintable(said));
        std::ifstream log(dir_.filePath("canteen.issued.jsonl").toStdString());
        std::string line, last;
        while (std::getline(log, line))
            last = line;
        QVERIFY2(last.find("\"result\":\"interrupted\"") != std::string::npos, last.c_str());
        QVERIFY(fx_.RemoveCard(0));
    }
};

QTEST_MAIN(TestBatchIssueWindow)
#include "test_batch_issue_window.moc"
