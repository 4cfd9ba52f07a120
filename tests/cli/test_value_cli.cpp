// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli value through the real binary on both ways to a reader: a PC/SC reader (the
// private pcscd and the virtual card, value commands as ACR122-family readers speak them) and
// libnfc's pn532_uart driver on the PN532 emulator (the card's own value commands). What an
// operation did is checked on the card's memory, and what it sent on the card's trace.
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "card_reading_checks.h"
#include "pcsc_fixture.h"
#include "pn532_fixture.h"
#include "rules/access_rights.h"
#include "temp_files.h"

using namespace vessaro;
using namespace vessaro::testing::pcsc;
using vessaro::testing::pn532::BoardOptions;
using vessaro::testing::pn532::Pn532Fixture;
using Json = nlohmann::ordered_json;
using testing::Run;

Q_DECLARE_METATYPE(vessaro::testing::pcsc::CardImage)

namespace {

enum class Backend { Pcsc, Libnfc };

// How the card misbehaves, on either backend.
struct Trouble {
    int pullAfterApdus = 0;       // PC/SC: the card goes after this many APDUs
    int shortResponseAt = 0;      // PC/SC: this APDU's answer is lost
    bool noValueCommands = false; // PC/SC: a reader without FF D7
    int leaveAfterExchanges = 0;  // libnfc: the card goes after this many InDataExchange
};

// What one run left: the process's result, the card's memory and the commands it answered.
struct Ran {
    Run run;
    CardImage card;
    std::vector<std::string> trace;
    QString problem; // a fixture that failed, or a frame the board did not know
};

const char* kKeyA = "A0A1A2A3A4A5";
const char* kKeyB = "4B1D0C3E5F72"; // in no dictionary

// The value commands a trace holds: FF D7 APDUs, or InDataExchange of C0, C1, C2 and B0.
int ValueCommands(const std::vector<std::string>& trace) {
    int count = 0;
    for (const std::string& line : trace) {
        if (line.starts_with("FF D7") || line.starts_with("D4 40 01 C0") ||
            line.starts_with("D4 40 01 C1") || line.starts_with("D4 40 01 C2") ||
            line.starts_with("D4 40 01 B0"))
            ++count;
    }
    return count;
}

// The commands that reached the card: every APDU, or every InDataExchange.
int CardCommands(Backend backend, const std::vector<std::string>& trace) {
    if (backend == Backend::Pcsc)
        return static_cast<int>(trace.size());
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.starts_with("D4 40 ");
    }));
}

std::string ValueHex(std::int32_t value, std::uint8_t address) {
    const Block block = ValueBlock(value, address);
    return ToHex(block.data(), block.size());
}

// A 1K card whose sector 1 has key A A0…, key B B0… (kept secret by trailer bits 011), block 4
// a value block of 100, block 5 one of 7, and block 6 data.
CardImage Purse(const char* group0 = "000", const char* group1 = "000") {
    CardImage card = CardImage::Filled(CardKind::OneK);
    card.SetTrailer(1, KeyFromHex(kKeyA), AccessHex(group0, group1, "000", "011"),
                    KeyFromHex(kKeyB));
    card.SetValue(4, 100);
    card.SetValue(5, 7);
    return card;
}

// The purse with keys nobody has.
CardImage Shut() {
    CardImage card = Purse();
    card.SetTrailer(1, KeyFromHex(kKeyNobodyHas), AccessHex("000", "000", "000", "011"),
                    KeyFromHex(kKeyNobodyHas));
    return card;
}

} // namespace

class TestValueCli : public QObject {
    Q_OBJECT

    PcscFixture fx_;
    QTemporaryDir dir_;

    Ran RunOn(Backend backend, const CardImage& image, const QStringList& args,
              const Trouble& trouble = {}) {
        QStringList expanded = args;
        for (QString& arg : expanded)
            arg.replace("$DIR", dir_.path());
        Ran ran;
        if (backend == Backend::Pcsc) {
            CardOptions options;
            options.pullAfterApdus = trouble.pullAfterApdus;
            options.shortResponseAt = trouble.shortResponseAt;
            options.noValueCommands = trouble.noValueCommands;
            if (!fx_.InsertCard(0, image, options)) {
                ran.problem = fx_.Problem();
                return ran;
            }
            expanded = expanded.mid(0, 1) +
                       QStringList{"--reader", QString::fromStdString(PcscFixture::ReaderName(0))} +
                       expanded.mid(1);
            ran.run = testing::Cli(expanded);
            if (fx_.CardPresent(0) && !fx_.RemoveCard(0))
                ran.problem = fx_.Problem();
            ran.card = fx_.SavedImage(0);
            ran.trace = fx_.ApduTrace(0);
            return ran;
        }
        Pn532Fixture board;
        BoardOptions options;
        options.leaveAfterExchanges = trouble.leaveAfterExchanges;
        if (!board.Start(image, options)) {
            ran.problem = board.Problem();
            return ran;
        }
        expanded = expanded.mid(0, 1) +
                   QStringList{"--reader", QString::fromStdString(board.Connstring())} +
                   expanded.mid(1);
        ran.run = testing::Cli(expanded);
        ran.trace = board.Trace();
        if (!board.Finish())
            ran.problem = board.Problem();
        ran.card = board.SavedImage();
        return ran;
    }

    static void AddBackendColumn() { QTest::addColumn<int>("backend"); }

private slots:
    void initTestCase() {
        VESSARO_PCSC_START_OR_SKIP(fx_);
        QVERIFY(dir_.isValid());
        testing::WriteFile(dir_, "keys.txt", std::string(kKeyA) + "\n" + kKeyB + "\n");
        testing::WriteFile(dir_, "key-a.txt", std::string(kKeyA) + "\n");
    }

    // Each row on both backends: a card, the arguments, the exit status, a part of standard
    // output or error, and blocks afterwards ("BLOCK=HEX32").
    void operations_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("valueSent");

        CardImage edges = Purse();
        edges.SetValue(4, INT32_MAX);
        edges.SetValue(5, INT32_MIN);
        const QStringList keys = {"--keys", "$DIR/keys.txt"};
        const auto v = [](int block, std::int32_t value, int address = -1) {
            return QString("%1=%2").arg(block).arg(QString::fromStdString(
                ValueHex(value, static_cast<std::uint8_t>(address < 0 ? block : address))));
        };
        struct Row {
            const char* name;
            CardImage card;
            QStringList args;
            int code;
            QString said;
            QStringList after;
            bool valueSent;
        };
        const Row rows[] = {
            {"get",
             Purse(),
             QStringList{"value", "get", "--sector", "1", "--block", "0"} + keys,
             0,
             "扇区 1 块 0（卡上块 4）：值 100，地址 04",
             {v(4, 100)},
             false},
            {"get of a data block",
             Purse(),
             QStringList{"value", "get", "--sector", "1", "--block", "2"} + keys,
             1,
             "不是有效的值块",
             {},
             false},
            {"inc",
             Purse(),
             QStringList{"value", "inc", "5", "--sector", "1", "--block", "0"} + keys,
             0,
             "inc：已校验",
             {v(4, 105)},
             true},
            {"dec in hex",
             Purse(),
             QStringList{"value", "dec", "0x10", "--sector", "1", "--block", "0"} + keys,
             0,
             "现为：值 84",
             {v(4, 84)},
             true},
            {"copy mends a block from its copy",
             Purse(),
             QStringList{"value", "copy", "--sector", "1", "--block", "1", "--to", "0", "--yes"} +
                 keys,
             0,
             "copy：已校验",
             {v(4, 7, 5), v(5, 7)},
             true},
            {"copy asks first",
             Purse(),
             QStringList{"value", "copy", "--sector", "1", "--block", "1", "--to", "0"} + keys,
             2,
             "须加 --yes",
             {v(4, 100)},
             false},
            {"set",
             Purse(),
             QStringList{"value", "set", "--sector", "1", "--block", "2", "--yes"} + keys +
                 QStringList{"--", "-7"},
             0,
             "set：已校验",
             {v(6, -7)},
             false},
            {"set with an address",
             Purse(),
             QStringList{"value", "set", "300", "--address", "0x20", "--sector", "1", "--block",
                         "2", "--yes"} +
                 keys,
             0,
             "已校验",
             {v(6, 300, 0x20)},
             false},
            {"inc past the 32-bit range",
             edges,
             QStringList{"value", "inc", "1", "--sector", "1", "--block", "0"} + keys,
             2,
             "超出值块的范围",
             {v(4, INT32_MAX)},
             false},
            {"dec past the 32-bit range",
             edges,
             QStringList{"value", "dec", "1", "--sector", "1", "--block", "1"} + keys,
             2,
             "超出值块的范围",
             {v(5, INT32_MIN)},
             false},
            {"inc of a block that is no value block",
             Purse(),
             QStringList{"value", "inc", "1", "--sector", "1", "--block", "2"} + keys,
             77,
             "不是格式正确的值块",
             {},
             false},
            {"no key opens the sector",
             Shut(),
             QStringList{"value", "inc", "1", "--sector", "1", "--block", "0"},
             77,
             "没有密码能打开扇区 1",
             {v(4, 100)},
             false},
            {"only key B may increment, and only key A is known",
             Purse("110"),
             QStringList{"value", "inc", "1", "--sector", "1", "--block", "0", "--keys",
                         "$DIR/key-a.txt"},
             77,
             "只允许 B密码加值",
             {v(4, 100)},
             false},
            {"key B found where only it may increment",
             Purse("110"),
             QStringList{"value", "inc", "3", "--sector", "1", "--block", "0"} + keys,
             0,
             "已校验",
             {v(4, 103)},
             true},
        };
        for (const Backend backend : {Backend::Pcsc, Backend::Libnfc}) {
            const char* way = backend == Backend::Pcsc ? "PC/SC: " : "libnfc: ";
            for (const Row& row : rows)
                QTest::newRow((std::string(way) + row.name).c_str())
                    << static_cast<int>(backend) << row.card << row.args << row.code << row.said
                    << row.after << row.valueSent;
        }
        // A transfer elsewhere: the PN532 sends it as the card takes it; the ACR122-family
        // APDU transfers back to the block it changed, so such a reader refuses it unsent.
        const QStringList elsewhere =
            QStringList{"value", "inc", "5", "--sector", "1", "--block", "0", "--to", "2"} + keys;
        QTest::newRow("libnfc: inc into another block")
            << static_cast<int>(Backend::Libnfc) << Purse() << elsewhere << 0 << "已校验"
            << QStringList{v(4, 100), v(6, 105, 4)} << true;
        QTest::newRow("PC/SC: inc into another block")
            << static_cast<int>(Backend::Pcsc) << Purse() << elsewhere << 77 << "只能把数值存回"
            << QStringList{v(4, 100)} << false;
        const QStringList usage = {"value", "inc", "--sector", "1", "--block", "0"};
        for (const auto& [name, amount] :
             {std::pair{"an amount of 0", "0"}, std::pair{"an amount past 2^31-1", "2147483648"},
              std::pair{"an amount in no number", "5x"}, std::pair{"a negative amount", "-1"}})
            QTest::newRow((std::string("usage: ") + name).c_str())
                << static_cast<int>(Backend::Pcsc) << Purse() << (usage + QStringList{"--", amount})
                << 64 << "" << QStringList{v(4, 100)} << false;
    }

    void operations() {
        QFETCH(int, backend);
        QFETCH(CardImage, card);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(QStringList, after);
        QFETCH(bool, valueSent);
        const Ran ran = RunOn(static_cast<Backend>(backend), card, args);
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        QVERIFY2(
            ran.run.code == code,
            qPrintable(QString("exit %1\n%2%3").arg(ran.run.code).arg(ran.run.out, ran.run.err)));
        QVERIFY2((ran.run.out + ran.run.err).contains(said), qPrintable(ran.run.out + ran.run.err));
        for (const QString& check : after) {
            const QStringList parts = check.split('=');
            const Block block = ran.card.BlockAt(parts[0].toInt());
            QCOMPARE(QString::fromStdString(ToHex(block.data(), block.size())), parts[1]);
        }
        QCOMPARE(ValueCommands(ran.trace) > 0, valueSent);
    }

    // Every bit triple of the block against the rights query: the operation runs where some
    // known key may do it, and is refused (77) with nothing sent where none may.
    void refusalsAsTheRightsQuerySays_data() {
        AddBackendColumn();
        QTest::newRow("PC/SC") << static_cast<int>(Backend::Pcsc);
        QTest::newRow("libnfc") << static_cast<int>(Backend::Libnfc);
    }

    void refusalsAsTheRightsQuerySays() {
        QFETCH(int, backend);
        const char* triples[8] = {"000", "001", "010", "011", "100", "101", "110", "111"};
        QStringList wrong;
        for (const char* triple : triples) {
            SectorBits bits{};
            bits[0] = {static_cast<std::int16_t>(triple[0] - '0'),
                       static_cast<std::int16_t>(triple[1] - '0'),
                       static_cast<std::int16_t>(triple[2] - '0')};
            bits[3] = {0, 1, 1};
            const auto mayEither = [&](Operation operation, int group) {
                return MayOnData(bits, group, operation, KeyKind::A) ||
                       MayOnData(bits, group, operation, KeyKind::B);
            };
            // inc and dec transfer back to block 0 (a decrement's right); copy restores from
            // block 0 (a decrement's right) into block 1, whose bits 000 take the transfer.
            const auto mayWithOneKey = [&](Operation operation) {
                for (const KeyKind kind : {KeyKind::A, KeyKind::B}) {
                    if (MayOnData(bits, 0, operation, kind) &&
                        MayOnData(bits, 0, Operation::Decrement, kind) &&
                        MayOnData(bits, 0, Operation::Read, kind))
                        return true;
                }
                return false;
            };
            const std::pair<QStringList, bool> cases[] = {
                {{"inc", "2"}, mayWithOneKey(Operation::Increment)},
                {{"dec", "2"}, mayWithOneKey(Operation::Decrement)},
                {{"copy", "--to", "1", "--yes"}, mayEither(Operation::Decrement, 0)},
            };
            for (const auto& [operation, allowed] : cases) {
                const Ran ran = RunOn(
                    static_cast<Backend>(backend), Purse(triple),
                    QStringList{"value"} + operation +
                        QStringList{"--sector", "1", "--block", "0", "--keys", "$DIR/keys.txt"});
                QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
                const bool sent = ValueCommands(ran.trace) > 0;
                const bool ok =
                    allowed ? ran.run.code == 0 && sent
                            : ran.run.code == 77 && !sent && ran.run.err.contains("控制位不允许");
                if (!ok)
                    wrong << QString("%1 under %2: exit %3, %4 value command(s): %5")
                                 .arg(operation.join(' '), triple)
                                 .arg(ran.run.code)
                                 .arg(ValueCommands(ran.trace))
                                 .arg(ran.run.err.trimmed());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }

    // The card goes after each command of an operation in turn. Gone before the value command
    // was sent, the card is as it was and the outcome is not said unknown; gone after the card
    // carried it out, the outcome is said unknown, and the command is never sent again; gone
    // with the command unanswered, the card holds what it held. Nothing is said verified, and
    // the block holds its value before or after, never a torn one.
    void pulledAtEachStep_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QStringList>("operation");
        const QStringList inc = {"inc", "5"};
        const QStringList copy = {"copy", "--block", "1", "--to", "0", "--yes"};
        QTest::newRow("PC/SC: inc") << static_cast<int>(Backend::Pcsc) << inc;
        QTest::newRow("PC/SC: copy") << static_cast<int>(Backend::Pcsc) << copy;
        QTest::newRow("libnfc: inc") << static_cast<int>(Backend::Libnfc) << inc;
        QTest::newRow("libnfc: copy") << static_cast<int>(Backend::Libnfc) << copy;
    }

    void pulledAtEachStep() {
        QFETCH(int, backend);
        QFETCH(QStringList, operation);
        const auto on = static_cast<Backend>(backend);
        QStringList args = QStringList{"value"} + operation.mid(0, 1) + operation.mid(1);
        args << "--sector"
             << "1"
             << "--keys"
             << "$DIR/keys.txt";
        if (!args.contains("--block"))
            args << "--block"
                 << "0";
        const Ran clean = RunOn(on, Purse(), args);
        QVERIFY2(clean.problem.isEmpty(), qPrintable(clean.problem));
        QVERIFY2(clean.run.code == 0, qPrintable(clean.run.out + clean.run.err));
        const int commands = CardCommands(on, clean.trace);
        // The place of the first value command among the commands, from 1.
        int valueCommand = 0;
        for (const std::string& line : clean.trace) {
            valueCommand = CardCommands(on, {line}) + valueCommand;
            if (ValueCommands({line}) > 0)
                break;
        }
        const std::string before = ValueHex(100, 4);
        const Block done = clean.card.BlockAt(4);
        const std::string after = ToHex(done.data(), done.size());
        QVERIFY(after != before);
        QStringList wrong;
        for (int step = 1; step < commands; ++step) {
            Trouble trouble;
            (on == Backend::Pcsc ? trouble.pullAfterApdus : trouble.leaveAfterExchanges) = step;
            const Ran ran = RunOn(on, Purse(), args, trouble);
            QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
            const Block block = ran.card.BlockAt(4);
            const std::string held = ToHex(block.data(), block.size());
            const int sent = ValueCommands(ran.trace);
            const bool unknown = ran.run.err.contains("余额状态未知：请先读卡再操作");
            const bool carriedOut = step >= valueCommand;
            const bool ok =
                ran.run.code == 74 && !ran.run.out.contains("已校验") &&
                sent <= ValueCommands(clean.trace) && (held == before || held == after) &&
                (carriedOut ? unknown : held == before && (step == valueCommand - 1 || !unknown));
            if (!ok)
                wrong << QString("gone after %1 of %2: exit %3, %4 value command(s), block %5: %6")
                             .arg(step)
                             .arg(commands)
                             .arg(ran.run.code)
                             .arg(sent)
                             .arg(QString::fromStdString(held), ran.run.err.trimmed());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }

    // The card goes after the increment and before the read back: said unknown, not retried.
    void interruptedIncrement_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("pullAfterApdus");
        QTest::addColumn<int>("shortResponseAt");
        QTest::addColumn<int>("leaveAfterExchanges");
        QTest::addColumn<std::int32_t>("left"); // the value the card holds afterwards
        // UID, key load, authentication, trailer, block, then the increment (6).
        QTest::newRow("PC/SC: pulled after the increment")
            << static_cast<int>(Backend::Pcsc) << 6 << 0 << 0 << 105;
        QTest::newRow("PC/SC: the increment's answer lost")
            << static_cast<int>(Backend::Pcsc) << 6 << 6 << 0 << 105;
        // Authentication, trailer, block, increment, transfer (5).
        QTest::newRow("libnfc: gone after the transfer")
            << static_cast<int>(Backend::Libnfc) << 0 << 0 << 5 << 105;
        QTest::newRow("libnfc: gone between the increment and the transfer")
            << static_cast<int>(Backend::Libnfc) << 0 << 0 << 4 << 100;
    }

    void interruptedIncrement() {
        QFETCH(int, backend);
        QFETCH(int, pullAfterApdus);
        QFETCH(int, shortResponseAt);
        QFETCH(int, leaveAfterExchanges);
        QFETCH(std::int32_t, left);
        Trouble trouble;
        trouble.pullAfterApdus = pullAfterApdus;
        trouble.shortResponseAt = shortResponseAt;
        trouble.leaveAfterExchanges = leaveAfterExchanges;
        static int runs = 0;
        const QString log = dir_.filePath(QString("interrupted-%1.jsonl").arg(++runs));
        const Ran ran = RunOn(static_cast<Backend>(backend), Purse(),
                              {"value", "inc", "5", "--sector", "1", "--block", "0", "--keys",
                               "$DIR/keys.txt", "--log", log},
                              trouble);
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        QVERIFY2(ran.run.code == 74, qPrintable(QString::number(ran.run.code) + ran.run.err));
        QVERIFY2(ran.run.err.contains("余额状态未知：请先读卡再操作"), qPrintable(ran.run.err));
        QVERIFY2(!ran.run.out.contains("已校验"), qPrintable(ran.run.out));
        const int increments =
            static_cast<int>(std::count_if(ran.trace.begin(), ran.trace.end(), [](const auto& l) {
                return l.starts_with("FF D7") || l.starts_with("D4 40 01 C1");
            }));
        QCOMPARE(increments, 1);
        const Block block = ran.card.BlockAt(4);
        QCOMPARE(ToHex(block.data(), block.size()), ValueHex(left, 4));
        std::ifstream in(log.toStdString());
        std::string line;
        QVERIFY(std::getline(in, line));
        const Json entry = Json::parse(line);
        QCOMPARE(entry["outcome"].get<std::string>(), std::string("unknown"));
        QCOMPARE(entry["before"].get<int>(), 100);
        QVERIFY(entry["after"].is_null());
    }

    // A known key: the UID, the key, the authentication, the trailer's bits and the block's
    // value the checks need, the increment with its transfer, and the read back.
    void incrementBudget_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("budget");
        QTest::newRow("PC/SC, the transfer in the increment's APDU")
            << static_cast<int>(Backend::Pcsc) << 7;
        QTest::newRow("libnfc, UID and key with the selection and authentication")
            << static_cast<int>(Backend::Libnfc) << 6;
    }

    void incrementBudget() {
        QFETCH(int, backend);
        QFETCH(int, budget);
        const QString log = dir_.filePath(QString("budget-%1.jsonl").arg(backend));
        CardImage card = CardImage::Filled(CardKind::OneK);
        card.SetValue(4, 100);
        const Ran ran =
            RunOn(static_cast<Backend>(backend), card,
                  {"value", "inc", "1", "--sector", "1", "--block", "0", "--json", "--log", log});
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        QVERIFY2(ran.run.code == 0, qPrintable(ran.run.err));
        const int sent = CardCommands(static_cast<Backend>(backend), ran.trace);
        qInfo("value inc on a known key: %d commands (budget %d)", sent, budget);
        QVERIFY2(sent <= budget, qPrintable(QString::number(sent)));
        const Json printed = Json::parse(ran.run.out.toStdString());
        QCOMPARE(printed["outcome"].get<std::string>(), std::string("verified"));
        QCOMPARE(printed["before"]["value"].get<int>(), 100);
        QCOMPARE(printed["after"]["value"].get<int>(), 101);
        std::ifstream in(log.toStdString());
        std::string line;
        QVERIFY(std::getline(in, line));
        const Json entry = Json::parse(line);
        for (const char* field :
             {"time", "uid", "sector", "block", "operation", "before", "after", "outcome"})
            QVERIFY2(entry.contains(field), field);
        QCOMPARE(entry["uid"].get<std::string>(), std::string("C1550A7E"));
        QCOMPARE(entry["after"].get<int>(), 101);
    }

    void readerWithoutValueCommands() {
        Trouble trouble;
        trouble.noValueCommands = true;
        const Ran ran =
            RunOn(Backend::Pcsc, Purse(),
                  {"value", "dec", "1", "--sector", "1", "--block", "0", "--keys", "$DIR/keys.txt"},
                  trouble);
        QVERIFY2(ran.problem.isEmpty(), qPrintable(ran.problem));
        QCOMPARE(ran.run.code, 77);
        QVERIFY2(ran.run.err.contains("不支持数值块命令"), qPrintable(ran.run.err));
        const Block block = ran.card.BlockAt(4);
        QCOMPARE(ToHex(block.data(), block.size()), ValueHex(100, 4));
    }
};

QTEST_GUILESS_MAIN(TestValueCli)
#include "test_value_cli.moc"
