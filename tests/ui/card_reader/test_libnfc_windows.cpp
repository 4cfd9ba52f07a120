// SPDX-License-Identifier: GPL-3.0-or-later
// The card reader from the windows through libnfc, as a person uses it, against the PN532
// emulator on a pseudo-terminal with no pcscd: the device in the reader choice, the overview
// naming the kind of card, and block 0 written back to a UID-changeable card after a
// confirmation that names both UIDs.
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "dump_builders.h"
#include "form1_driver.h"
#include "pn532_fixture.h"
#include "reader/magic_card.h"
#include "temp_files.h"
#include "ui/card_overview/card_overview.h"
#include "ui/card_reader/batch_issue_window.h"
#include "ui/card_reader/card_progress_dialog.h"

using namespace vessaro;
using namespace vessaro::testing;
using pcsc::CardImage;
using pcsc::CardKind;
using pn532::BoardOptions;
using pn532::Pn532Fixture;

namespace {

constexpr int kWaitMs = 8000;
constexpr const char* kNewBlock0 = "11223344440804006263646566676869";

template <typename Window> Window* Shown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

void Render(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("VESSARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    QVERIFY(window->grab().save(dir + u'/' + name));
}

BoardOptions Magic(const char* magic) {
    BoardOptions options;
    options.magic = magic;
    return options;
}

// A card whose every sector is under a key no list has.
CardImage Locked() {
    CardImage card = CardImage::Filled(CardKind::OneK);
    for (int sector = 0; sector < card.SectorCount(); ++sector)
        card.SetTrailer(sector, pcsc::KeyFromHex(pcsc::kKeyNobodyHas), "FF078069",
                        pcsc::KeyFromHex(pcsc::kKeyNobodyHas));
    return card;
}

} // namespace

class TestLibnfcWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1> form;
    std::unique_ptr<Form1Driver> driver;
    QTemporaryDir dir;

    // The board the windows reach, as LIBNFC_DEVICE names it.
    static void Reach(const Pn532Fixture& board) {
        qputenv("LIBNFC_DEVICE", QByteArray::fromStdString(board.Connstring()));
    }

    static QString WaitForResult() {
        CardProgressDialog* progress = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                (progress = Shown<CardProgressDialog>()) && progress->Finished(), kWaitMs);
        }();
        return progress ? progress->Status()->text() : QString();
    }

    CardOverview* ReadCard() {
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            return nullptr;
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        CardOverview* overview = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((overview = form->Overview()) && overview->isVisible(),
                                     kWaitMs);
        }();
        if (!overview) {
            if (auto* progress = Shown<CardProgressDialog>())
                qWarning("the reading says: %s", qPrintable(progress->Status()->text()));
        }
        return overview;
    }

private slots:
    void initTestCase() {
        // No pcscd where the windows look for one: the libnfc device is the only reader.
        QVERIFY(dir.isValid());
        qputenv("PCSCLITE_CSOCK_NAME", (dir.path() + "/no-pcscd.comm").toUtf8());
    }

    void init() {
        QVERIFY(ShowForm1(form, driver));
        driver->PointerTo(Side::Bits);
    }

    void cleanup() {
        driver.reset();
        form.reset();
    }

    // Without libnfc (its own ctest entry runs this so) a read meant for a libnfc device says
    // why in the job's window, never an abort, and the window goes on.
    void aMissingLibnfcIsSaidInWords() {
        if (qEnvironmentVariable("VESSARO_UNLOADABLE") != QStringLiteral("libnfc"))
            QSKIP("libnfc loads here; test_libnfc_windows_without_libnfc runs this without it");
        qputenv("LIBNFC_DEVICE", "pn532_uart:/dev/vessaro-no-such-port");
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("无法载入 libnfc.so.6")) &&
                     !result.contains(QStringLiteral("pcscd")),
                 qPrintable(result));
        QVERIFY(!form->Overview());
        Render(Shown<CardProgressDialog>(), QStringLiteral("libnfc-missing.png"));
        CardProgressDialog* progress = Shown<CardProgressDialog>();
        QTest::mouseClick(progress->Button(), Qt::LeftButton);
        QTRY_VERIFY(!Shown<CardProgressDialog>());
        driver->TypeAccessText(QStringLiteral("FF078069"));
        driver->Interpret();
    }

    // A device the command line holds for its job: the window's read waits for it, saying so,
    // then says it is in use, and the command line's job goes on undisturbed.
    void aDeviceHeldByTheCommandLineIsSaidInWords() {
        BoardOptions noCard;
        noCard.noCard = true;
        Pn532Fixture board;
        QVERIFY2(board.Start(CardImage::Filled(CardKind::OneK), noCard), board.Problem());
        Reach(board);
        QProcess holder; // inherits LIBNFC_DEVICE and the absent pcscd
        holder.start(QStringLiteral(VESSARO_CLI), {"read", "--wait", "30"});
        QVERIFY(QTest::qWaitFor([&] { return !board.Trace().empty(); }, 10000));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        CardProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<CardProgressDialog>()) != nullptr &&
                    progress->Status()->text().contains(QStringLiteral("最多等待 5 秒")));
        const QString result = WaitForResult();
        QVERIFY2(result.contains(QStringLiteral("“%1”正被另一个程序使用（已等待 5 秒）")
                                     .arg(QString::fromStdString(board.Connstring()))),
                 qPrintable(result));
        QVERIFY(!form->Overview());
        Render(Shown<CardProgressDialog>(), QStringLiteral("libnfc-device-in-use.png"));
        QTest::mouseClick(Shown<CardProgressDialog>()->Button(), Qt::LeftButton);
        QTRY_VERIFY(!Shown<CardProgressDialog>());
        board.ToggleCard();
        QVERIFY(holder.waitForFinished(20000));
        QVERIFY2(holder.exitCode() == 0, holder.readAllStandardError().constData());
        QVERIFY(holder.readAllStandardOutput().contains("UID C1550A7E"));
        QVERIFY2(board.Finish(), board.Problem());
    }

    // The overview says what the card is; a gen1a card comes whole through its backdoor.
    void overviewNamesTheCard_data() {
        QTest::addColumn<QString>("magic");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("access"); // of sector 5, under a key nobody has
        QTest::newRow("gen1a") << "gen1a"
                               << "UID 可改写卡（gen1a）"
                               << "FF078069";
        QTest::newRow("ordinary") << "none"
                                  << "普通卡（或 gen2 UID 可改写卡）"
                                  << "未知";
    }

    void overviewNamesTheCard() {
        QFETCH(QString, magic);
        QFETCH(QString, named);
        QFETCH(QString, access);
        Pn532Fixture board;
        QVERIFY2(board.Start(Locked(), Magic(qPrintable(magic))), board.Problem());
        Reach(board);
        CardOverview* overview = ReadCard();
        QVERIFY(overview);
        const QString line = overview->CardLine()->text();
        QVERIFY2(
            line.contains(
                QStringLiteral("读自读卡器“%1”").arg(QString::fromStdString(board.Connstring()))) &&
                line.endsWith(named),
            qPrintable(line));
        QCOMPARE(overview->Table()->item(5, CardOverview::Access)->text(), access);
        if (magic == "gen1a")
            Render(overview, QStringLiteral("libnfc-gen1a-overview.png"));
        QVERIFY2(board.Finish(), board.Problem());
    }

    // 写回块 0 asks with the card's UID and the new one, then writes and verifies it; a bad
    // block 0 is refused before any reader is asked.
    void writesBlockZeroAfterTheConfirmation_data() {
        QTest::addColumn<QString>("magic");
        QTest::addColumn<QString>("block0");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("padded"); // saved as 4,096 bytes, sectors 16 to 39 all FF
        QTest::newRow("gen1a") << "gen1a" << kNewBlock0 << true << false;
        QTest::newRow("gen2") << "gen2" << kNewBlock0 << true << false;
        QTest::newRow("gen2, a 1K dump padded to 4,096 bytes")
            << "gen2" << kNewBlock0 << true << true;
        QTest::newRow("a bad BCC") << "gen2"
                                   << "11223344AA0804006263646566676869" << false << false;
    }

    void writesBlockZeroAfterTheConfirmation() {
        QFETCH(QString, magic);
        QFETCH(QString, block0);
        QFETCH(bool, written);
        QFETCH(bool, padded);
        const CardImage card = CardImage::Filled(CardKind::OneK);
        CardImage wanted = card;
        wanted.SetBlock(0, block0.toStdString());
        std::vector<std::uint8_t> bytes = wanted.Bytes();
        if (padded)
            bytes.resize(4096, 0xFF);
        form->OpenCardFile(WriteFile(dir, QStringLiteral("new.bin"), Bin(bytes)));
        QTRY_VERIFY(form->Overview() && form->Overview()->isVisible());
        Pn532Fixture board;
        QVERIFY2(board.Start(card, Magic(qPrintable(magic))), board.Problem());
        Reach(board);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        driver->ChooseMenu(QStringLiteral("读卡器"), QStringLiteral("写回块 0"));
        if (written) {
            QMessageBox* confirm = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((confirm = Shown<QMessageBox>()) != nullptr, kWaitMs);
            QVERIFY2(confirm->text().contains(QStringLiteral("卡片现在的 UID：C1550A7E")) &&
                         confirm->text().contains(QStringLiteral("写入后的 UID：11223344")),
                     qPrintable(confirm->text()));
            if (magic == "gen1a")
                Render(confirm, QStringLiteral("libnfc-write-block0.png"));
            QAbstractButton* write = nullptr;
            for (QAbstractButton* button : confirm->buttons())
                if (button->text() == QStringLiteral("写入"))
                    write = button;
            QVERIFY(write);
            QTest::mouseClick(write, Qt::LeftButton);
        }
        const QString result = WaitForResult();
        QVERIFY2(result.contains(written ? QStringLiteral("已校验") : QStringLiteral("不写入")),
                 qPrintable(result));
        QVERIFY2(board.Finish(), board.Problem());
        QCOMPARE(QString::fromStdString(pcsc::ToHex(board.SavedImage().BlockAt(0).data(), 16)),
                 written ? QString(kNewBlock0)
                         : QString::fromStdString(pcsc::ToHex(card.BlockAt(0).data(), 16)));
    }

    // The batch window names each card's kind, as the read does: a libnfc reader asks the card
    // the gen1a unlock once, and the card is issued all the same.
    void batchWindowNamesTheCardsKind_data() {
        QTest::addColumn<QString>("magic");
        QTest::addColumn<QString>("kind");
        QTest::newRow("gen1a") << "gen1a" << QStringLiteral("gen1a");
        QTest::newRow("ordinary") << "none" << QStringLiteral("普通或 gen2");
    }

    void batchWindowNamesTheCardsKind() {
        QFETCH(QString, magic);
        QFETCH(QString, kind);
        const QString profile = WriteFile(dir, QStringLiteral("lobby-%1.toml").arg(magic),
                                          R"(name = "大堂"
[[sector]]
number = 1
access = "7F078869"
key_a = "A0A1A2A3A4A5"
key_b = "B0B1B2B3B4B5"
)");
        Pn532Fixture board;
        QVERIFY2(board.Start(CardImage::Filled(CardKind::OneK), Magic(qPrintable(magic))),
                 board.Problem());
        Reach(board);
        BatchIssueWindow window;
        window.show();
        window.ChooseProfile(profile);
        window.Target()->setValue(1);
        QVERIFY2(window.StartButton()->isEnabled(), qPrintable(window.StartReason()->text()));
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.Log()->rowCount(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kWaitMs);
        QVERIFY2(window.Log()
                     ->item(0, BatchIssueWindow::Result)
                     ->text()
                     .startsWith(QStringLiteral("已发卡")),
                 qPrintable(window.Log()->item(0, BatchIssueWindow::Result)->text()));
        const QTableWidgetItem* type = window.Log()->item(0, BatchIssueWindow::CardType);
        QVERIFY(type);
        QCOMPARE(type->text(), kind);
        QVERIFY(type->toolTip().startsWith(QString::fromStdString(reader::MagicLabel(
            magic == "gen1a" ? reader::Magic::Gen1a : reader::Magic::OrdinaryOrGen2))));
        window.close();
        QVERIFY2(board.Finish(), board.Problem());
        QCOMPARE(QString::fromStdString(pcsc::ToHex(board.SavedImage().BlockAt(7).data(), 16)),
                 QStringLiteral("A0A1A2A3A4A57F078869B0B1B2B3B4B5"));
    }
};

QTEST_MAIN(TestLibnfcWindows)
#include "test_libnfc_windows.moc"
