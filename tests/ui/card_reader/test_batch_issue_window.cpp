// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window against the private pcscd: a profile chosen, 开始 pressed, cards laid on and
// taken away, each shown in the table and the counters, and 停止.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sys/stat.h>

#include "pcsc_fixture.h"
#include "reader/pcsc.h"
#include "temp_files.h"
#include "ui/card_reader/batch_issue_window.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;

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

// Both tests share one fixture and one folder, so they use different profile names and take their
// cards off the reader before they end.
class TestBatchIssueWindow : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    // Holds the profiles, the master key and the logs together: a profile names master.key without
    // a folder, and its log is looked for beside it.
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        // The key file is cut down to mode 0600, owner only, before a profile refers to it.
        const QString master =
            testing::WriteFile(dir_, "master.key", "00112233445566778899AABBCCDDEEFF\n");
        ::chmod(master.toLocal8Bit().constData(), 0600);
    }

    void issuesCardsAsTheyComeAndStops() {
        // Sector 2 is what freezes: in 7F0F0869 the trailer's own bits are C1 = 0, C2 = 1, C3 = 0,
        // under which its access bits can no longer be written. The serial starts at 7 and goes to
        // block 0 of sector 1.
        const QString profile = testing::WriteFile(dir_, "door.toml", R"(name = "门禁"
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
        // The window is given a function that opens the reader connection, not an open connection.
        BatchIssueWindow window(nullptr, [] { return reader::OpenPcsc(); });
        window.show();
        window.ChooseProfile(profile);
        QVERIFY2(window.Summary()->text().contains(QStringLiteral("下一个卡号：7")),
                 qPrintable(window.Summary()->text()));
        // A freezing profile starts only once its confirmation is ticked.
        QVERIFY(window.FreezeConfirmation()->isVisible());
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QVERIFY(window.State()->text().contains(QStringLiteral("冻结确认")));
        window.FreezeConfirmation()->click();
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        // Waits here before a card is laid on, so the card arrives in a run that is already
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);

        const CardImage first = CardImage::Transport(CardKind::OneK, {0x10, 0x20, 0x30, 0x40});
        QVERIFY2(fx_.InsertCard(0, first), fx_.Problem());
        // The log row is the sign that the card is finished; after it, the state and the cells can
        // be compared without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(window.Log()->rowCount(), 1, kWaitMs);
        QCOMPARE(window.State()->text(), QStringLiteral("已发卡 10203040"));
        QCOMPARE(window.Log()->item(0, 2)->text(), QStringLiteral("7"));
        QVERIFY(window.grab().save(OutputPath("batch-issue-window.png")));
        QVERIFY(fx_.RemoveCard(0));
        // Block 0 of sector 1 is block 1 × 4 + 0 = 4, and the serial 7 is found in its fourth
        // byte.
        QCOMPARE(fx_.SavedImage(0).BlockAt(4)[3], std::uint8_t(7));

        // The same card again is skipped; the counters say so.
        QTRY_COMPARE_WITH_TIMEOUT(window.State()->text(), QStringLiteral("等待卡片"), kWaitMs);
        // The image saved from the first round goes back on, so the card has the same UID and the
        // data just written.
        QVERIFY2(fx_.InsertCard(0, fx_.SavedImage(0)), fx_.Problem());
        QTRY_COMPARE_WITH_TIMEOUT(window.Log()->rowCount(), 2, kWaitMs);
        QCOMPARE(window.Counters()->text(), QStringLiteral("已发 1　失败 0　跳过 1"));
        QVERIFY(fx_.RemoveCard(0));

        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        // The start button coming back shows that the run has ended, after which the log is looked
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kWaitMs);
        QVERIFY(QFile::exists(dir_.filePath("door.issued.jsonl")));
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
        // Each answer is held back 40 ms, so the writing lasts long enough to be caught half-way.
        slow.answerDelayMs = 40;
        QVERIFY2(
            fx_.InsertCard(0, CardImage::Transport(CardKind::OneK, {0x0C, 0x10, 0x5E, 0xD0}), slow),
            fx_.Problem());
        QTRY_VERIFY_WITH_TIMEOUT(window.State()->text().startsWith(QStringLiteral("正在写入扇区")),
                                 kWaitMs);
        QString said;
        // Set up before close(), which does not return until its message box has been answered.
        QTimer::singleShot(0, this, [&said] {
            // The box is modal: it runs its own loop, so look for it from there.
            const std::function<void()> answer = [&said, &answer] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) {
                    QTimer::singleShot(20, answer);
                    return;
                }
                // The text is copied before accept() dismisses the box.
                said = box->text();
                box->accept();
            };
            answer();
        });
        window.close();
        // The UID bytes 0C 10 5E D0, written without spaces, open the message.
        QVERIFY2(said.startsWith(QStringLiteral("0C105ED0：")), qPrintable(said));
        std::ifstream log(dir_.filePath("canteen.issued.jsonl").toStdString());
        std::string line, last;
        // Keeps the last line, the entry for the latest card. If the file is missing, last stays
        // empty and the check fails.
        while (std::getline(log, line))
            last = line;
        QVERIFY2(last.find("\"result\":\"interrupted\"") != std::string::npos, last.c_str());
        QVERIFY(fx_.RemoveCard(0));
    }
};

QTEST_MAIN(TestBatchIssueWindow)
#include "test_batch_issue_window.moc"
