// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli clone through the real binary: a dump onto a gen1a and a gen2 card on the PN532
// emulator, onto an ordinary and a gen2 card on a PC/SC reader, from one card to another, with
// the refusals before anything is written and a card pulled mid-way, then cloned again.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <set>

#include "card_reading_checks.h"
#include "dump_builders.h"
#include "pcsc_fixture.h"
#include "pn532_fixture.h"
#include "temp_files.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using vessaro::testing::pn532::BoardOptions;
using vessaro::testing::pn532::Pn532Fixture;
using Json = nlohmann::ordered_json;
using testing::Run;

Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

// The card being copied: another UID, data in every block, sector 1 with keys of its own.
CardImage Source(CardKind kind = CardKind::OneK) {
    CardImage card = CardImage::Transport(kind, {0x11, 0x22, 0x33, 0x44});
    card.FillData(0x40);
    card.SetTrailer(1, KeyFromHex("A0A1A2A3A4A5"), AccessHex("000", "000", "000", "011"),
                    KeyFromHex("4B1D0C3E5F72"));
    return card;
}

long BlocksDiffering(const CardImage& card, const CardImage& other) {
    long differing = 0;
    for (int block = 0; block < CardImage::TrailerBlock(15) + 1; ++block)
        differing += card.BlockAt(block) == other.BlockAt(block) ? 0 : 1;
    return differing;
}

std::string BlockHex(const CardImage& card, int block) {
    const Block bytes = card.BlockAt(block);
    return ToHex(bytes.data(), bytes.size());
}

// Why the trace breaks the rule for block 0, empty when it keeps it: block 0 is read only in
// sector 0 opened by the authentication before it, and written only after a read of it the
// card answered.
std::string BlockZeroFault(const std::vector<std::string>& trace) {
    int openedBlock = -1;
    bool readAnswered = false;
    for (const std::string& line : trace) {
        if (line.starts_with("FF 86 00 00 05 01 00 "))
            openedBlock = std::stoi(line.substr(21, 2), nullptr, 16);
        if (line.starts_with("FF B0 00 00 ")) {
            if (openedBlock < 0 || openedBlock > 3)
                return "block 0 read with sector 0 not opened: " + line;
            readAnswered = line.ends_with("90 00");
        }
        if (line.starts_with("FF D6 00 00 ") && !readAnswered)
            return "block 0 written without a read of it answered first: " + line;
    }
    return "";
}

} // namespace

class TestCloneCli : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    QTemporaryDir dir_;

    QString SaveSource(const QString& name, const CardImage& card) {
        return testing::WriteFile(dir_, name, testing::Bin(card.Bytes()));
    }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QVERIFY(dir_.isValid());
    }

    // A dump onto a gen1a or gen2 card through libnfc: block 0 last, the card read again and
    // compared whole.
    void dumpOntoMagicCards_data() {
        QTest::addColumn<QString>("magic");
        QTest::newRow("gen1a") << "gen1a";
        QTest::newRow("gen2") << "gen2";
    }

    void dumpOntoMagicCards() {
        QFETCH(QString, magic);
        const QString source = SaveSource("source.bin", Source());
        Pn532Fixture board;
        BoardOptions options;
        options.magic = magic.toStdString();
        QVERIFY2(board.Start(CardImage::Transport(CardKind::OneK), options), board.Problem());
        const Run run = testing::Cli(
            {"clone", source, "--to-reader", QString::fromStdString(board.Connstring()), "--yes"});
        const auto trace = board.Trace();
        QVERIFY2(board.Finish(), board.Problem());
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("已克隆，已校验"), qPrintable(run.out));
        QVERIFY(board.SavedImage() == Source());
        // Block 0 went last: no write of anything after it but the reading again.
        int lastWrite = -1, block0 = -1;
        for (int i = 0; i < static_cast<int>(trace.size()); ++i) {
            const std::string& line = trace[static_cast<std::size_t>(i)];
            if (line.starts_with("D4 40 01 A0") || line.starts_with("D4 42 A0"))
                lastWrite = i;
            if (line.starts_with("D4 40 01 A0 00") || line.starts_with("D4 42 A0 00"))
                block0 = i;
        }
        QVERIFY(block0 >= 0);
        QVERIFY2(block0 >= lastWrite - 1, "block 0 was not the last block written");
    }

    // An ordinary card takes everything but block 0, and says so; a gen2 card on a PC/SC
    // reader takes block 0 by an ordinary write.
    void dumpOntoPcscCards_data() {
        QTest::addColumn<bool>("block0Writable");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("ordinary card") << false << 1 << "普通卡不接受块 0";
        QTest::newRow("gen2 card") << true << 0 << "已克隆，已校验";
    }

    void dumpOntoPcscCards() {
        QFETCH(bool, block0Writable);
        QFETCH(int, code);
        QFETCH(QString, said);
        const QString source = SaveSource("source.bin", Source());
        CardOptions options;
        options.block0Writable = block0Writable;
        QVERIFY2(fx_.InsertCard(0, CardImage::Transport(CardKind::OneK), options), fx_.Problem());
        const Run run = testing::Cli({"clone", source, "--to-reader",
                                      QString::fromStdString(PcscFixture::ReaderName(0)), "--yes"});
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == code, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(said), qPrintable(run.out));
        const CardImage after = fx_.SavedImage(0);
        for (int block = 1; block < 64; ++block)
            QCOMPARE(BlockHex(after, block), BlockHex(Source(), block));
        QCOMPARE(BlockHex(after, 0),
                 BlockHex(block0Writable ? Source() : CardImage::Transport(CardKind::OneK), 0));
    }

    // Block 0 is read in sector 0 opened again after the rest was written, and never written
    // blind: a card holding it already is left as it is, and one no given key may read it on is
    // left unwritten.
    void blockZeroReadBeforeWriting_data() {
        QTest::addColumn<CardImage>("target");
        QTest::addColumn<bool>("block0Writable");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("block0Cloned");
        QTest::newRow("a gen2 card cloned before")
            << Source() << true << QStringList{} << 0 << "已克隆，已校验" << true;
        QTest::newRow("an ordinary card of the source's UID")
            << Source() << false << QStringList{} << 0 << "已克隆，已校验" << true;
        // Block 0 may be read and written with key B alone, a key the run does not know.
        CardImage keyBOnly = CardImage::Transport(CardKind::OneK);
        keyBOnly.SetTrailer(0, KeyFromHex("FFFFFFFFFFFF"), AccessHex("011", "000", "000", "011"),
                            KeyFromHex("5C8FF9990DA2"));
        QTest::newRow("block 0 unreadable with the keys known")
            << keyBOnly << true << QStringList{"--uid-only"} << 1 << "读得出块 0" << false;
        QTest::newRow("block 0 read and written with a key given")
            << keyBOnly << true << QStringList{"--uid-only", "--keys", "KEYFILE"} << 0
            << "已克隆，已校验" << true;
    }

    void blockZeroReadBeforeWriting() {
        QFETCH(CardImage, target);
        QFETCH(bool, block0Writable);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(bool, block0Cloned);
        const QString source = SaveSource("source.bin", Source());
        extra.replaceInStrings("KEYFILE", testing::WriteFile(dir_, "keys.txt", "5C8FF9990DA2\n"));
        CardOptions options;
        options.block0Writable = block0Writable;
        QVERIFY2(fx_.InsertCard(0, target, options), fx_.Problem());
        const Run run = testing::Cli(QStringList{"clone", source, "--yes"} + extra);
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == code, qPrintable(run.out + run.err));
        QVERIFY2((run.out + run.err).contains(said), qPrintable(run.out + run.err));
        const std::string fault = BlockZeroFault(fx_.ApduTrace(0));
        QVERIFY2(fault.empty(), fault.c_str());
        QCOMPARE(BlockHex(fx_.SavedImage(0), 0), BlockHex(block0Cloned ? Source() : target, 0));
    }

    // Refused before anything is written: the card stays as it was.
    void refusedBeforeWriting_data() {
        QTest::addColumn<CardImage>("source");
        QTest::addColumn<QString>("said");
        CardImage fourK = Source(CardKind::FourK);
        QTest::newRow("a 4K with data past sector 15 onto a 1K") << fourK << "放不下";
        CardImage badBcc = Source();
        Block block0 = badBcc.BlockAt(0);
        block0[4] ^= 0xFF;
        badBcc.SetBlock(0, block0);
        QTest::newRow("a block 0 with a wrong BCC") << badBcc << "BCC";
        CardImage sevenByte = Source();
        sevenByte.SetBlock(0, "04A1B2C3D5E5F6084400621A2B3C4D5E");
        QTest::newRow("a 7-byte UID onto a 4-byte card") << sevenByte << "7 字节";
    }

    void refusedBeforeWriting() {
        QFETCH(CardImage, source);
        QFETCH(QString, said);
        const QString file = SaveSource("refused.bin", source);
        CardOptions options;
        options.block0Writable = true;
        const CardImage target = CardImage::Transport(CardKind::OneK);
        QVERIFY2(fx_.InsertCard(0, target, options), fx_.Problem());
        const Run run = testing::Cli({"clone", file, "--yes"});
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == 2, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QVERIFY(fx_.SavedImage(0) == target);
    }

    // A 4K dump whose sectors past 15 are as a transport card has them fits a 1K card.
    void fourKOfTransportSectorsOntoOneK() {
        CardImage source = CardImage::Transport(CardKind::FourK, {0x11, 0x22, 0x33, 0x44});
        CardImage oneK = Source();
        for (int block = 1; block < 64; ++block)
            source.SetBlock(block, oneK.BlockAt(block));
        // Block 0 of a 1K, as the 1K card this dump was taken from answers.
        source.SetBlock(0, oneK.BlockAt(0));
        const QString file = SaveSource("four-k.bin", source);
        CardOptions options;
        options.block0Writable = true;
        QVERIFY2(fx_.InsertCard(0, CardImage::Transport(CardKind::OneK), options), fx_.Problem());
        const Run run = testing::Cli({"clone", file, "--yes"});
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY(fx_.SavedImage(0) == oneK);
    }

    // A card read on one reader, cloned onto the card on the other.
    void cardOntoCard() {
        CardOptions writable;
        writable.block0Writable = true;
        QVERIFY2(fx_.InsertCard(0, Source(), {}), fx_.Problem());
        QVERIFY2(fx_.InsertCard(1, CardImage::Transport(CardKind::OneK), writable), fx_.Problem());
        const QString keys = testing::WriteFile(dir_, "keys.txt", "4B1D0C3E5F72\n");
        const Run run = testing::Cli(
            {"clone", "--from-reader", QString::fromStdString(PcscFixture::ReaderName(0)),
             "--to-reader", QString::fromStdString(PcscFixture::ReaderName(1)), "--keys", keys,
             "--yes"});
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(fx_.RemoveCard(1), fx_.Problem());
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("已克隆，已校验"), qPrintable(run.out));
        QVERIFY(fx_.SavedImage(1) == Source());
    }

    // A card on a PC/SC reader cloned onto a gen1a card on a PN532 board.
    void cardOntoGen1aCard() {
        QVERIFY2(fx_.InsertCard(0, Source(), {}), fx_.Problem());
        Pn532Fixture board;
        BoardOptions gen1a;
        gen1a.magic = "gen1a";
        QVERIFY2(board.Start(CardImage::Transport(CardKind::OneK), gen1a), board.Problem());
        const QString keys = testing::WriteFile(dir_, "keys.txt", "4B1D0C3E5F72\n");
        const Run run = testing::Cli(
            {"clone", "--from-reader", QString::fromStdString(PcscFixture::ReaderName(0)),
             "--to-reader", QString::fromStdString(board.Connstring()), "--keys", keys, "--yes"});
        QVERIFY2(board.Finish(), board.Problem());
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == 0 && run.out.contains("已克隆，已校验"),
                 qPrintable(run.out + run.err));
        QVERIFY(board.SavedImage() == Source());
    }

    // --uid-only: block 0 alone, the rest of the card as it was.
    void uidOnly() {
        const QString source = SaveSource("source.bin", Source());
        CardOptions writable;
        writable.block0Writable = true;
        CardImage target = CardImage::Transport(CardKind::OneK);
        target.FillData(0x10);
        QVERIFY2(fx_.InsertCard(0, target, writable), fx_.Problem());
        const Run run = testing::Cli({"clone", source, "--uid-only", "--yes"});
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(run.code == 0 && run.out.contains("已克隆，已校验"),
                 qPrintable(run.out + run.err));
        CardImage expected = target;
        expected.SetBlock(0, Source().BlockAt(0));
        QVERIFY(fx_.SavedImage(0) == expected);
    }

    // One reader: the source read, then taken away and the target laid on in its place.
    void oneReaderSourceThenTarget() {
        CardOptions writable;
        writable.block0Writable = true;
        const QString keys = testing::WriteFile(dir_, "keys.txt", "4B1D0C3E5F72\n");
        QVERIFY2(fx_.InsertCard(0, Source(), {}), fx_.Problem());
        QProcess process;
        process.start(QStringLiteral(VESSARO_CLI),
                      {"clone", "--from-reader", QString::fromStdString(PcscFixture::ReaderName(0)),
                       "--keys", keys, "--yes"});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("放上目标卡"),
                                 15000);
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY2(fx_.InsertCard(0, CardImage::Transport(CardKind::OneK), writable), fx_.Problem());
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0 && out.contains("已克隆，已校验"),
                 qPrintable(out + QString::fromUtf8(err + process.readAllStandardError())));
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        QVERIFY(fx_.SavedImage(0) == Source());
    }

    // Pulled after every ninth command, and after each command of the block 0 write (opening
    // sector 0, the look at block 0, the write and its read back): said which sectors the card
    // holds; cloned again, it is finished.
    void pulledThenRunAgain() {
        const QString source = SaveSource("source.bin", Source());
        CardOptions writable;
        writable.block0Writable = true;
        // The first run's commands, to pull the card after each of them in turn.
        QVERIFY2(fx_.InsertCard(0, CardImage::Transport(CardKind::OneK), writable), fx_.Problem());
        QCOMPARE(testing::Cli({"clone", source, "--yes"}).code, 0);
        QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
        const int commands = fx_.ApduCount(0);
        QVERIFY(commands > 50);
        const auto clean = fx_.ApduTrace(0);
        const auto writesBlock0 = [](const std::string& line) {
            return line.starts_with("FF D6 00 00 ");
        };
        const auto block0 = std::find_if(clean.begin(), clean.end(), writesBlock0);
        QVERIFY(block0 != clean.end());
        const auto lastOther = std::find_if(std::make_reverse_iterator(block0), clean.rend(),
                                            [](const auto& l) { return l.starts_with("FF D6"); });
        QVERIFY(lastOther != clean.rend());
        std::set<int> pulls;
        for (int pull = 10; pull < commands; pull += 9)
            pulls.insert(pull);
        // From the read back of the last other block to that of block 0.
        for (auto line = lastOther.base(); line <= block0 + 1 && line != clean.end(); ++line)
            pulls.insert(static_cast<int>(line - clean.begin()) + 1);
        for (const int pull : pulls) {
            CardOptions options = writable;
            options.pullAfterApdus = pull;
            QVERIFY2(fx_.InsertCard(0, CardImage::Transport(CardKind::OneK), options),
                     fx_.Problem());
            const Run broken = testing::Cli({"clone", source, "--yes"});
            QVERIFY2(fx_.WaitCardGone(0), fx_.Problem());
            QVERIFY2(broken.code != 0, qPrintable(QString::number(pull) + broken.out));
            const CardImage half = fx_.SavedImage(0);
            // A card changed and not finished says what it holds and that a run finishes it.
            if (!(half == CardImage::Transport(CardKind::OneK)) && !(half == Source()))
                QVERIFY2(broken.code == 74 && broken.err.contains("再运行一次即可完成"),
                         qPrintable(QString("pulled after %1: %2").arg(pull).arg(broken.err)));
            QVERIFY2(fx_.InsertCard(0, half, writable), fx_.Problem());
            fx_.ClearApduTrace(0);
            const Run again = testing::Cli({"clone", source, "--yes"});
            QVERIFY2(fx_.RemoveCard(0), fx_.Problem());
            QVERIFY2(
                again.code == 0,
                qPrintable(QString("pulled after %1: %2%3").arg(pull).arg(again.out, again.err)));
            QVERIFY(fx_.SavedImage(0) == Source());
            // Run again, it writes only the blocks the card did not hold yet, and says which
            // sectors it left as they were.
            const auto trace = fx_.ApduTrace(0);
            const auto writes = std::count_if(trace.begin(), trace.end(),
                                              [](const auto& l) { return l.starts_with("FF D6"); });
            QCOMPARE(writes, BlocksDiffering(half, Source()));
            if (half.BlockAt(3) == Source().BlockAt(3) && half.BlockAt(7) == Source().BlockAt(7))
                QVERIFY2(again.out.contains(
                             QRegularExpression("(扇区 0、1[、0-9]* |各扇区)与卡上相同，未写入")),
                         qPrintable(again.out));
        }
    }

    // A transport 1K onto a gen1a card: at most 1.2 times the commands of writing the same
    // dump, and one reading.
    void cloneBudget() {
        CardImage source = CardImage::Transport(CardKind::OneK, {0x11, 0x22, 0x33, 0x44});
        const QString file = SaveSource("transport.bin", source);
        BoardOptions gen1a;
        gen1a.magic = "gen1a";
        const auto count = [](const std::vector<std::string>& trace) {
            return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const auto& l) {
                return l.starts_with("D4 40 ") || l.starts_with("D4 42 ");
            }));
        };
        int write = 0, read = 0, clone = 0;
        for (const QStringList& args : {QStringList{"write", file, "--yes"}, QStringList{"read"},
                                        QStringList{"clone", file, "--yes"}}) {
            Pn532Fixture board;
            QVERIFY2(board.Start(CardImage::Transport(CardKind::OneK), gen1a), board.Problem());
            const Run run =
                testing::Cli(args + QStringList{args[0] == "clone" ? "--to-reader" : "--reader",
                                                QString::fromStdString(board.Connstring())});
            const int sent = count(board.Trace());
            QVERIFY2(board.Finish(), board.Problem());
            QVERIFY2(run.code == 0, qPrintable(args.join(' ') + run.out + run.err));
            (args[0] == "write" ? write : args[0] == "read" ? read : clone) = sent;
        }
        qInfo("clone %d commands; write %d, read %d: limit %.1f", clone, write, read,
              1.2 * write + read);
        QVERIFY(clone <= 1.2 * write + read);
    }
};

QTEST_GUILESS_MAIN(TestCloneCli)
#include "test_clone_cli.moc"
