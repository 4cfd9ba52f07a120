// SPDX-License-Identifier: GPL-3.0-or-later
// issue and format through the real vessaro-cli binary, against the private pcscd with two
// virtual readers: cards laid on and taken away as a person does, what each card holds checked
// in its memory, and the log read back.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_reading_checks.h"
#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "issuing/key_diversification.h"
#include "pcsc_fixture.h"
#include "temp_files.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using Json = nlohmann::ordered_json;
using testing::Cli;
using testing::Hex;
using testing::Run;

namespace {

// A run of issue in the background, driven card by card.
class Batch {
public:
    explicit Batch(const QStringList& args) {
        process_.start(QStringLiteral(VESSARO_CLI), QStringList{"issue", "--json"} + args);
        process_.closeWriteChannel();
    }
    ~Batch() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Waits until it says it waits for a card for the n-th time (from 1).
    bool WaitingFor(int n) {
        return Until([&] { return err_.count("等待卡片") >= n; });
    }
    // Waits for the n-th card's line (from 1) and gives it.
    Json Card(int n) {
        if (!Until([&] { return Lines().size() >= static_cast<std::size_t>(n); }))
            return Json();
        return Json::parse(Lines()[static_cast<std::size_t>(n - 1)]);
    }
    int Finish() {
        if (!process_.waitForFinished(20000))
            return -1;
        Take();
        return process_.exitCode();
    }
    // As Ctrl+C would: the run stops between cards with a summary.
    int Interrupt() {
        process_.terminate();
        return Finish();
    }
    const QString& Err() const { return err_; }

private:
    template <typename Done> bool Until(Done done) {
        for (int waited = 0; waited < 200 && !done(); ++waited) {
            process_.waitForReadyRead(100);
            Take();
            if (process_.state() == QProcess::NotRunning && !done())
                return false;
        }
        return done();
    }
    void Take() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        err_ += QString::fromUtf8(process_.readAllStandardError());
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const QString& line : out_.split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    QProcess process_;
    QString out_, err_;
};

// vessaro-cli with no file allowed to grow past `bytes`: a write beyond fails (EFBIG) as on a
// full disk.
Run FileSizeLimitedCli(const QStringList& args, rlim_t bytes) {
    QProcess process;
    process.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(99);
    });
    process.start(QStringLiteral(VESSARO_CLI), args);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {-1, {}, "vessaro-cli did not finish"};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

issuing::AesKey Master() {
    issuing::AesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 0x11);
    return key;
}

std::string DerivedKey(const std::vector<std::uint8_t>& uid, int sector, reader::KeyKind kind) {
    return reader::KeyText(issuing::DeriveSectorKey(Master(), uid, sector, kind, {}));
}

CardImage Card(std::array<std::uint8_t, 4> uid) {
    return CardImage::Transport(CardKind::OneK, uid);
}

std::vector<std::uint8_t> UidOf(const CardImage& card) {
    const auto uid = card.Uid();
    return {uid.begin(), uid.end()};
}

const std::string kIssued = "7F078869";

} // namespace

class TestIssueCli : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    QTemporaryDir dir_;
    QString profile_, log_;

    QString File(const QString& name, const std::string& content) {
        return testing::WriteFile(dir_, name, content);
    }

    // The log's final lines, a card each; with `started`, also the lines a card's number was
    // taken with before it was written.
    std::vector<Json> LogLines(bool started = false) {
        std::ifstream in(log_.toStdString());
        std::vector<Json> lines;
        for (std::string line; std::getline(in, line);) {
            Json json = Json::parse(line);
            if (started || json["result"] != "started")
                lines.push_back(std::move(json));
        }
        return lines;
    }

    // What the profile puts on a card with this UID: sector 1's blocks and trailer with derived
    // keys, the card number in block 5.
    void VerifyIssued(const CardImage& card, std::uint64_t serial) {
        const std::vector<std::uint8_t> uid = UidOf(card);
        QCOMPARE(Hex(card.BlockAt(4)), std::string("000102030405060708090A0B0C0D0E0F"));
        char number[9];
        std::snprintf(number, sizeof number, "%08llX", static_cast<unsigned long long>(serial));
        QCOMPARE(Hex(card.BlockAt(5)), std::string(number) + std::string(24, '0'));
        QCOMPARE(Hex(card.BlockAt(7)), DerivedKey(uid, 1, reader::KeyKind::A) + kIssued +
                                           DerivedKey(uid, 1, reader::KeyKind::B));
        QCOMPARE(Hex(card.BlockAt(11)), "A0A1A2A3A4A5" + kIssued + "B0B1B2B3B4B5");
    }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QVERIFY(dir_.isValid());
        const QString master = File("master.key", "00112233445566778899AABBCCDDEEFF\n");
        ::chmod(master.toLocal8Bit().constData(), 0600);
        profile_ = File("site.toml", R"(name = "测试门禁"
[derive]
master = "master.key"

[[sector]]
number = 1
preset = "keyb-managed"
key_a = "derive"
key_b = "derive"
blocks = { 0 = "000102030405060708090A0B0C0D0E0F" }

[[sector]]
number = 2
access = "7F078869"
key_a = "A0A1A2A3A4A5"
key_b = "B0B1B2B3B4B5"

[serial]
sector = 1
block = 1
start = 1000
)");
        log_ = dir_.filePath("site.issued.jsonl");
    }

    // The note's vector by hand: with this master and no system identifier, UID A1B2C3D4 gets
    // sector 1 key A AEC3EAA3D9E9 and key B 80142115CB5F on the card.
    void derivedKeysOnTheCard() {
        const CardImage card = Card({0xA1, 0xB2, 0xC3, 0xD4});
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli({"issue", profile_, "--count", "1", "--log", dir_.filePath("v.jsonl")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("已发卡，卡号 1000，已校验"), qPrintable(run.out));
        QVERIFY(fx_.RemoveCard(0));
        const CardImage after = fx_.SavedImage(0);
        QCOMPARE(Hex(after.BlockAt(7)), std::string("AEC3EAA3D9E97F07886980142115CB5F"));
        // Never a derived key in what it says or logs.
        std::ifstream in(dir_.filePath("v.jsonl").toStdString());
        const std::string logged((std::istreambuf_iterator<char>(in)), {});
        for (const QString& text : {run.out + run.err, QString::fromStdString(logged)})
            QVERIFY(!text.contains("AEC3EAA3D9E9") && !text.contains("80142115CB5F"));
    }

    // Three cards laid on one reader in turn, then one of them again, then Ctrl+C.
    void batchOnOneReader() {
        Batch batch({profile_});
        const std::vector<CardImage> cards = {Card({0x11, 0x22, 0x33, 0x44}),
                                              Card({0x55, 0x66, 0x77, 0x88}),
                                              Card({0x99, 0xAA, 0xBB, 0xCC})};
        for (std::size_t i = 0; i < cards.size(); ++i) {
            QVERIFY2(batch.WaitingFor(static_cast<int>(i) + 1), qPrintable(batch.Err()));
            QVERIFY2(fx_.InsertCard(0, cards[i]), fx_.Problem());
            const Json line = batch.Card(static_cast<int>(i) + 1);
            QVERIFY2(line.is_object(), qPrintable(batch.Err()));
            QCOMPARE(line["result"].get<std::string>(), "issued");
            QCOMPARE(line["serial"].get<std::uint64_t>(), 1000 + i);
            QCOMPARE(line["uid"].get<std::string>(), ToHex(cards[i].Uid().data(), 4));
            QVERIFY(fx_.RemoveCard(0));
            VerifyIssued(fx_.SavedImage(0), 1000 + i);
        }
        // The same card again is skipped, and counts for nothing.
        QVERIFY(batch.WaitingFor(4));
        QVERIFY2(fx_.InsertCard(0, fx_.SavedImage(0)), fx_.Problem());
        const Json again = batch.Card(4);
        QCOMPARE(again["result"].get<std::string>(), "skipped");
        QVERIFY(again["serial"].is_null());
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY(batch.WaitingFor(5));
        QCOMPARE(batch.Interrupt(), 1);
        QVERIFY2(batch.Err().contains("已停止：已发 3 张，卡号 1000–1002，失败 0 张，跳过 1 张"),
                 qPrintable(batch.Err()));

        const std::vector<Json> logged = LogLines();
        QCOMPARE(logged.size(), std::size_t(4));
        // Each card's number was on disk before the card was written: its started line first.
        const std::vector<Json> all = LogLines(true);
        QCOMPARE(all.size(), std::size_t(7));
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(all[2 * i]["result"].get<std::string>(), "started");
            QVERIFY(all[2 * i]["serial"] == all[2 * i + 1]["serial"]);
        }
        QCOMPARE(logged[0]["profile"].get<std::string>(), "测试门禁");
        QCOMPARE(logged[0]["profile_sha256"].get<std::string>().size(), std::size_t(64));
        QCOMPARE(logged[0]["sectors"].dump(),
                 R"([{"sector":1,"outcome":"verified"},{"sector":2,"outcome":"verified"}])");

        // --again issues a card the log holds as issued, under the next number.
        QVERIFY2(fx_.InsertCard(0, fx_.SavedImage(0)), fx_.Problem());
        const Run reissued = Cli({"issue", profile_, "--again", "--count", "1", "--json"});
        QVERIFY2(reissued.code == 0, qPrintable(reissued.err));
        const Json line = Json::parse(reissued.out.trimmed().toStdString());
        QCOMPARE(line["result"].get<std::string>(), "issued");
        QCOMPARE(line["serial"].get<std::uint64_t>(), std::uint64_t(1003));
        QVERIFY(fx_.RemoveCard(0));
        VerifyIssued(fx_.SavedImage(0), 1003);
        QCOMPARE(LogLines().size(), std::size_t(5));
    }

    // Pulled between two blocks: the line says interrupted and what the card holds; laid on
    // again it is finished under the same number, the new keys opening what was written.
    void pulledMidIssueThenFinished_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("uid"); // the UIDs' last byte: each row's cards are new to the logs
        QTest::newRow("the link just closes") << false << 0x0D;
        // As many readers answer the first command after a pull: a lost card all the same,
        // never a card that refused the write.
        QTest::newRow("63 00 first") << true << 0x1D;
    }

    void pulledMidIssueThenFinished() {
        QFETCH(bool, refused);
        QFETCH(int, uid);
        const auto last = static_cast<std::uint8_t>(uid);
        const CardImage card = Card({0x0D, 0x0E, 0x0A, last});
        // Pulled half-way through what issuing a fresh card takes: after the survey, within
        // the writing.
        QVERIFY2(fx_.InsertCard(0, Card({0x0D, 0x0E, 0x0A, static_cast<std::uint8_t>(last + 1)})),
                 fx_.Problem());
        QCOMPARE(Cli({"issue", profile_, "--count", "1", "--log",
                      dir_.filePath(QString("count-%1.jsonl").arg(uid))})
                     .code,
                 0);
        const int apdusToIssue = fx_.ApduCount(0);
        QVERIFY(fx_.RemoveCard(0));
        CardOptions pull;
        pull.pullAfterApdus = apdusToIssue * 2 / 3;
        pull.refuseWhenPulled = refused;
        Batch batch({profile_, "--count", "1"});
        QVERIFY(batch.WaitingFor(1));
        QVERIFY2(fx_.InsertCard(0, card, pull), fx_.Problem());
        const Json interrupted = batch.Card(1);
        QVERIFY2(interrupted.is_object(), qPrintable(batch.Err()));
        QCOMPARE(interrupted["result"].get<std::string>(), "interrupted");
        const std::uint64_t serial = interrupted["serial"].get<std::uint64_t>();
        QVERIFY2(interrupted["reason"].get<std::string>().find("此前") != std::string::npos,
                 interrupted.dump().c_str());
        QVERIFY(fx_.WaitCardGone(0));
        const CardImage half = fx_.SavedImage(0);
        QVERIFY(half != card);
        QVERIFY(batch.WaitingFor(2));
        QVERIFY2(fx_.InsertCard(0, half), fx_.Problem());
        const Json finished = batch.Card(2);
        QCOMPARE(finished["result"].get<std::string>(), "issued");
        QCOMPARE(finished["serial"].get<std::uint64_t>(), serial);
        QCOMPARE(batch.Finish(), 74);
        QVERIFY(fx_.RemoveCard(0));
        VerifyIssued(fx_.SavedImage(0), serial);
    }

    // Two runs on one log, each serving both readers, race for 50 cards laid two at a time:
    // every number is given once, and no card is issued twice.
    void twoRunsShareOneLog() {
        const QString shared = dir_.filePath("shared.jsonl");
        Batch first({profile_, "--log", shared}), second({profile_, "--log", shared});
        QVERIFY(first.WaitingFor(1) && second.WaitingFor(1));
        // Read while both runs write: a line not yet ended with its newline is still being
        // written and is left for the next look.
        const auto finals = [&] {
            std::ifstream in(shared.toStdString());
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            std::vector<Json> lines;
            std::istringstream whole(text.substr(0, text.rfind('\n') + 1));
            for (std::string line; std::getline(whole, line);) {
                Json json = Json::parse(line);
                if (json["result"] != "started")
                    lines.push_back(std::move(json));
            }
            return lines;
        };
        std::set<std::string> uids;
        for (int round = 0; round < 25; ++round) {
            for (int reader = 0; reader < 2; ++reader) {
                const int n = round * 2 + reader;
                const CardImage card = Card({0x7A, 0x00, static_cast<std::uint8_t>(n), 0x01});
                uids.insert(ToHex(card.Uid().data(), 4));
                QVERIFY2(fx_.InsertCard(reader, card), fx_.Problem());
            }
            // Each card gets a line from both runs: issued by one, skipped as issued by the
            // other (or left to it when it held the card first).
            QVERIFY(QTest::qWaitFor(
                [&] {
                    std::set<std::string> done;
                    for (const Json& line : finals())
                        if (line["result"] == "issued")
                            done.insert(line["uid"].get<std::string>());
                    return done.size() == uids.size();
                },
                20000));
            QTest::qWait(50);
            QVERIFY(fx_.RemoveCard(0));
            QVERIFY(fx_.RemoveCard(1));
        }
        first.Interrupt();
        second.Interrupt();
        std::map<std::string, int> issuedUids;
        std::set<std::uint64_t> numbers;
        int issued = 0;
        for (const Json& line : finals()) {
            if (line["result"] != "issued")
                continue;
            ++issued;
            ++issuedUids[line["uid"].get<std::string>()];
            numbers.insert(line["serial"].get<std::uint64_t>());
        }
        QCOMPARE(issued, 50);
        QCOMPARE(issuedUids.size(), std::size_t(50));
        QCOMPARE(numbers.size(), std::size_t(50));
        QVERIFY2(first.Err().contains("已发") && second.Err().contains("已发"),
                 qPrintable(first.Err() + second.Err()));
    }

    // Ctrl+C after a sector's data blocks: the card stops before its trailer, and its line
    // says what it holds, sector by sector.
    void stoppedAfterDataBlocks() {
        // A first card shows which command writes sector 1's trailer.
        QVERIFY2(fx_.InsertCard(0, Card({0x3C, 0x00, 0x00, 0x01})), fx_.Problem());
        fx_.ClearApduTrace(0);
        QCOMPARE(
            Cli({"issue", profile_, "--count", "1", "--log", dir_.filePath("trace.jsonl")}).code,
            0);
        const std::vector<std::string> trace = fx_.ApduTrace(0);
        QVERIFY(fx_.RemoveCard(0));
        const auto trailer = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
            return line.rfind("FF D6 00 07", 0) == 0;
        });
        QVERIFY(trailer != trace.end());
        const int beforeTrailer = static_cast<int>(trailer - trace.begin());
        CardOptions slow;
        slow.answerDelayMs = 60;
        const QString log = dir_.filePath("stopped.jsonl");
        Batch batch({profile_, "--count", "1", "--log", log});
        QVERIFY(batch.WaitingFor(1));
        fx_.ClearApduTrace(0);
        QVERIFY2(fx_.InsertCard(0, Card({0x3C, 0x00, 0x00, 0x02}), slow), fx_.Problem());
        // Block 5's read-back is under way: the next block boundary is the trailer's.
        QVERIFY(QTest::qWaitFor([&] { return fx_.ApduCount(0) >= beforeTrailer - 1; }, 20000));
        const int code = batch.Interrupt();
        const Json line = batch.Card(1);
        QVERIFY2(line.is_object(), qPrintable(batch.Err()));
        QCOMPARE(code, 74);
        QCOMPARE(line["result"].get<std::string>(), "interrupted");
        QCOMPARE(line["sectors"].dump(), R"([{"sector":1,"outcome":"partial","written":[4,5]},)"
                                         R"({"sector":2,"outcome":"not-written"}])");
        QVERIFY(fx_.RemoveCard(0));
    }

    // Without libcrypto a profile cannot be taken: said, with the documented code, never an
    // abort; a command that needs no profile runs as ever.
    void withoutLibcrypto() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", VESSARO_UNLOADABLE);
        environment.insert("VESSARO_UNLOADABLE", "libcrypto");
        // A sanitizer build wants its runtime first; the preloaded library uses none of it.
        environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
        for (const QStringList& args : {QStringList{"issue", profile_, "--count", "1"},
                                        QStringList{"read", "--profile", profile_}}) {
            const Run run = Cli(args, environment);
            QCOMPARE(run.code, 69);
            QVERIFY2(run.err.contains("无法载入 libcrypto.so.3") && !run.err.contains("terminate"),
                     qPrintable(run.err));
        }
        QCOMPARE(Cli({"decode", "FF078069"}, environment).code, 0);
    }

    // A sector no key opens refuses the whole card before anything is written.
    void cardNoKeyOpensRefused() {
        CardImage card = Card({0x5E, 0xC7, 0x00, 0x01});
        card.SetTrailer(2, KeyFromHex(kKeyNobodyHas), "FF078069", KeyFromHex(kKeyNobodyHas));
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        Batch batch({profile_, "--count", "1"});
        const Json line = batch.Card(1);
        QCOMPARE(line["result"].get<std::string>(), "refused");
        QVERIFY(line["serial"].is_null());
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY(fx_.SavedImage(0) == card);
        QCOMPARE(batch.Interrupt(), 77);
    }

    // Two readers, a card on each, and a 7-byte UID among them, whose keys derive from all
    // seven bytes.
    void twoReadersAndSevenByteUid() {
        CardImage seven = Card({0x04, 0x78, 0x2E, 0x21});
        Block block0 = seven.BlockAt(0);
        const std::array<std::uint8_t, 7> uid7 = {0x04, 0x78, 0x2E, 0x21, 0x80, 0x1D, 0x80};
        std::copy(uid7.begin(), uid7.end(), block0.begin());
        seven.SetBlock(0, block0);
        CardOptions sevenBytes;
        sevenBytes.sevenByteUid = true;
        const CardImage four = Card({0x22, 0x44, 0x66, 0x88});
        QVERIFY2(fx_.InsertCard(0, four), fx_.Problem());
        QVERIFY2(fx_.InsertCard(1, seven, sevenBytes), fx_.Problem());
        Batch batch({profile_, "--count", "2"});
        const Json first = batch.Card(1), second = batch.Card(2);
        QCOMPARE(batch.Finish(), 0);
        QCOMPARE(first["result"].get<std::string>(), "issued");
        QCOMPARE(second["result"].get<std::string>(), "issued");
        QVERIFY(first["reader"] != second["reader"]);
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY(fx_.RemoveCard(1));
        const std::vector<std::uint8_t> uid(uid7.begin(), uid7.end());
        QCOMPARE(Hex(fx_.SavedImage(1).BlockAt(7)), DerivedKey(uid, 1, reader::KeyKind::A) +
                                                        kIssued +
                                                        DerivedKey(uid, 1, reader::KeyKind::B));
        VerifyIssued(fx_.SavedImage(0), first["reader"] == PcscFixture::ReaderName(0)
                                            ? first["serial"].get<std::uint64_t>()
                                            : second["serial"].get<std::uint64_t>());
    }

    // Profiles refused before any card: one that blocks (2), one that freezes without --yes
    // (2), one with a typo (65); a freezing one with --yes issues.
    void refusedProfiles_data() {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("blocks") << "access = \"FF078869\"" << QStringList{} << 2
                                << "p.toml:3: 扇区 3：";
        QTest::newRow("freezes") << "access = \"7F0F0869\"" << QStringList{} << 2
                                 << "须加 --yes 确认";
        QTest::newRow("typo") << "acess = \"7F078869\"" << QStringList{} << 65
                              << "p.toml:3: 未知的键 “acess”";
        QTest::newRow("freezes, confirmed")
            << "access = \"7F0F0869\"" << QStringList{"--yes"} << 0 << "";
    }
    void refusedProfiles() {
        QFETCH(QString, access);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, err);
        const QString profile =
            File("p.toml", "[[sector]]\nnumber = 3\n" + access.toStdString() +
                               "\nkey_a = \"FFFFFFFFFFFF\"\nkey_b = \"FFFFFFFFFFFF\"\n");
        QFile::remove(dir_.filePath("p.issued.jsonl"));
        const CardImage card = Card({0x0F, 0x0F, 0x0F, 0x0F});
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli(QStringList{"issue", profile, "--count", "1"} + options);
        QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + run.err));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        QVERIFY(fx_.RemoveCard(0));
        QCOMPARE(fx_.SavedImage(0) == card, code != 0);
        QCOMPARE(QFile::exists(dir_.filePath("p.issued.jsonl")), code == 0);
    }

    // A dry run writes nothing and logs nothing: on a card in hand it says whether it could be
    // issued, on an issued card that it holds what the profile says.
    void dryRun() {
        const CardImage fresh = Card({0x70, 0x71, 0x72, 0x73});
        QVERIFY2(fx_.InsertCard(0, fresh), fx_.Problem());
        const std::vector<Json> before = LogLines();
        const Run could = Cli({"issue", profile_, "--dry-run", "--count", "1"});
        QVERIFY2(could.code == 0, qPrintable(could.err));
        QVERIFY2(could.out.contains("可以发卡") &&
                     could.out.contains("扇区 1：控制字 7F078869，A密码派生"),
                 qPrintable(could.out));
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY(fx_.SavedImage(0) == fresh);
        QCOMPARE(LogLines().size(), before.size());

        QVERIFY2(fx_.InsertCard(0, fresh), fx_.Problem());
        const Run issued = Cli({"issue", profile_, "--count", "1", "--json"});
        QCOMPARE(issued.code, 0);
        const Json line = Json::parse(issued.out.trimmed().toStdString());
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY2(fx_.InsertCard(0, fx_.SavedImage(0)), fx_.Problem());
        // The card the log holds as issued: its number and time, what --again would give, and
        // whether it is as the profile says; nothing checked but this one card.
        const Run audit = Cli({"issue", profile_, "--dry-run"});
        QVERIFY2(audit.code == 0, qPrintable(audit.err));
        const QString serial = QString::number(line["serial"].get<std::uint64_t>());
        const QString again = QString::number(line["serial"].get<std::uint64_t>() + 1);
        QVERIFY2(audit.out.contains("已发过（卡号 " + serial + "，" +
                                    QString::fromStdString(line["time"].get<std::string>())) &&
                     audit.out.contains("加 --again 将重发为卡号 " + again) &&
                     audit.out.contains("每个扇区都与配置相符") &&
                     audit.out.contains("已检查 1 张卡片") && !audit.out.contains("已发 "),
                 qPrintable(audit.out));
        QVERIFY(fx_.RemoveCard(0));
        // No card in time: 69.
        QCOMPARE(Cli({"issue", profile_, "--dry-run", "--wait", "1"}).code, 69);
    }

    // A dry run says what the real run would do: a kind the profile does not take is a skip
    // (1), and a sector that would freeze needs --yes.
    void dryRunSaysWhatTheRunWould() {
        const QString mini = File("mini.toml", R"(card = ["mini"]
[[sector]]
number = 1
access = "7F078869"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
)");
        const QString freezing = File("freezing.toml", R"([[sector]]
number = 1
access = "7F0F0869"
key_a = "FFFFFFFFFFFF"
key_b = "B0B1B2B3B4B5"
)");
        QVERIFY2(fx_.InsertCard(0, Card({0x44, 0x52, 0x59, 0x01})), fx_.Problem());
        const Run skipped = Cli({"issue", mini, "--dry-run"});
        QCOMPARE(skipped.code, 1);
        QVERIFY2(skipped.out.contains("发卡时将跳过") && !skipped.out.contains("可以发卡"),
                 qPrintable(skipped.out));
        const Run frozen = Cli({"issue", freezing, "--dry-run", "--json"});
        QCOMPARE(frozen.code, 0);
        const Json verdict = Json::parse(frozen.out.trimmed().toStdString());
        QCOMPARE(verdict["verdict"].get<std::string>(), "issue");
        QCOMPARE(verdict["would_freeze"].dump(), "[1]");
        const Run said = Cli({"issue", freezing, "--dry-run"});
        QVERIFY2(said.out.contains("扇区 1 写入后控制字将无法再更改，发卡时须加 --yes"),
                 qPrintable(said.out));
        QVERIFY(fx_.RemoveCard(0));
    }

    // The log as a register: the cards and the summary, CSV for a spreadsheet read back, and a
    // number given twice said as the fault it is.
    void logAsARegister() {
        const QString log = dir_.filePath("register.jsonl");
        for (std::uint8_t n = 1; n <= 2; ++n) {
            QVERIFY2(fx_.InsertCard(0, Card({0x4C, 0x4F, 0x47, n})), fx_.Problem());
            QCOMPARE(Cli({"issue", profile_, "--count", "1", "--log", log}).code, 0);
            QVERIFY(fx_.RemoveCard(0));
        }
        const Run text = Cli({"log", log});
        QCOMPARE(text.code, 0);
        QVERIFY2(text.out.contains("共 2 条，已发卡 2；卡号 1000–1001") &&
                     text.out.contains("4C4F4701"),
                 qPrintable(text.out));
        QProcess csv; // the bytes as they are: a text conversion would drop the mark
        csv.start(QStringLiteral(VESSARO_CLI), {"log", log, "--csv"});
        QVERIFY(csv.waitForFinished(20000));
        QCOMPARE(csv.exitCode(), 0);
        const QByteArray bytes = csv.readAllStandardOutput();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList rows = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QString("time,uid,card,serial,result,reader,profile,reason"));
        QVERIFY2(rows[1].contains(",4C4F4701,1K,1000,issued,") && rows[1].contains("测试门禁"),
                 qPrintable(rows[1]));
        const Run one = Cli({"log", log, "--uid", "4c4f4702", "--json"});
        const Json only = Json::parse(one.out.toStdString());
        QCOMPARE(only["cards"].size(), std::size_t(1));
        QCOMPARE(only["summary"]["highest_serial"].get<std::uint64_t>(), std::uint64_t(1001));
        // A line written by hand gives 1000 to a second card: a fault.
        std::ofstream(log.toStdString(), std::ios::app)
            << R"({"time":"2027-01-05T09:30:00+08:00","uid":"0BADCAFE","result":"issued","serial":1000})"
            << '\n';
        const Run faulty = Cli({"log", log});
        QCOMPARE(faulty.code, 1);
        QVERIFY2(faulty.out.contains("错误：卡号 1000 发给了 2 张卡"), qPrintable(faulty.out));
    }

    // A directory and an NDEF message issued, read back through the reader and decoded; the dry
    // run then says the card is as the profile says, and what differs once it is not.
    void directoryAndMessageIssued() {
        const QString profile = File("ndef.toml", R"(name = "门禁 NDEF"
card = ["1k"]

[mad]
applications = { 1 = "E103", 2 = "E103", 3 = "4801" }
key_b = "B0B1B2B3B4B5"

[ndef]
uri = "https://vessaro.example/门禁"
text = "一号楼门禁卡，丢失请交前台"
language = "zh"
key_b = "C0C1C2C3C4C5"

[[sector]]
number = 3
preset = "keyb-managed"
key_a = "A0A1A2A3A4A5"
key_b = "B0B1B2B3B4B5"
)");
        const QString log = dir_.filePath("ndef.issued.jsonl");
        const CardImage card = Card({0x0D, 0xEF, 0x12, 0x34});
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run issue = Cli({"issue", profile, "--count", "1", "--log", log});
        QVERIFY2(issue.code == 0, qPrintable(issue.err + issue.out));
        const QString saved = dir_.filePath("ndef-card.bin");
        const Run read = Cli({"read", "--profile", profile, "-o", saved});
        QVERIFY2(read.code <= 1, qPrintable(read.err + read.out));
        const auto content = cards::ReadDumpFile(saved.toStdString());
        QVERIFY(std::holds_alternative<std::string>(content));
        const cards::ReadResult parsed = cards::ReadDump(std::get<std::string>(content));
        QVERIFY(std::holds_alternative<cards::Dump>(parsed));
        const cards::Dump& dump = std::get<cards::Dump>(parsed);
        const auto mad = cards::DecodeMad(dump, cards::CardKind::OneK);
        QVERIFY(mad);
        QCOMPARE(int(mad->directories.at(0).state), int(cards::DirectoryState::Valid));
        QCOMPARE(mad->SectorsWith(cards::kNdefAid), (std::vector<int>{1, 2}));
        QCOMPARE(mad->AidOf(3), std::optional<std::uint16_t>(0x4801));
        const auto ndef = cards::DecodeNdef(dump, *mad, cards::CardKind::OneK);
        QVERIFY(ndef && ndef->messages.size() == 1 && ndef->findings.empty());
        const auto& records = ndef->messages[0].records;
        QCOMPARE(records.size(), std::size_t(2));
        QCOMPARE(records[0].uri, std::optional<std::string>("https://vessaro.example/门禁"));
        QCOMPARE(records[1].text, std::optional<std::string>("一号楼门禁卡，丢失请交前台"));
        QVERIFY(fx_.RemoveCard(0));
        CardImage issued = fx_.SavedImage(0);
        QCOMPARE(Hex(issued.BlockAt(3)).substr(0, 12), std::string("A0A1A2A3A4A5"));
        QCOMPARE(Hex(issued.BlockAt(7)), std::string("D3F7D3F7D3F77F078840C0C1C2C3C4C5"));

        QVERIFY2(fx_.InsertCard(0, issued), fx_.Problem());
        const Run audit = Cli({"issue", profile, "--dry-run", "--count", "1", "--log", log});
        QVERIFY2(audit.code == 0, qPrintable(audit.err));
        QVERIFY2(audit.out.contains("应用目录与 NDEF 消息也与配置相符") &&
                     audit.out.contains("扇区 0：应用目录（MAD）") &&
                     audit.out.contains("扇区 1、2：NDEF 消息，URI “https://vessaro.example/门禁”"),
                 qPrintable(audit.out));
        QVERIFY(fx_.RemoveCard(0));
        // The URI's first letters changed on the card: the message is no longer the profile's.
        auto block = issued.BlockAt(4);
        block[9] = 'W';
        issued.SetBlock(4, block);
        QVERIFY2(fx_.InsertCard(0, issued), fx_.Problem());
        const Run changed = Cli({"issue", profile, "--dry-run", "--count", "1", "--log", log});
        QVERIFY2(changed.out.contains("NDEF 消息为 URI") &&
                     changed.out.contains("，配置为 URI “https://vessaro.example/门禁”"),
                 qPrintable(changed.out));
        QVERIFY(fx_.RemoveCard(0));
    }

    // An issued card read and reset with the profile's keys.
    void readAndFormatWithProfile() {
        const CardImage card = Card({0x31, 0x41, 0x59, 0x26});
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run issue = Cli({"issue", profile_, "--count", "1", "--json"});
        QCOMPARE(issue.code, 0);
        const std::uint64_t serial =
            Json::parse(issue.out.trimmed().toStdString())["serial"].get<std::uint64_t>();
        QVERIFY(fx_.RemoveCard(0));
        const CardImage issued = fx_.SavedImage(0);
        QVERIFY2(fx_.InsertCard(0, issued), fx_.Problem());

        const Run read = Cli({"read", "--profile", profile_, "--json"});
        QVERIFY2(read.code <= 1, qPrintable(read.err));
        QVERIFY2(read.out.contains(
                     QString::fromStdString(DerivedKey(UidOf(card), 1, reader::KeyKind::A))),
                 qPrintable(read.out));
        const Json said = Json::parse(read.out.trimmed().toStdString());
        QCOMPARE(said["profile"]["serial"].get<std::uint64_t>(), serial);
        QVERIFY(said["profile"]["as_profile"].get<bool>());
        const Run text = Cli({"read", "--profile", profile_});
        QVERIFY2(text.out.contains("卡号 " + QString::number(serial) + "，每个扇区都与配置相符"),
                 qPrintable(text.out));

        const Run unconfirmed = Cli({"format", "--profile", profile_});
        QCOMPARE(unconfirmed.code, 2);
        QVERIFY2(unconfirmed.err.contains("--yes"), qPrintable(unconfirmed.err));
        const Run format = Cli({"format", "--profile", profile_, "--yes"});
        QVERIFY2(format.code == 0, qPrintable(format.err + format.out));
        QVERIFY(fx_.RemoveCard(0));
        const CardImage reset = fx_.SavedImage(0);
        QCOMPARE(reset.BlockAt(0), card.BlockAt(0));
        for (int sector = 0; sector < 16; ++sector) {
            QCOMPARE(Hex(reset.BlockAt(CardImage::TrailerBlock(sector))),
                     std::string("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
            QCOMPARE(Hex(reset.BlockAt(CardImage::FirstBlock(sector) + 1)), std::string(32, '0'));
        }
        // The card is returned: its number retired, and issued again it gets a new one.
        const Json returned = LogLines().back();
        QCOMPARE(returned["result"].get<std::string>(), "returned");
        QCOMPARE(returned["serial"].get<std::uint64_t>(), serial);
        QVERIFY2(fx_.InsertCard(0, reset), fx_.Problem());
        const Run again = Cli({"issue", profile_, "--count", "1", "--json"});
        QCOMPARE(again.code, 0);
        QVERIFY(Json::parse(again.out.trimmed().toStdString())["serial"].get<std::uint64_t>() >
                serial);
        QVERIFY(fx_.RemoveCard(0));
    }

    // A returned card with one sector shut: format resets the rest and names that one.
    void formatLeavesAForbiddenSector() {
        CardImage card = CardImage::Filled(CardKind::OneK);
        card.SetTrailer(5, KeyFromHex(kKeyNobodyHas), "FF078069", KeyFromHex(kKeyNobodyHas));
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli({"format", "--yes", "--sectors", "4-6"});
        QCOMPARE(run.code, 77);
        QVERIFY2(run.err.contains("扇区 5") && run.err.contains("保持原样"), qPrintable(run.err));
        QVERIFY(fx_.RemoveCard(0));
        const CardImage after = fx_.SavedImage(0);
        QCOMPARE(Hex(after.BlockAt(16)), std::string(32, '0'));
        QCOMPARE(Hex(after.BlockAt(24)), std::string(32, '0'));
        QCOMPARE(after.BlockAt(20), card.BlockAt(20));
    }

    // A profile's name is the profile writer's text: control characters in it are shown
    // escaped, as in a file's name, never sent to the terminal.
    void controlCharactersInTheNameEscaped_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("issue") << QStringList{"issue", "$PROFILE", "--count",
                                              "1",     "--log",    "$DIR/named.jsonl"};
        QTest::newRow("read --profile") << QStringList{"read", "--profile", "$PROFILE"};
    }

    void controlCharactersInTheNameEscaped() {
        QFETCH(QStringList, args);
        // TOML's escapes: an ESC and a newline in the name.
        const QString profile = File("named.toml", "name = \"门禁\\u001B[2J\\n第二行\"\n"
                                                   "[[sector]]\nnumber = 2\naccess = \"7F078869\"\n"
                                                   "key_a = \"A0A1A2A3A4A5\"\n"
                                                   "key_b = \"B0B1B2B3B4B5\"\n");
        for (QString& arg : args)
            arg.replace("$PROFILE", profile).replace("$DIR", dir_.path());
        QVERIFY2(fx_.InsertCard(0, Card({0xC1, 0xC2, 0xC3, 0xC4})), fx_.Problem());
        const Run run = Cli(args);
        QVERIFY(fx_.RemoveCard(0));
        QVERIFY2(run.code <= 1, qPrintable(QString("%1\n%2").arg(run.code).arg(run.err)));
        const QString said = run.out + run.err;
        QVERIFY2(said.contains("“门禁\\x1B[2J\\x0A第二行”"), qPrintable(said));
        QVERIFY2(!said.contains(QChar(0x1B)), qPrintable(said));
    }

    // The disk fills as a card's final line is written: the run stops at that card (73),
    // saying it was written and not logged, with its number; the log keeps whole lines only,
    // and the next run gives the next card the next number.
    void fullDiskWhileLogging() {
        // What one card's lines take, from a run on a log of its own.
        QVERIFY2(fx_.InsertCard(0, Card({0xF1, 0xF2, 0xF3, 0xF4})), fx_.Problem());
        const QString sized = dir_.filePath("sized.jsonl");
        QCOMPARE(Cli({"issue", profile_, "--count", "1", "--log", sized}).code, 0);
        QVERIFY(fx_.RemoveCard(0));
        std::vector<std::string> lines;
        std::ifstream in(sized.toStdString());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line + '\n');
        QCOMPARE(lines.size(), std::size_t(2));

        const QString full = dir_.filePath("full.jsonl");
        const CardImage first = Card({0xE1, 0xE2, 0xE3, 0xE4});
        QVERIFY2(fx_.InsertCard(0, first), fx_.Problem());
        const auto limit = static_cast<rlim_t>(lines[0].size() + lines[1].size() / 2);
        const Run run =
            FileSizeLimitedCli({"issue", profile_, "--count", "2", "--log", full}, limit);
        QVERIFY2(run.code == 73,
                 qPrintable(QString("%1\n%2%3").arg(run.code).arg(run.out, run.err)));
        QVERIFY2(run.out.contains("UID E1E2E3E4：已发卡，卡号 1000：卡片已写入（卡号 1000），"
                                  "但未能记入发卡记录"),
                 qPrintable(run.out));
        QVERIFY2(!run.out.contains("已校验") && run.err.contains("发卡记录无法写入"),
                 qPrintable(run.out + run.err));
        QVERIFY(fx_.RemoveCard(0));
        VerifyIssued(fx_.SavedImage(0), 1000);
        std::ifstream logged(full.toStdString(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(logged)), {});
        QVERIFY2(!content.empty() && content.back() == '\n', content.c_str());
        for (std::istringstream each(content); std::getline(each, lines.emplace_back());)
            QVERIFY2(lines.back().empty() || Json::accept(lines.back()), lines.back().c_str());

        const CardImage second = Card({0xD1, 0xD2, 0xD3, 0xD4});
        QVERIFY2(fx_.InsertCard(0, second), fx_.Problem());
        const Run next = Cli({"issue", profile_, "--count", "1", "--log", full});
        QVERIFY2(next.code == 0, qPrintable(next.err));
        QVERIFY2(next.out.contains("已发卡，卡号 1001"), qPrintable(next.out));
        QVERIFY(fx_.RemoveCard(0));
        VerifyIssued(fx_.SavedImage(0), 1001);
    }

    // Only what differs from the transport state is written: blocks already zero and trailers
    // already transport ones are left alone and said so.
    void formatWritesOnlyWhatDiffers() {
        CardImage card = CardImage::Transport(CardKind::OneK, {0x5A, 0x5B, 0x5C, 0x5D});
        card.SetBlock(9, "0102030405060708090A0B0C0D0E0F10");
        QVERIFY2(fx_.InsertCard(0, card), fx_.Problem());
        const Run run = Cli({"format", "--yes"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("共 64 块，已校验 1，与卡上相同，未写入 62，跳过 1"),
                 qPrintable(run.out));
        QVERIFY(fx_.RemoveCard(0));
        CardImage formatted = card;
        formatted.SetBlock(9, std::string(32, '0'));
        QCOMPARE(fx_.SavedImage(0), formatted);
    }
};

QTEST_GUILESS_MAIN(TestIssueCli)
#include "test_issue_cli.moc"
