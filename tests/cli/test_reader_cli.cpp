// SPDX-License-Identifier: GPL-3.0-or-later
// The reader commands through the real vessaro-cli binary, against a private pcscd with two
// virtual readers and the virtual card; what a writing did is checked on the card's memory.
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "card_reading_checks.h"
#include "cards/dump_readers.h"
#include "dump_builders.h"
#include "other_program_hold.h"
#include "pcsc_fixture.h"
#include "temp_files.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using Json = nlohmann::ordered_json;
using testing::Cli;
using testing::Hex;
using testing::Run;

Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

// Sector 1 with a secret key B, sector 2 shut to every key, sector 3 with a key only the key
// file has.
CardImage Mixed() {
    CardImage image = CardImage::Filled(CardKind::OneK);
    image.SetTrailer(1, KeyFromHex("A0A1A2A3A4A5"), AccessHex("000", "000", "000", "011"),
                     KeyFromHex("B0B1B2B3B4B5"));
    image.SetTrailer(2, KeyFromHex(kKeyNobodyHas), AccessHex("000", "000", "000", "011"),
                     KeyFromHex(kKeyNobodyHas));
    image.SetTrailer(3, KeyFromHex("0A1B2C3D4E5F"), AccessHex("000", "000", "000", "001"),
                     KeyFromHex("FFFFFFFFFFFF"));
    return image;
}

// A 1K transport card's UID and sector survey before a write's first block: the UID, then a
// key load, an authentication and the trailer's read a sector.
constexpr int kSurveyApdus = 1 + 16 * 3;

// The frozen configuration: trailer bits 110, nothing of the trailer can change again.
const std::string kFrozen = AccessHex("000", "000", "000", "110");

} // namespace

class TestReaderCli : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    QTemporaryDir dir_;

    QString File(const QString& name, const std::string& content) {
        return testing::WriteFile(dir_, name, content);
    }

    // A 1K card's dump with new data and sector 1 given keys A0…, B0… and bits 011, and copies
    // of it with one fault each.
    static CardImage Wanted() {
        CardImage wanted = CardImage::Filled(CardKind::OneK);
        wanted.FillData(0x40);
        wanted.SetTrailer(1, KeyFromHex("A0A1A2A3A4A5"), AccessHex("000", "000", "000", "011"),
                          KeyFromHex("B0B1B2B3B4B5"));
        return wanted;
    }

    void WriteDumps() {
        const std::vector<std::uint8_t> bytes = Wanted().Bytes();
        File("wanted.bin", testing::Bin(bytes));
        File("partial.mct", testing::Mct(bytes, {}, {6}));
        std::vector<std::uint8_t> blocked = bytes;
        testing::SetAccess(blocked, 3, "FF078169");
        File("blocked.bin", testing::Bin(blocked));
        testing::SetAccess(blocked, 5, "00000000");
        File("blocked-twice.bin", testing::Bin(blocked));
        std::vector<std::uint8_t> badBcc = bytes;
        badBcc[4] ^= 0xFF;
        File("bad-bcc.bin", testing::Bin(badBcc));
        std::vector<std::uint8_t> frozen = bytes;
        testing::SetAccess(frozen, 1, kFrozen);
        File("frozen.bin", testing::Bin(frozen));
    }

    QStringList Expand(QStringList args) {
        for (QString& arg : args)
            arg.replace("$DIR", dir_.path());
        return args;
    }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QVERIFY(dir_.isValid());
        File("keys.txt", "# door keys\n0a1b2c3d4e5f\n");
        File("bad-keys.txt", "FFFFFFFFFFFF\nnot a key\n");
        std::vector<std::uint8_t> transport = testing::FactoryCard(cards::CardKind::OneK);
        testing::SetAccess(transport, 1, "7F078869");
        for (int i = 0; i < 6; ++i)
            transport[static_cast<std::size_t>(7 * 16 + i)] =
                static_cast<std::uint8_t>(0x0A + i * 0x11);
        File("keys-dump.mct", testing::Mct(transport)); // key A 0A1B2C3D4E5F in sector 1
        WriteDumps();
    }

    // Each row: a card on reader 0, a command, its exit status, parts of its output, and blocks
    // the card holds afterwards ("BLOCK=HEX32").
    void commands_data() {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("after");

        const CardImage transport = CardImage::Filled(CardKind::OneK);
        QTest::newRow("read: human report") << transport << QStringList{"read"} << 0
                                            << "读卡器“Virtual PCD 00 00”：1K 卡，UID C1550A7E"
                                            << "" << QStringList{};
        QTest::newRow("read: a key file's error names file and line")
            << transport << QStringList{"read", "--keys", "$DIR/bad-keys.txt"} << 65 << ""
            << "bad-keys.txt:2: 应为 12 位十六进制密码" << QStringList{};
        QTest::newRow("read: raw output refuses unknown bytes")
            << Mixed() << QStringList{"read", "-o", "$DIR/out.bin"} << 65 << "扇区 2"
            << "out.bin：未写入" << QStringList{};
        QTest::newRow("read: a fill that blocks a shut sector's trailer")
            << Mixed() << QStringList{"read", "-o", "$DIR/out.bin", "--fill", "FF"} << 2 << "读卡器"
            << "out.bin：未写入：以 FF 填充后，扇区 2：" << QStringList{};
        QTest::newRow("read: a fill that leaves the trailer valid")
            << Mixed() << QStringList{"read", "-o", "$DIR/out.bin", "--fill", "0F"} << 1 << "读卡器"
            << "" << QStringList{};
        QTest::newRow("read: output format not told by the name")
            << transport << QStringList{"read", "-o", "$DIR/out.dat"} << 64 << ""
            << "--to" << QStringList{};

        QTest::newRow("uid: the card's numbers, with no key")
            << Mixed() << QStringList{"uid"} << 0 << "十位十进制（8H10D）  3243575934   2114606529"
            << "" << QStringList{};
        QTest::newRow("uid --json")
            << transport << QStringList{"uid", "--json"} << 0
            << R"("uid":"C1550A7E","card_numbers":[{"form":"hex","value":"C1550A7E")"
            << "" << QStringList{};
        QTest::newRow("magic: a PC/SC reader cannot send the unlock")
            << transport << QStringList{"magic"} << 0 << "卡片类型：未知"
            << "" << QStringList{"0=" + QString::fromStdString(Hex(transport.BlockAt(0)))};
        QTest::newRow("magic --restore-block0: a PC/SC reader cannot reach the backdoor")
            << transport << QStringList{"magic", "--restore-block0", "$DIR/wanted.bin"} << 69 << ""
            << "读卡器“Virtual PCD 00 00”是 PC/SC 读卡器，发不出 gen1a 后门所需的原始帧"
            << QStringList{"0=" + QString::fromStdString(Hex(transport.BlockAt(0)))};
        QTest::newRow("write-trailer: keys and bits, verified")
            << transport
            << QStringList{"write-trailer", "--sector", "1", "A0A1A2A3A4A57F078869B0B1B2B3B4B5"}
            << 0 << "扇区 1 的密码块（块 7）：已校验"
            << "" << QStringList{"7=A0A1A2A3A4A57F078869B0B1B2B3B4B5"};
        QTest::newRow("write-trailer: --key-a over the card's key, bits from a preset")
            << transport << QStringList{"write-trailer", "--sector", "2",           "--preset",
                                        "transport",     "--key-a",  "c0c1c2c3c4c5"}
            << 0 << "已校验"
            << "" << QStringList{"11=C0C1C2C3C4C5FF078069FFFFFFFFFFFF"};
        QTest::newRow("write-trailer: blocking text refused")
            << transport << QStringList{"write-trailer", "--sector", "1", "--access", "FF078169"}
            << 2 << ""
            << "永久锁死" << QStringList{"7=" + QString::fromStdString(Hex(transport.BlockAt(7)))};
        QTest::newRow("write-trailer: frozen text without --yes and no terminal")
            << transport
            << QStringList{"write-trailer", "--sector", "1", "--access",
                           QString::fromStdString(kFrozen)}
            << 2 << ""
            << "--yes" << QStringList{"7=" + QString::fromStdString(Hex(transport.BlockAt(7)))};
        QTest::newRow("write-trailer: frozen text with --yes")
            << transport
            << QStringList{"write-trailer", "--sector", "1",
                           "--yes",         "--access", QString::fromStdString(kFrozen)}
            << 1 << "已校验"
            << ""
            << QStringList{"7=FFFFFFFFFFFF" + QString::fromStdString(kFrozen) + "FFFFFFFFFFFF"};
        QTest::newRow("write-trailer: no key opens the sector")
            << Mixed() << QStringList{"write-trailer", "--sector", "2", "--access", "FF078069"}
            << 77 << ""
            << "扇区 2" << QStringList{};
        QTest::newRow("write-trailer: key B writes where key A may not")
            << Mixed() << QStringList{"write-trailer", "--sector", "1", "--access", "FF078069"} << 0
            << "已校验"
            << "" << QStringList{"7=A0A1A2A3A4A5FF078069B0B1B2B3B4B5"};
        CardImage frozen = CardImage::Filled(CardKind::OneK);
        frozen.SetTrailer(1, KeyFromHex("FFFFFFFFFFFF"), kFrozen, KeyFromHex("B0B1B2B3B4B5"));
        QTest::newRow("write-trailer: access bits forbid the change")
            << frozen << QStringList{"write-trailer", "--sector", "1", "--access", "FF078069"} << 77
            << ""
            << "不允许" << QStringList{};
        QTest::newRow("write-trailer: no trailer, text or preset")
            << transport << QStringList{"write-trailer", "--sector", "1"} << 64 << ""
            << "应给出 TRAILER32、--access TEXT 或 --preset NAME" << QStringList{};
        QTest::newRow("write-trailer: no such sector on a 1K card")
            << transport << QStringList{"write-trailer", "--sector", "20", "--access", "FF078069"}
            << 64 << ""
            << "没有扇区 20" << QStringList{};
    }

    void commands() {
        QFETCH(CardImage, card);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QStringList, after);
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli(Expand(args));
        QVERIFY2(run.code == code, qPrintable(QString("%1\n%2").arg(run.code).arg(run.err)));
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        const CardImage saved = fx_.SavedImage(0);
        for (const QString& block : after) {
            const int number = block.section('=', 0, 0).toInt();
            QCOMPARE(QString::fromStdString(Hex(saved.BlockAt(number))), block.section('=', 1));
        }
    }

    // The dump written with -o holds what the card holds where the reading knew it, and
    // placeholders elsewhere; the JSON report says where it came from.
    void readMatchesTheCard_data() {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<QString>("keysFrom");
        QTest::addColumn<int>("unknownBlocks");
        QTest::newRow("1K mixed") << Mixed() << "--keys=$DIR/keys.txt" << 4;
        QTest::newRow("1K mixed, keys from a dump")
            << Mixed() << "--keys-from=$DIR/keys-dump.mct" << 4;
        CardImage large = CardImage::Filled(CardKind::FourK);
        large.SetTrailer(35, KeyFromHex(kKeyNobodyHas), AccessHex("000", "000", "000", "001"),
                         KeyFromHex(kKeyNobodyHas));
        QTest::newRow("4K, a large sector shut") << large << "" << 16;
        CardImage mini = CardImage::Filled(CardKind::Mini);
        mini.SetTrailer(2, KeyFromHex("A0A1A2A3A4A5"), AccessHex("111", "000", "000", "001"),
                        KeyFromHex("FFFFFFFFFFFF"));
        QTest::newRow("Mini, a block never readable") << mini << "" << 1;
    }

    void readMatchesTheCard() {
        QFETCH(CardImage, card);
        QFETCH(QString, keysFrom);
        QFETCH(int, unknownBlocks);
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        QStringList args = {"read", "--json", "-o", "$DIR/card.mct"};
        if (!keysFrom.isEmpty())
            args << keysFrom;
        const Run run = Cli(Expand(args));
        QVERIFY2(run.code <= 1, qPrintable(run.err));
        const Json report = Json::parse(run.out.toStdString());
        QCOMPARE(report["reader"].get<std::string>(), PcscFixture::ReaderName(0));
        QCOMPARE(report["format"].get<std::string>(), "card");
        QCOMPARE(report["uid"].get<std::string>(), ToHex(card.Uid().data(), 4));
        QCOMPARE(static_cast<int>(report["sectors"].size()), card.SectorCount());
        const QString findings = QString::fromStdString(report["findings"].dump());
        QVERIFY2(findings.contains("（读卡时未能读出）") && !findings.contains("文件"),
                 qPrintable(findings));

        std::string problem;
        const auto unknown =
            testing::UnknownBlocksOf(dir_.filePath("card.mct").toStdString(), card, problem);
        QVERIFY2(unknown, problem.c_str());
        QCOMPARE(*unknown, unknownBlocks);
        QVERIFY(fx_.RemoveCard(0));
    }

    void writeDump_data() {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("changed"); // whether the card holds the dump's sector 1 after

        QTest::newRow("every known block, verified")
            << "wanted.bin" << QStringList{} << 0 << "已校验"
            << "" << true;
        QTest::newRow("a block with unknown bytes is skipped")
            << "partial.mct" << QStringList{"--sectors", "1"} << 1 << "含未知字节"
            << "" << true;
        QTest::newRow("blocked trailer in a chosen sector")
            << "blocked.bin" << QStringList{} << 2 << ""
            << "拒绝写入：扇区 3：" << false;
        QTest::newRow("blocked trailers are named")
            << "blocked-twice.bin" << QStringList{"--sectors", "1-5"} << 2 << ""
            << "未写入任何块：扇区 3、5 有危险" << false;
        QTest::newRow("blocked trailer elsewhere is only said")
            << "blocked.bin" << QStringList{"--sectors", "0-2"} << 0 << "已校验"
            << "不写入" << true;
        QTest::newRow("bad BCC with --block0")
            << "bad-bcc.bin" << QStringList{"--block0"} << 2 << ""
            << "BCC" << false;
        QTest::newRow("frozen trailer without --yes") << "frozen.bin" << QStringList{} << 2 << ""
                                                      << "--yes" << false;
        QTest::newRow("a bad --sectors list")
            << "wanted.bin" << QStringList{"--sectors", "1,x"} << 64 << ""
            << "--sectors" << false;
        // A script's empty variable must not stand for the whole card.
        QTest::newRow("an empty --sectors list")
            << "wanted.bin" << QStringList{"--sectors", ""} << 64 << ""
            << "--sectors: 扇区列表为空" << false;
    }

    void writeDump() {
        QFETCH(QString, dump);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, changed);
        const CardImage card = CardImage::Filled(CardKind::OneK);
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli(QStringList{"write", dir_.filePath(dump)} + options);
        QVERIFY2(run.code == code,
                 qPrintable(QString("%1\n%2%3").arg(run.code).arg(run.out, run.err)));
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QVERIFY(fx_.RemoveCard(0));
        const CardImage saved = fx_.SavedImage(0);
        const std::string written =
            "A0A1A2A3A4A5" + AccessHex("000", "000", "000", "011") + "B0B1B2B3B4B5";
        QCOMPARE(Hex(saved.BlockAt(7)) == written, changed);
        QCOMPARE(saved.BlockAt(0), card.BlockAt(0));
    }

    // With a terminal, a freezing text is asked about there; only "yes" writes it.
    void frozenAskedAtTheTerminal_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        QTest::newRow("yes") << QByteArray("yes\n") << 1;
        QTest::newRow("no") << QByteArray("n\n") << 2;
    }

    void frozenAskedAtTheTerminal() {
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("script(1) is needed for a terminal");
        const CardImage card = CardImage::Filled(CardKind::OneK);
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        QProcess process;
        const QString command = QString("%1 write-trailer --sector 1 --access %2")
                                    .arg(VESSARO_CLI, QString::fromStdString(kFrozen));
        process.start("script", {"-qec", command, "/dev/null"});
        QByteArray prompt;
        while (!prompt.contains("yes") && process.waitForReadyRead(20000))
            prompt += process.readAll();
        QVERIFY2(prompt.contains("yes"), prompt.constData());
        process.write(answer);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), code);
        QVERIFY(fx_.RemoveCard(0));
        const bool written = Hex(fx_.SavedImage(0).BlockAt(7)).substr(12, 8) == kFrozen;
        QCOMPARE(written, code == 1);
    }

    // A device LIBNFC_DEVICE names is one the user named: one that cannot be opened is said,
    // by name and why, though pcscd runs and its reader holds a card, which is left alone.
    void namedDeviceMissingWhilePcscdRuns() {
        QVERIFY2(fx_.InsertCard(0, CardImage::Filled(CardKind::OneK)), fx_.Problem());
        fx_.ClearApduTrace(0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LIBNFC_DEVICE", "pn532_uart:/dev/vessaro-no-such-port");
        for (const QStringList& args : {QStringList{"readers"}, QStringList{"read"}}) {
            const Run run = Cli(args, environment);
            QCOMPARE(run.code, 69);
            QVERIFY2(run.err.contains(
                         "读卡器“pn532_uart:/dev/vessaro-no-such-port”无法打开：没有这个设备"),
                     qPrintable(run.err));
        }
        QCOMPARE(fx_.ApduCount(0), 0);
        QVERIFY(fx_.RemoveCard(0));
    }

    void pulledMidway_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("pullAfter");
        QTest::addColumn<bool>("refused"); // the next command answered 63 00, as many readers do
        QTest::addColumn<QString>("err");
        QTest::newRow("mid-read") << QStringList{"read"} << 40 << false << "卡片已离开";
        // The UID, the survey of sector 1 (load, authenticate, read the trailer), then
        // authenticate, write block 4, read it back, write block 5.
        const QStringList write = {"write", "$DIR/wanted.bin", "--sectors", "1"};
        const QString block5 = "写入块 5 时中断，该块的内容未知（可能已写入）；此前已写入块 4";
        QTest::newRow("mid-write") << write << 7 << false << block5;
        QTest::newRow("mid-write, 63 00 to the write") << write << 7 << true << block5;
        QTest::newRow("mid-write, 63 00 to the read-back")
            << write << 6 << true
            << "写入块 4 时中断，该块的内容未知（可能已写入）；此前没有写入任何块";
    }

    void pulledMidway() {
        QFETCH(QStringList, args);
        QFETCH(int, pullAfter);
        QFETCH(bool, refused);
        QFETCH(QString, err);
        CardOptions options;
        options.pullAfterApdus = pullAfter;
        options.refuseWhenPulled = refused;
        QVERIFY2(fx_.InsertCard(0, CardImage::Filled(CardKind::OneK), options), fx_.Problem());
        const Run run = Cli(Expand(args));
        QCOMPARE(run.code, 74);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QVERIFY(fx_.WaitCardGone(0));
    }

    // The keys a reading found, saved as a key file: a comment with the card's UID and the
    // date, one key a line; --keys reads it back and opens what it opened.
    void saveKeys() {
        QVERIFY2(fx_.InsertCard(0, Mixed()), fx_.Problem());
        const QString saved = dir_.filePath("found.keys");
        const Run first = Cli(
            Expand({"read", "--keys=$DIR/keys.txt", "--save-keys", saved, "-o", "$DIR/first.mct"}));
        QVERIFY2(first.code <= 1, qPrintable(first.err));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).startsWith("# ") && lines.value(0).contains("C1550A7E") &&
                     lines.value(0).contains(QDate::currentDate().toString(Qt::ISODate)),
                 qPrintable(lines.value(0)));
        QCOMPARE(lines.mid(1),
                 (QStringList{"FFFFFFFFFFFF", "A0A1A2A3A4A5", "B0B1B2B3B4B5", "0A1B2C3D4E5F"}));
        // A card's keys are its secrets: nobody but the user may read the new file.
        QCOMPARE(file.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions{});
        // The saved keys first: the key file's own key opens sector 3 again.
        const Run again = Cli(Expand({"read", "--keys", saved, "-o", "$DIR/again.mct"}));
        QVERIFY2(again.code <= 1, qPrintable(again.err));
        QFile one(dir_.filePath("first.mct")), two(dir_.filePath("again.mct"));
        QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
        QCOMPARE(two.readAll(), one.readAll());
        const Run unwritable = Cli({"read", "--save-keys", dir_.filePath("no/such/dir/k.keys")});
        QCOMPARE(unwritable.code, 73);
        QVERIFY(fx_.RemoveCard(0));
    }

    // On a terminal the reader commands say on standard error where they are and, at the end,
    // how long it took and how many commands went to the card; never with --json, never where
    // standard error is no terminal.
    void progressOnATerminal_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("doing"); // empty: nothing shown
        QTest::newRow("read") << "read"
                              << "读卡";
        QTest::newRow("read --json") << "read --json"
                                     << "";
        QTest::newRow("write-trailer") << "write-trailer --sector 1 --access FF078069"
                                       << "写密码块";
        QTest::newRow("write") << "write $DIR/wanted.bin --sectors 1"
                               << "写卡";
    }

    void progressOnATerminal() {
        QFETCH(QString, args);
        QFETCH(QString, doing);
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("script(1) is needed for a terminal");
        QVERIFY2(fx_.InsertCard(0, CardImage::Filled(CardKind::OneK)), fx_.Problem());
        const QString expanded = Expand({args}).front();
        QProcess process;
        process.start("script", {"-qec", QString("%1 %2").arg(VESSARO_CLI, expanded), "/dev/null"});
        QVERIFY(process.waitForFinished(30000));
        const QString terminal = QString::fromUtf8(process.readAll());
        QVERIFY2(process.exitCode() <= 1, qPrintable(terminal));
        if (doing.isEmpty()) {
            QVERIFY2(!terminal.contains("扇区 0（共") && !terminal.contains("用时"),
                     qPrintable(terminal));
        } else {
            const QRegularExpression at("\r\x1b\\[K" + doing +
                                        "：扇区 [0-9]+（共 16 个），还有 [0-9]+ 个密码待试");
            QVERIFY2(terminal.contains(at), qPrintable(terminal));
            const QRegularExpression last(doing + "完成：用时 [0-9.]+ 秒，发送 [0-9]+ 条命令\r?\n");
            QVERIFY2(terminal.contains(last), qPrintable(terminal));
        }
        const Run piped = Cli(expanded.split(' '));
        QVERIFY2(!piped.err.contains("用时") && !piped.err.contains("\x1b"), qPrintable(piped.err));
        QVERIFY(fx_.RemoveCard(0));
    }

    void readersAndWaiting() {
        QVERIFY2(fx_.InsertCard(1, CardImage::Filled(CardKind::Mini)), fx_.Problem());
        const Run listed = Cli({"readers", "--json"});
        QCOMPARE(listed.code, 0);
        const Json readers = Json::parse(listed.out.toStdString())["readers"];
        QCOMPARE(readers.size(), std::size_t{2});
        QVERIFY(readers[0]["card"].is_null());
        QCOMPARE(readers[1]["card"].get<std::string>(), "Mini");
        QVERIFY(Cli({"readers"}).out.contains("M1 Mini 卡"));

        // Without --reader: the one holding a card.
        QVERIFY(Cli({"read"}).out.contains("读卡器“Virtual PCD 00 01”：Mini 卡"));
        const Run none = Cli({"read", "--reader", "00 00", "--wait", "1"});
        QCOMPARE(none.code, 69);
        QVERIFY2(none.err.contains("读卡器“Virtual PCD 00 00”中没有卡片（已等待 1 秒）"),
                 qPrintable(none.err));
        const Run unknown = Cli({"read", "--reader", "ACR122"});
        QCOMPARE(unknown.code, 69);
        QVERIFY(unknown.err.contains("没有名称含“ACR122”的读卡器"));
        QVERIFY(fx_.RemoveCard(1));
        const Run empty = Cli({"read"});
        QCOMPARE(empty.code, 69);
        QVERIFY2(empty.err.contains("都没有卡片"), qPrintable(empty.err));
    }

    // While another program holds the card a write waits for it: it writes once the card is
    // let go, and when it is not let go in time it says so (69) and leaves the card alone.
    void cardHeldByAnotherProgram() {
        const CardImage card = CardImage::Filled(CardKind::OneK);
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const std::string written =
            "A0A1A2A3A4A5" + AccessHex("000", "000", "000", "011") + "B0B1B2B3B4B5";
        auto other = std::make_unique<OtherProgramsHold>(PcscFixture::ReaderName(0));
        QVERIFY2(other->Held(), other->Error());
        QElapsedTimer timer;
        timer.start();
        const Run refused = Cli({"write", dir_.filePath("wanted.bin")});
        QCOMPARE(refused.code, 69);
        QVERIFY2(refused.err.contains("读卡器“Virtual PCD 00 00”中的卡片正被另一个程序使用（已等"
                                      "待 5 秒）"),
                 qPrintable(refused.err));
        QVERIFY(timer.elapsed() >= 5000);
        QVERIFY2(
            refused.err.startsWith("vessaro-cli write: 读卡器“Virtual PCD 00 00”中的卡片正被另一个"
                                   "程序使用，最多等待 5 秒……\n"),
            qPrintable(refused.err));
        QCOMPARE(fx_.SavedImage(0).BlockAt(7), card.BlockAt(7));
        const Run listed = Cli({"readers"});
        QVERIFY2(listed.out.contains("卡片正被另一个程序使用"), qPrintable(listed.out));
        const Json busy = Json::parse(Cli({"readers", "--json"}).out.toStdString())["readers"];
        QVERIFY(busy[0]["in_use"].get<bool>() && !busy[1]["in_use"].get<bool>());

        QProcess waiting;
        waiting.start(QStringLiteral(VESSARO_CLI), {"write", dir_.filePath("wanted.bin")});
        QVERIFY(waiting.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(waiting.state(), QProcess::Running);
        other.reset();
        QVERIFY(waiting.waitForFinished(30000));
        QVERIFY2(waiting.exitCode() == 0, waiting.readAllStandardError().constData());
        QCOMPARE(Hex(fx_.SavedImage(0).BlockAt(7)), written);
        QVERIFY(fx_.RemoveCard(0));
    }

    // Two programs writing one card at once, each with keys to try (so each resets the card
    // after a wrong one): the second waits for the first, never takes the other's reset for a
    // pull or the other's trailer for a mismatch, and the card ends holding one dump whole.
    void twoProgramsWriteAtOnce() {
        CardImage second = CardImage::Filled(CardKind::OneK);
        second.FillData(0x5A);
        second.SetTrailer(1, KeyFromHex("D3F7D3F7D3F7"), AccessHex("000", "000", "000", "011"),
                          KeyFromHex("000000000000"));
        File("second.bin", testing::Bin(second.Bytes()));
        // Block 0 is not written.
        const auto beyondBlock0 = [](const CardImage& image) {
            const std::vector<std::uint8_t> bytes = image.Bytes();
            return std::vector<std::uint8_t>(bytes.begin() + 16, bytes.end());
        };
        QVERIFY2(fx_.InsertCard(0, CardImage::Filled(CardKind::OneK)), fx_.Problem());
        for (int round = 0; round < 4; ++round) {
            QProcess writers[2];
            writers[0].start(QStringLiteral(VESSARO_CLI), {"write", dir_.filePath("wanted.bin")});
            writers[1].start(QStringLiteral(VESSARO_CLI), {"write", dir_.filePath("second.bin")});
            for (QProcess& writer : writers) {
                QVERIFY(writer.waitForFinished(60000));
                const QString err = QString::fromUtf8(writer.readAllStandardError());
                QVERIFY2(
                    writer.exitCode() == 0 ||
                        (writer.exitCode() == 69 && err.contains("正被另一个程序使用")),
                    qPrintable(
                        QString("round %1: %2 %3").arg(round).arg(writer.exitCode()).arg(err)));
            }
            const std::vector<std::uint8_t> held = beyondBlock0(fx_.SavedImage(0));
            QVERIFY2(held == beyondBlock0(Wanted()) || held == beyondBlock0(second),
                     qPrintable(QString("round %1: the card holds neither dump").arg(round)));
        }
        QVERIFY(fx_.RemoveCard(0));
    }

    // A signal in the middle of a write stops it at the next block: what was written is said,
    // each block said verified holds the dump, no block after them was touched, and the
    // program ends as the signal ends one.
    void signalledMidWrite_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalledMidWrite() {
        QFETCH(int, signal);
        CardOptions slow;
        slow.answerDelayMs = 10;
        const CardImage card = CardImage::Filled(CardKind::OneK);
        QVERIFY2(fx_.InsertCard(0, card, slow), fx_.Problem());
        fx_.ClearApduTrace(0);
        QProcess writing;
        writing.start(QStringLiteral(VESSARO_CLI),
                      {"write", dir_.filePath("wanted.bin"), "--json"});
        QVERIFY(writing.waitForStarted());
        // The UID and the survey of the 16 sectors come first; then the writing.
        while (fx_.ApduCount(0) < kSurveyApdus + 20 && writing.state() == QProcess::Running)
            QTest::qWait(5);
        QCOMPARE(writing.state(), QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(writing.processId()), signal), 0);
        QVERIFY(writing.waitForFinished(30000));
        QCOMPARE(writing.exitStatus(), QProcess::CrashExit);
        QCOMPARE(writing.exitCode(), signal);
        const QString err = QString::fromUtf8(writing.readAllStandardError());
        QVERIFY2(err.contains("已按要求停止；此前已写入块 1、2、4、5、6") &&
                     err.contains(QString("收到 %1，已停止").arg(QTest::currentDataTag())),
                 qPrintable(err));
        const Json result = Json::parse(writing.readAllStandardOutput().toStdString());
        const CardImage held = fx_.SavedImage(0);
        const CardImage wanted = Wanted();
        std::set<int> verified;
        for (const Json& block : result["blocks"]) {
            const std::string state = block["state"];
            QVERIFY2(state == "verified" || state == "unchanged" || state == "skipped",
                     state.c_str());
            if (state == "verified")
                verified.insert(block["block"].get<int>());
        }
        QVERIFY(!verified.empty() && *verified.rbegin() < 63);
        for (int block = 1; block < 64; ++block) {
            const CardImage& expected = verified.contains(block) ? wanted : card;
            QVERIFY2(held.BlockAt(block) == expected.BlockAt(block),
                     qPrintable(QString("block %1").arg(block)));
        }
        QVERIFY(fx_.RemoveCard(0));
    }

    // Last: the service goes away for good, first in the middle of a reading.
    void serviceNotRunning() {
        CardImage shut = CardImage::Filled(CardKind::OneK);
        for (int sector = 0; sector < shut.SectorCount(); ++sector)
            shut.SetTrailer(sector, KeyFromHex(kKeyNobodyHas), "FF078069",
                            KeyFromHex(kKeyNobodyHas));
        QVERIFY2(fx_.InsertCard(0, shut), fx_.Problem());
        QProcess reading;
        QElapsedTimer timer;
        timer.start();
        reading.start(QStringLiteral(VESSARO_CLI), {"read"});
        QVERIFY(reading.waitForStarted());
        while (fx_.ApduCount(0) < 20)
            QTest::qWait(10);
        QVERIFY(fx_.StopPcscd());
        QVERIFY(reading.waitForFinished(20000));
        qInfo("read stopped after %lld ms", static_cast<long long>(timer.elapsed()));
        QCOMPARE(reading.exitCode(), 74);
        const QString said = QString::fromUtf8(reading.readAllStandardError());
        QVERIFY2(said.contains("PC/SC 服务（pcscd）已停止"), qPrintable(said));

        for (const QStringList& args : {QStringList{"readers"}, QStringList{"read"}}) {
            const Run run = Cli(args);
            QCOMPARE(run.code, 69);
            QVERIFY2(run.err.contains("PC/SC 服务（pcscd）未运行"), qPrintable(run.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestReaderCli)
#include "test_reader_cli.moc"
