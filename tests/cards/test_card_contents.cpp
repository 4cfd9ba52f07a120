// SPDX-License-Identifier: GPL-3.0-or-later
// What a card holds, decoded: value blocks and the numbers of a UID.
#include <QTest>

#include "cards/card_number.h"
#include "cards/value_block.h"
#include "rules/hex.h"

using namespace vessaro;
using namespace vessaro::cards;

Q_DECLARE_METATYPE(std::string)

namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    return *ParseHex(hex, HexBytes{0, 4096});
}

std::array<std::uint8_t, kBlockSize> Block(const std::string& hex) {
    std::array<std::uint8_t, kBlockSize> block{};
    const auto bytes = Bytes(hex);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

QString NumberOf(const std::vector<CardNumber>& numbers, const std::string& form) {
    for (const CardNumber& number : numbers) {
        if (number.form == form)
            return QString::fromStdString(number.value);
    }
    return "(none)";
}

} // namespace

class TestCardContents : public QObject {
    Q_OBJECT

private slots:
    void valueBlocksRoundTrip_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("address");
        QTest::addColumn<std::string>("hex");
        QTest::newRow("100 at block 5")
            << 100 << 5 << std::string("640000009BFFFFFF6400000005FA05FA");
        QTest::newRow("-1") << -1 << 0 << std::string("FFFFFFFF00000000FFFFFFFF00FF00FF");
        QTest::newRow("int32 min")
            << INT32_MIN << 255 << std::string("00000080FFFFFF7F00000080FF00FF00");
    }
    void valueBlocksRoundTrip() {
        QFETCH(int, value);
        QFETCH(int, address);
        QFETCH(std::string, hex);
        const ValueBlock block{value, static_cast<std::uint8_t>(address)};
        const auto encoded = EncodeValueBlock(block);
        QCOMPARE(encoded, Block(hex));
        QCOMPARE(DecodeValueBlock(encoded), std::optional(block));
        QVERIFY(CheckValueBlock(encoded).Valid());
    }

    void valueBlockChecksEachCopy_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("disagrees");
        QTest::newRow("first copy") << 0 << "值的反码（字节 4-7）、值的副本（字节 8-11）";
        QTest::newRow("inverse") << 6 << "值的反码（字节 4-7）";
        QTest::newRow("second copy") << 11 << "值的副本（字节 8-11）";
        QTest::newRow("inverted address") << 15 << "地址字节（字节 12-15）";
        QTest::newRow("address copy") << 14 << "地址字节（字节 12-15）";
    }
    void valueBlockChecksEachCopy() {
        QFETCH(int, byte);
        QFETCH(QString, disagrees);
        auto block = EncodeValueBlock({1000, 8});
        block[static_cast<std::size_t>(byte)] ^= 0x10;
        const ValueBlockCheck check = CheckValueBlock(block);
        QVERIFY(!check.Valid());
        QCOMPARE(QString::fromStdString(check.Disagreements()), disagrees);
        QCOMPARE(DecodeValueBlock(block), std::nullopt);
        QVERIFY(!CheckValueBlock(Block("00000000000000000000000000000000")).Valid());
    }

    void cardNumbers_data() {
        QTest::addColumn<std::string>("uid");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("value");
        const std::string four = "A1B2C3D4";
        QTest::newRow("hex") << four << "hex"
                             << "A1B2C3D4";
        QTest::newRow("hex-reversed") << four << "hex-reversed"
                                      << "D4C3B2A1";
        QTest::newRow("dec10") << four << "dec10"
                               << "2712847316";
        QTest::newRow("dec10-reversed") << four << "dec10-reversed"
                                        << "3569595041";
        QTest::newRow("dec8") << four << "dec8"
                              << "11715540";
        QTest::newRow("dec8-reversed") << four << "dec8-reversed"
                                       << "12825249";
        QTest::newRow("w26") << four << "w26"
                             << "178,50132";
        QTest::newRow("w26-reversed") << four << "w26-reversed"
                                      << "195,45729";
        QTest::newRow("w34") << four << "w34"
                             << "41394,50132";
        QTest::newRow("w34-reversed") << four << "w34-reversed"
                                      << "54467,45729";
        QTest::newRow("leading zeros") << std::string("00000102") << "dec10"
                                       << "0000000258";
        QTest::newRow("w26 zeros") << std::string("00000102") << "w26"
                                   << "000,00258";
        const std::string seven = "04112233A1B2C3";
        QTest::newRow("7 bytes: hex") << seven << "hex"
                                      << "04112233A1B2C3";
        QTest::newRow("7 bytes: hex-reversed") << seven << "hex-reversed"
                                               << "C3B2A133221104";
        QTest::newRow("7 bytes: dec10 of the last four") << seven << "dec10"
                                                         << "0866235075";
        QTest::newRow("7 bytes: w26 of the last three") << seven << "w26"
                                                        << "161,45763";
    }
    void cardNumbers() {
        QFETCH(std::string, uid);
        QFETCH(QString, form);
        QFETCH(QString, value);
        QCOMPARE(NumberOf(CardNumbers(Bytes(uid)), form.toStdString()), value);
    }

    void cardNumbersSayTheirOrderAndBytes() {
        const auto four = CardNumbers(Bytes("A1B2C3D4"));
        QCOMPARE(four.size(), 10u);
        for (const CardNumber& number : four) {
            QCOMPARE(number.order == ByteOrder::Reversed, number.form.ends_with("-reversed"));
            QVERIFY(!QString::fromStdString(number.label).contains("后 4 字节"));
        }
        QCOMPARE(four[4].form, std::string("dec8"));
        QCOMPARE(four[4].bytes, std::string("B2C3D4"));
        const auto seven = CardNumbers(Bytes("04112233A1B2C3"));
        QVERIFY(NumbersOfLastBytes(Bytes("04112233A1B2C3")));
        QCOMPARE(seven[2].bytes, std::string("33A1B2C3"));
        QVERIFY(QString::fromStdString(seven[2].label).contains("取 UID 的后 4 字节"));
        QVERIFY(CardNumbers({}).empty());
    }
};

QTEST_APPLESS_MAIN(TestCardContents)
#include "test_card_contents.moc"
