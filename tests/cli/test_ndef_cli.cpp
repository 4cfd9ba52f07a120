// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli ndef through the real binary: a URI or a text written to a card's free sectors as
// NFC Forum sectors, keeping the user's key B, then read back; the refusals that keep a card
// resettable and what it held.
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "card_reading_checks.h"
#include "pcsc_fixture.h"
#include "pn532_fixture.h"
#include "temp_files.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using vessaro::testing::pn532::Pn532Fixture;
using Json = nlohmann::ordered_json;
using testing::Run;

Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

const QString kKeyB = QStringLiteral("4B1D0C3E5F72");

std::string BlockHex(const CardImage& card, int block) {
    const Block bytes = card.BlockAt(block);
    return ToHex(bytes.data(), bytes.size());
}

} // namespace

class TestNdefCli : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    QTemporaryDir dir_;

    // Runs the command on reader 0 with the card on it; the card as it was left.
    Run OnCard(const CardImage& card, const QStringList& args, CardImage* after = nullptr) {
        if (!fx_.InsertCard(0, card))
            qFatal("%s", fx_.Problem());
        const Run run = testing::Cli(args);
        if (!fx_.RemoveCard(0))
            qFatal("%s", fx_.Problem());
        if (after)
            *after = fx_.SavedImage(0);
        return run;
    }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QVERIFY(dir_.isValid());
    }

    // Written, then read by another run: the directory in sector 0, the NDEF sectors under the
    // NFC Forum's key A and bits, every one keeping the user's key B.
    void writeThenRead_data() {
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sectors");
        QTest::newRow("a URI") << QStringList{"--uri", "https://example.com/a"}
                               << "网址 https://example.com/a" << 1;
        QTest::newRow("a Chinese text") << QStringList{"--text", "你好，世界", "--language", "zh"}
                                        << "文本（zh）你好，世界" << 1;
        const QString longUri = "https://example.com/" + QString(100, u'x');
        QTest::newRow("a URI over two sectors")
            << QStringList{"--uri", longUri} << "网址 " + longUri << 3;
    }

    void writeThenRead() {
        QFETCH(QStringList, record);
        QFETCH(QString, shown);
        QFETCH(int, sectors);
        CardImage after;
        const Run write = OnCard(CardImage::Transport(CardKind::OneK),
                                 QStringList{"ndef", "write", "--key-b", kKeyB} + record, &after);
        QVERIFY2(write.code == 0, qPrintable(write.out + write.err));
        QVERIFY2(write.out.contains("已写入，已校验"), qPrintable(write.out));
        QVERIFY2(write.out.contains(shown), qPrintable(write.out));
        QCOMPARE(QString::fromStdString(BlockHex(after, 3)).mid(0, 12), "A0A1A2A3A4A5");
        QCOMPARE(QString::fromStdString(BlockHex(after, 3)).mid(20), kKeyB);
        for (int sector = 1; sector <= sectors; ++sector)
            QCOMPARE(QString::fromStdString(BlockHex(after, CardImage::TrailerBlock(sector))),
                     "D3F7D3F7D3F77F078840" + kKeyB);
        // The sectors past the message stay as they were.
        QCOMPARE(BlockHex(after, CardImage::TrailerBlock(sectors + 1)),
                 std::string("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
        const Run read = OnCard(after, {"ndef", "read", "--json"});
        QVERIFY2(read.code == 0, qPrintable(read.out + read.err));
        const Json json = Json::parse(read.out.toStdString());
        QCOMPARE(json["records"].size(), std::size_t{1});
        QCOMPARE(static_cast<int>(json["sectors"].size()), sectors);
    }

    // A random key B, on disk (for its owner alone) before the card gets it.
    void randomKeySavedFirst() {
        const QString keys = dir_.filePath("card.keys");
        CardImage after;
        const Run run =
            OnCard(CardImage::Transport(CardKind::OneK),
                   {"ndef", "write", "--uri", "https://example.com", "--save-keys", keys}, &after);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QCOMPARE(QFileInfo(keys).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        std::ifstream in(keys.toStdString());
        std::string line, key;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                key = line;
        QCOMPARE(key.size(), std::size_t{12});
        QCOMPARE(BlockHex(after, 7).substr(20), key);
        QVERIFY(key != "FFFFFFFFFFFF");
    }

    // Refused with nothing written: no key B of the user's, a public one, a card whose sectors
    // hold something (unless --yes).
    void refusals_data() {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        const CardImage transport = CardImage::Transport(CardKind::OneK);
        QTest::newRow("no key B") << transport << QStringList{"--uri", "https://a.example"} << 64
                                  << "再也无法恢复";
        QTest::newRow("a public key B")
            << transport << QStringList{"--uri", "https://a.example", "--key-b", "FFFFFFFFFFFF"}
            << 64 << "公开的默认密码";
        QTest::newRow("no record") << transport << QStringList{"--key-b", kKeyB} << 64 << "--uri";
        QTest::newRow("sectors not free")
            << CardImage::Filled(CardKind::OneK)
            << QStringList{"--uri", "https://a.example", "--key-b", kKeyB} << 2
            << "扇区 0、1 不是空闲的";
    }

    void refusals() {
        QFETCH(CardImage, card);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        CardImage after;
        const Run run = OnCard(card, QStringList{"ndef", "write"} + args, &after);
        QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + run.out + run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QVERIFY(after == card);
    }

    void notFreeWithYes() {
        CardImage after;
        const Run run = OnCard(
            CardImage::Filled(CardKind::OneK),
            {"ndef", "write", "--uri", "https://a.example", "--key-b", kKeyB, "--yes"}, &after);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains("覆盖了不空闲的扇区 0、1"), qPrintable(run.err));
        QCOMPARE(QString::fromStdString(BlockHex(after, 7)), "D3F7D3F7D3F77F078840" + kKeyB);
    }

    void overLibnfc() {
        Pn532Fixture board;
        QVERIFY2(board.Start(CardImage::Transport(CardKind::OneK)), board.Problem());
        const QString device = QString::fromStdString(board.Connstring());
        const Run write = testing::Cli({"ndef", "write", "--text", "门禁", "--language", "zh",
                                        "--key-b", kKeyB, "--reader", device});
        const Run read = testing::Cli({"ndef", "read", "--reader", device});
        QVERIFY2(board.Finish(), board.Problem());
        QVERIFY2(write.code == 0, qPrintable(write.out + write.err));
        QVERIFY2(read.code == 0 && read.out.contains("文本（zh）门禁"), qPrintable(read.out));
    }
};

QTEST_GUILESS_MAIN(TestNdefCli)
#include "test_ndef_cli.moc"
