// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli driven through its real binary, as a script or a person in a terminal uses it.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;
using Json = nlohmann::ordered_json;

namespace {

struct Run {
    int code;
    QString out, err;
};

Run Cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(VESSARO_CLI), args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000))
        qFatal("vessaro-cli did not finish");
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString Write(const QTemporaryDir& dir, const QString& name, const std::string& content) {
    const QString path = dir.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
}

QStringList Keys(const Json& object) {
    QStringList keys;
    for (const auto& item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

QString Text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString("<not a string>");
}

bool IsUpperHex(const Json& value, std::size_t digits) {
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    return text.size() == digits && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

} // namespace

class TestVessaroCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // exact, or "~text" for a part of it
        QTest::addColumn<QString>("err"); // a part of it, or empty for nothing at all
        QTest::newRow("encode transport")
            << QStringList{"encode", "000", "000", "000", "001"} << 0 << "FF078069\n"
            << "";
        QTest::newRow("encode with a GPB")
            << QStringList{"encode", "--gpb", "00", "100", "100", "100", "011"} << 0 << "78778800\n"
            << "";
        QTest::newRow("encode a preset")
            << QStringList{"encode", "--preset", "value-blocks"} << 0 << "08778F69\n"
            << "";
        QTest::newRow("encode MAD")
            << QStringList{"encode", "--preset", "mad-sector0"} << 0 << "787788C1\n"
            << "";
        QTest::newRow("encode: a 2 in a triple")
            << QStringList{"encode", "000", "000", "002", "001"} << 64 << ""
            << "C1C2C3";
        QTest::newRow("encode: three triples")
            << QStringList{"encode", "000", "000", "000"} << 64 << ""
            << "vessaro-cli";
        QTest::newRow("encode: one-digit GPB")
            << QStringList{"encode", "--gpb", "6", "000", "000", "000", "001"} << 64 << ""
            << "2 位十六进制";
        QTest::newRow("encode: unknown preset")
            << QStringList{"encode", "--preset", "nope"} << 64 << ""
            << "transport";
        QTest::newRow("unknown option")
            << QStringList{"decode", "--frobnicate", "FF078069"} << 64 << ""
            << "--frobnicate";
        QTest::newRow("no command") << QStringList{} << 64 << ""
                                    << "应给出命令";
        QTest::newRow("trailer") << QStringList{"trailer", "FF078069"} << 0
                                 << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF\n"
                                 << "";
        QTest::newRow("trailer with keys and preset")
            << QStringList{"trailer", "--key-a", "a0a1a2a3a4a5", "--preset", "mad-sector0"} << 0
            << "A0A1A2A3A4A5787788C1FFFFFFFFFFFF\n"
            << "";
        QTest::newRow("trailer from a trailer")
            << QStringList{"trailer", "A0A1A2A3A4A5:FF:07:80:69:B0B1B2B3B4B5"} << 0
            << "A0A1A2A3A4A5FF078069B0B1B2B3B4B5\n"
            << "";
        QTest::newRow("trailer refuses blocking") << QStringList{"trailer", "00000000"} << 2 << ""
                                                  << "永久锁死";
        QTest::newRow("trailer forced") << QStringList{"trailer", "--force", "00000000"} << 0
                                        << "FFFFFFFFFFFF00000000FFFFFFFFFFFF\n"
                                        << "永久锁死";
        QTest::newRow("trailer: short key")
            << QStringList{"trailer", "--key-a", "12345", "FF078069"} << 64 << ""
            << "12 位十六进制";
        QTest::newRow("trailer: bad text") << QStringList{"trailer", "FF07"} << 65 << ""
                                           << "应为 8 位十六进制控制字";
        QTest::newRow("decode") << QStringList{"decode", "FF078069"} << 0
                                << "~控制字 FF078069  有效"
                                << "";
        QTest::newRow("decode spaced")
            << QStringList{"decode", "FF", "07", "80", "69"} << 0 << "~控制字 FF078069  有效"
            << "";
        QTest::newRow("decode blocked")
            << QStringList{"decode", "00000000"} << 2 << "~[危险] 控制字无效"
            << "";
        QTest::newRow("decode frozen") << QStringList{"decode", "07887F69"} << 1
                                       << "~[警告] 注意：写入后密码和控制字节都将无法再更改。"
                                       << "";
        QTest::newRow("decode: not hex") << QStringList{"decode", "FF07806G"} << 65 << ""
                                         << "实为 “FF07806G”";
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = Cli(args);
        QCOMPARE(run.code, code);
        if (out.startsWith('~'))
            QVERIFY2(run.out.contains(out.mid(1)), qPrintable(run.out));
        else
            QCOMPARE(run.out, out);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    void helpTeachesEveryCommand() {
        const Run run = Cli({"--help"});
        QCOMPARE(run.code, 0);
        for (const char* command : {"decode", "encode", "trailer", "presets", "check", "退出码"})
            QVERIFY2(run.out.contains(command), command);
        QCOMPARE(Cli({"check", "--help"}).code, 0);
        QVERIFY(Cli({"--version"}).out.startsWith("vessaro-cli "));
    }

    void decodeJsonHasTheSectorFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("access");
        QTest::newRow("eight digits")
            << "ff078069" << QStringList{"access", "verdict", "flaws", "groups", "findings"}
            << "FF078069";
        QTest::newRow("six digits")
            << "FF0780" << QStringList{"access", "verdict", "flaws", "groups", "findings"}
            << "FF078069";
        QTest::newRow("a whole trailer")
            << "a0a1a2a3a4a5 78 77 88 c1 ffffffffffff"
            << QStringList{"access", "verdict", "flaws", "groups", "key_a", "key_b", "findings"}
            << "787788C1";
        QTest::newRow("blocked") << "00000000"
                                 << QStringList{"access", "verdict", "flaws", "findings"}
                                 << "00000000";
    }
    void decodeJsonHasTheSectorFields() {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(QString, access);
        const Run run = Cli({"decode", "--json", text});
        const Json json = Json::parse(run.out.toStdString());
        QCOMPARE(Keys(json), keys);
        QCOMPARE(QString::fromStdString(json["access"].get<std::string>()), access);
        if (json.contains("key_a"))
            QVERIFY(IsUpperHex(json["key_a"], 12));
    }

    void presetsAreListedWithTheirTexts() {
        const Json json = Json::parse(Cli({"presets", "--json"}).out.toStdString());
        std::map<std::string, std::string> access;
        for (const Json& preset : json["presets"]) {
            QCOMPARE(Keys(preset), (QStringList{"name", "access", "description"}));
            access[preset["name"]] = preset["access"];
        }
        QCOMPARE(access["transport"], std::string("FF078069"));
        QCOMPARE(access["keyb-managed"], std::string("7F078869"));
        QCOMPARE(access["read-ab-write-b"], std::string("78778869"));
        QCOMPARE(access["value-blocks"], std::string("08778F69"));
        QCOMPARE(access["mad-sector0"], std::string("787788C1"));
        QVERIFY(Cli({"presets"}).out.contains("出厂默认"));
    }

    void checkExitCodes_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        const auto factory = FactoryCard(cards::CardKind::OneK);
        auto blocked = factory;
        SetAccess(blocked, 5, "00000000");
        auto frozen = factory;
        SetAccess(frozen, 5, "07887F69");
        std::string badEml = Eml(factory);
        badEml[40] = 'x';
        const QString good = Write(dir, "good.bin", Bin(factory));
        QTest::newRow("clean") << QStringList{good} << 0 << "";
        QTest::newRow("warning") << QStringList{Write(dir, "frozen.json", ReaderJson(frozen))} << 1
                                 << "";
        QTest::newRow("danger") << QStringList{Write(dir, "blocked.eml", Eml(blocked))} << 2 << "";
        QTest::newRow("bad content names the line")
            << QStringList{Write(dir, "bad.eml", badEml)} << 65
            << "bad.eml:2: 应为一个块的 32 位十六进制数字";
        QTest::newRow("too large")
            << QStringList{Write(dir, "big.bin", std::string(1024 * 1024 + 1, '\0'))} << 65
            << "超过 1 MiB";
        QTest::newRow("missing") << QStringList{dir.filePath("nothing.mct")} << 66
                                 << "nothing.mct: 无法打开";
        QTest::newRow("a folder") << QStringList{dir.path()} << 66 << "无法打开";
        QTest::newRow("highest code decides")
            << QStringList{good, dir.filePath("nothing.mct"), dir.filePath("blocked.eml")} << 66
            << "无法打开";
        QTest::newRow("danger over warning")
            << QStringList{dir.filePath("frozen.json"), dir.filePath("blocked.eml")} << 2 << "";
    }
    void checkExitCodes() {
        QFETCH(QStringList, files);
        QFETCH(int, code);
        QFETCH(QString, err);
        const Run run = Cli(QStringList{"check"} + files);
        QCOMPARE(run.code, code);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        const Run json = Cli(QStringList{"check", "--json"} + files);
        QCOMPARE(json.code, code);
        QCOMPARE(json.out.count('\n'), files.size());
    }

    void checkJsonContract() {
        auto bytes = FactoryCard(cards::CardKind::FourK);
        SetAccess(bytes, 35, "00078069");
        const QString blocked = Write(dir, "four-k.bin", Bin(bytes));
        const QString partial =
            Write(dir, "partial.mct", Mct(FactoryCard(cards::CardKind::OneK), {2}, {}, {7}));
        const QString broken = Write(dir, "broken.mct", "+Sector: 0\nnope\n");
        const Run run = Cli({"check", "--json", blocked, partial, broken});
        QCOMPARE(run.code, 65);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const Json four = Json::parse(lines[0].toStdString());
        QCOMPARE(Keys(four), (QStringList{"file", "format", "card", "uid", "sectors", "findings"}));
        QCOMPARE(Text(four["format"]), QString("bin"));
        QCOMPARE(Text(four["card"]), QString("4K"));
        QCOMPARE(Text(four["uid"]), QString("1A2B3C4D"));
        QCOMPARE(four["sectors"].size(), std::size_t{40});
        for (const Json& sector : four["sectors"]) {
            const bool valid = sector["verdict"] == "valid";
            QCOMPARE(Keys(sector),
                     valid ? (QStringList{"sector", "trailer_block", "access", "verdict", "flaws",
                                          "groups", "key_a", "key_b"})
                           : (QStringList{"sector", "trailer_block", "access", "verdict", "flaws",
                                          "key_a", "key_b"}));
            QVERIFY(IsUpperHex(sector["access"], 8) && IsUpperHex(sector["key_a"], 12));
        }
        const Json& large = four["sectors"][35];
        QCOMPARE(large["trailer_block"].get<int>(), 191);
        QCOMPARE(Text(large["verdict"]), QString("blocked"));
        QVERIFY(large["flaws"][0] == (Json{{"block", 0}, {"bit", 1}}));
        const Json& groups = four["sectors"][39]["groups"];
        QVERIFY(groups[1]["blocks"] == (Json{245, 246, 247, 248, 249}));
        QCOMPARE(Keys(groups[0]),
                 (QStringList{"blocks", "bits", "read", "write", "increment", "decrement"}));
        QCOMPARE(Keys(groups[3]),
                 (QStringList{"blocks", "bits", "key_a_read", "key_a_write", "access_read",
                              "access_write", "key_b_read", "key_b_write"}));
        QCOMPARE(Text(groups[3]["key_a_write"]), QString("KeyA|KeyB"));
        bool sawBlocked = false;
        for (const Json& finding : four["findings"]) {
            QCOMPARE(Keys(finding), (QStringList{"level", "code", "sector", "message"}));
            if (finding["code"] == "blocked") {
                sawBlocked = true;
                QCOMPARE(Text(finding["level"]), QString("danger"));
                QCOMPARE(finding["sector"].get<int>(), 35);
            }
        }
        QVERIFY(sawBlocked);
        const Json mct = Json::parse(lines[1].toStdString());
        QCOMPARE(Text(mct["sectors"][2]["verdict"]), QString("unknown"));
        QVERIFY(mct["sectors"][2]["access"].is_null());
        QVERIFY(mct["sectors"][1]["key_a"].is_null() && mct["sectors"][1]["key_b"].is_null());
        QCOMPARE(Text(mct["sectors"][1]["access"]), QString("FF078069"));
        const Json error = Json::parse(lines[2].toStdString());
        QCOMPARE(error["error"]["line"].get<int>(), 2);
        QVERIFY(run.err.contains("broken.mct:2:"));
    }

    void checkReadsStandardInputAndForcedFormats() {
        const auto bytes = FactoryCard(cards::CardKind::Mini);
        const Run piped = Cli({"check", "--json", "-"}, QByteArray::fromStdString(Mct(bytes)));
        QCOMPARE(piped.code, 0);
        QCOMPARE(Text(Json::parse(piped.out.toStdString())["format"]), QString("mct"));
        QCOMPARE(Text(Json::parse(piped.out.toStdString())["file"]), QString("-"));
        const Run forced =
            Cli({"check", "--format", "json", "-"}, QByteArray::fromStdString(Eml(bytes)));
        QCOMPARE(forced.code, 65);
        QVERIFY2(forced.err.contains("-:1: 不是有效的 JSON"), qPrintable(forced.err));
    }

    void humanReportIsAlignedForChineseText() {
        const QString path = Write(dir, "large.nfc", Nfc(FactoryCard(cards::CardKind::FourK)));
        const Run run = Cli({"check", path});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.startsWith(path + "：4K 卡，格式 nfc，UID 1A2B3C4D\n"));
        const QStringList lines = run.out.split('\n');
        const qsizetype sector35 = lines.indexOf("扇区 35（块 176-191）  控制字 FF078069  有效  "
                                                 "A密码 FFFFFFFFFFFF  B密码 FFFFFFFFFFFF");
        const qsizetype header = lines.indexOf(
            "  数据块   C1C2C3  读         写         加值       减值、值转移", sector35);
        QVERIFY2(header > 0, qPrintable(run.out.left(600)));
        QCOMPARE(lines[header + 1],
                 QString("  176-180  000     KeyA|KeyB  KeyA|KeyB  KeyA|KeyB  KeyA|KeyB"));
        // The trailer table's C1C2C3 stands in the data table's column.
        QVERIFY2(lines[header + 4].startsWith("  密码块   C1C2C3  A密码读"),
                 qPrintable(lines[header + 4]));
        QVERIFY2(lines[header + 5].startsWith("  191      001     Never"),
                 qPrintable(lines[header + 5]));
        QVERIFY(run.out.endsWith(
            "\n共 40 个扇区：40 个有效，0 个锁死，0 个未知；0 项危险，0 项警告，0 项提示。\n"));
        // An unknown sector says 未知 once for its access bytes.
        const QString partial =
            Write(dir, "unknown.mct", Mct(FactoryCard(cards::CardKind::Mini), {}, {7}, {7}));
        QVERIFY(Cli({"check", partial})
                    .out.contains("\n扇区 1（块 4-7）  控制字 未知  A密码 未知  B密码 未知\n"));
    }
};

QTEST_GUILESS_MAIN(TestVessaroCli)
#include "test_vessaro_cli.moc"
