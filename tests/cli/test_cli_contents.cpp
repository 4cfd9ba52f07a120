// SPDX-License-Identifier: GPL-3.0-or-later
// What a card holds, through vessaro-cli: check's application directory, NDEF records, value
// blocks and card numbers; uid; diff.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;
using Json = nlohmann::ordered_json;

// JSON values compared, the actual one shown when they differ.
#define COMPARE_JSON(actual, expected)                                                           \
    QVERIFY2((actual) == (expected), (actual).dump().c_str())

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const std::string& content) {
    const QString path = dir.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
}

void Put(std::vector<std::uint8_t>& bytes, int block, const std::string& hex) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
        bytes[static_cast<std::size_t>(block) * 16 + i] =
            static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

// A value block of `value` at its own address.
std::string ValueHex(std::int32_t value, int block) {
    const auto v = static_cast<std::uint32_t>(value);
    std::string hex;
    char byte[3];
    const auto add = [&](unsigned b) {
        std::snprintf(byte, sizeof byte, "%02X", b & 0xFF);
        hex += byte;
    };
    for (int copy = 0; copy < 3; ++copy)
        for (int i = 0; i < 4; ++i)
            add(copy == 1 ? ~(v >> (8 * i)) : v >> (8 * i));
    for (int i = 0; i < 4; ++i)
        add(i % 2 ? ~static_cast<unsigned>(block) : static_cast<unsigned>(block));
    return hex;
}

// A 1K as an NFC Forum card with a canteen purse: the directory gives sectors 1 and 2 to NDEF
// (a URI, a Chinese text), sector 3 holds a value block of `balance`.
std::vector<std::uint8_t> NdefPurseCard(std::int32_t balance) {
    auto bytes = FactoryCard(cards::CardKind::OneK);
    // Sectors 1 and 2 NDEF, the rest free: the CRC over 01, 03E1 03E1 and thirteen free entries.
    const std::string mad = "F301" + std::string("03E103E1") + std::string(52, '0');
    Put(bytes, 1, mad.substr(0, 32));
    Put(bytes, 2, mad.substr(32));
    Put(bytes, 3, "A0A1A2A3A4A5787788C1B0B1B2B3B4B5");
    // 03 len, a URI record then a Text record "你好" in UTF-8, then the terminator.
    const std::string tlv = "031D"
                            "91010C55046578616D706C652E636F6D"
                            "51010954027A68E4BDA0E5A5BD"
                            "FE";
    Put(bytes, 4, tlv.substr(0, 32));
    Put(bytes, 5, tlv.substr(32) + std::string(32 - (tlv.size() - 32), '0'));
    for (int sector = 1; sector <= 2; ++sector)
        Put(bytes, cards::TrailerBlock(sector), "D3F7D3F7D3F77F078840B0B1B2B3B4B5");
    Put(bytes, 12, ValueHex(balance, 12));
    Put(bytes, 13, ValueHex(0, 13));
    Put(bytes, 14, ValueHex(0, 14));
    SetAccess(bytes, 3, "08778F69");
    return bytes;
}

} // namespace

class TestCliContents : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void checkSaysWhatTheCardHolds() {
        const QString card = Write(dir, "purse.bin", Bin(NdefPurseCard(100)));
        const Run text = RunCli({"check", card});
        const QString out = QString::fromUtf8(text.out);
        QVERIFY2(out.contains("MAD1（扇区 0），CRC F3 正确，发卡方扇区 1"), qPrintable(out));
        QVERIFY2(out.contains("扇区 1  E103（NFC Forum NDEF）"), qPrintable(out));
        QVERIFY(out.contains("记录 1  URI https://example.com"));
        QVERIFY(out.contains("记录 2  文本（zh，UTF-8）：你好"));
        QVERIFY(out.contains("块 12  值 100，地址 0C"));
        QVERIFY(out.contains("十位十进制（8H10D）  0439041101"));
        const Run json = RunCli({"check", "--json", card});
        const Json report = Json::parse(json.out.toStdString());
        COMPARE_JSON(report["mad"]["gpb"], Json("C1"));
        COMPARE_JSON(report["mad"]["directories"][0]["state"], Json("valid"));
        COMPARE_JSON(report["mad"]["directories"][0]["applications"][0]["aid"], Json("E103"));
        COMPARE_JSON(report["ndef_sectors"], (Json{1, 2}));
        COMPARE_JSON(report["ndef"][0]["uri"], Json("https://example.com"));
        COMPARE_JSON(report["ndef"][1]["text"], Json("你好"));
        COMPARE_JSON(report["ndef"][1]["language"], Json("zh"));
        COMPARE_JSON(report["value_blocks"][0]["block"], Json(12));
        COMPARE_JSON(report["value_blocks"][0]["value"], Json(100));
        COMPARE_JSON(report["card_numbers"][0]["value"], Json("1A2B3C4D"));
        QCOMPARE(json.code, 0);
    }

    void checkFindsADirectoryFault() {
        auto bytes = NdefPurseCard(100);
        bytes[16] ^= 1; // the CRC
        Put(bytes, 13, ValueHex(7, 13));
        bytes[13 * 16 + 5] ^= 0x40;
        const Run run = RunCli({"check", "--json", Write(dir, "bad.bin", Bin(bytes))});
        QCOMPARE(run.code, 1);
        QStringList codes;
        const Json report = Json::parse(run.out.toStdString());
        for (const Json& finding : report["findings"])
            codes << QString::fromStdString(finding["code"].get<std::string>());
        QVERIFY2(codes.contains("mad-crc") && codes.contains("value-corrupt"),
                 qPrintable(codes.join(',')));
    }

    void uidGivesEveryForm_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("4 bytes") << "A1B2C3D4" << 0
                                 << "韦根 26              178,50132    195,45729";
        QTest::newRow("pasted with colons") << "a1:b2:c3:d4" << 0 << "2712847316   3569595041";
        QTest::newRow("7 bytes") << "04 11 22 33 A1 B2 C3" << 0 << "取其后 4 字节";
        QTest::newRow("5 bytes") << "A1B2C3D4E5" << 65 << "";
        QTest::newRow("not hex") << "A1B2C3DG" << 65 << "";
    }
    void uidGivesEveryForm() {
        QFETCH(QString, uid);
        QFETCH(int, code);
        QFETCH(QString, said);
        const Run run = RunCli({"uid", uid});
        QCOMPARE(run.code, code);
        QVERIFY2(QString::fromUtf8(run.out).contains(said), run.out.constData());
        if (code != 0)
            QVERIFY(run.out.isEmpty() && run.err.contains("不是 UID"));
        const Run json = RunCli({"uid", "--json", "A1B2C3D4"});
        const Json numbers = Json::parse(json.out.toStdString())["card_numbers"];
        COMPARE_JSON(numbers[2]["form"], Json("dec10"));
        COMPARE_JSON(numbers[2]["value"], Json("2712847316"));
        COMPARE_JSON(numbers[4]["value"], Json("11715540"));
    }

    void diffOfOneCardInTwoFormatsIsEmpty() {
        const auto bytes = NdefPurseCard(100);
        const QString bin = Write(dir, "same.bin", Bin(bytes));
        const QString nfc = Write(dir, "same.nfc", Nfc(bytes));
        const Run run = RunCli({"diff", bin, nfc});
        QCOMPARE(run.code, 0);
        QVERIFY2(QString::fromUtf8(run.out).endsWith("内容相同\n"), run.out.constData());
        const Run json = RunCli({"diff", "--json", bin, nfc});
        COMPARE_JSON(Json::parse(json.out.toStdString())["same"], Json(true));
    }

    void diffSaysAPurchase() {
        const QString before = Write(dir, "before.bin", Bin(NdefPurseCard(100)));
        const QString after = Write(dir, "after.mct", Mct(NdefPurseCard(88)));
        const Run run = RunCli({"diff", before, after});
        QCOMPARE(run.code, 1);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.contains("1 处不同") &&
                     out.contains("扇区 3：\n  块 12 值块：100 → 88（-12）"),
                 qPrintable(out));
        const Json json = Json::parse(RunCli({"diff", "--json", before, after}).out.toStdString());
        COMPARE_JSON(json["differences"][0]["kind"], Json("value"));
        COMPARE_JSON(json["differences"][0]["change"], Json(-12));
    }

    void diffComparesByMeaning() {
        auto base = NdefPurseCard(100);
        auto changed = base;
        SetAccess(changed, 3, "7F078869");        // the purse's blocks become plain data
        Put(changed, 3, "FFFFFFFFFFFF"); // sector 0's key A
        Put(changed, 0, "0102030404");            // another UID
        Put(changed, 4, "0310D1010C55046578616D706C652E636F6DFE");
        changed[4 * 16 + 17] = 'n'; // "https://example.con"
        const QString a = Write(dir, "a.bin", Bin(base));
        const QString b = Write(dir, "b.bin", Bin(changed));
        const Run run = RunCli({"diff", a, b});
        QCOMPARE(run.code, 1);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.contains("UID 1A2B3C4D → 01020304"), qPrintable(out));
        QVERIFY2(out.contains("A密码 A0A1A2A3A4A5 → FFFFFFFFFFFF"), qPrintable(out));
        QVERIFY2(out.contains("控制字 08778F69 → 7F078869：块 12（110 → 000）写 KeyB → KeyA|KeyB"),
                 qPrintable(out));
        QVERIFY2(out.contains("NDEF：记录 1 URI https://example.com → URI https://example.con"),
                 qPrintable(out));
        QVERIFY2(out.contains("记录 2 文本（zh，UTF-8）：你好 → （无）"), qPrintable(out));
        const Run quiet = RunCli({"diff", "--ignore-keys", "--ignore-block0", a, b});
        QVERIFY(!QString::fromUtf8(quiet.out).contains("UID") &&
                !QString::fromUtf8(quiet.out).contains("A密码"));
    }

    void diffNeverTakesAnUnknownByteForEqual() {
        const auto bytes = FactoryCard(cards::CardKind::OneK);
        const QString bin = Write(dir, "known.bin", Bin(bytes));
        const QString mct = Write(dir, "unknown.mct", Mct(bytes, {}, {5}, {7}));
        const Run run = RunCli({"diff", "--json", bin, mct});
        QCOMPARE(run.code, 1);
        const Json differences = Json::parse(run.out.toStdString())["differences"];
        QCOMPARE(differences.size(), 3u); // block 5, keys A and B of sector 1
        for (const Json& difference : differences)
            COMPARE_JSON(difference["unknown_on_one_side"], Json(true));
        COMPARE_JSON(differences[0]["bytes"][0]["after"], Json(nullptr));
        QCOMPARE(RunCli({"diff", "--ignore-keys", mct, mct}).code, 0);
    }

    void diffFileErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        const QString good = Write(dir, "good.bin", Bin(FactoryCard(cards::CardKind::OneK)));
        QTest::newRow("missing") << QStringList{"diff", good, dir.filePath("none.bin")} << 66;
        QTest::newRow("not a dump")
            << QStringList{"diff", Write(dir, "bad.mct", "+Sector: 0\nnope\n"), good} << 65;
        QTest::newRow("standard input twice") << QStringList{"diff", "-", "-"} << 64;
        QTest::newRow("one file") << QStringList{"diff", good} << 64;
    }
    void diffFileErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run run = RunCli(args);
        QCOMPARE(run.code, code);
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliContents)
#include "test_cli_contents.moc"
