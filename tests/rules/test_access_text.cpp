// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "rules/access_text.h"
#include "sector_settings.h"

using namespace vessaro;

namespace {

// "bbb bbb bbb bbb": blocks 0, 1, 2 and the trailer as C1 C2 C3.
SectorBits Bits(const QString& spelled) {
    // Expects exactly this spelling: four groups of three characters with single blanks between
    // them. A missing group would make blocks.at() fail, and a character other than 1 counts as 0.
    const QStringList blocks = spelled.split(' ');
    SectorBits bits{};
    for (int block = 0; block < 4; ++block) {
        const QString& b = blocks.at(block);
        bits[block] = {std::int16_t(b[0] == '1'), std::int16_t(b[1] == '1'),
                       std::int16_t(b[2] == '1')};
    }
    return bits;
}

// The inverse of Bits. Comparing spelled settings rather than the arrays lets a failed QCOMPARE
// show which block and which bit differ.
QString Spelled(const SectorBits& bits) {
    QStringList blocks;
    for (const AccessBits& b : bits)
        blocks << QString::fromStdString(BitKey(b));
    return blocks.join(' ');
}

} // namespace

// Checks the conversion between a sector's bits and the hex text of bytes 6 to 9 in both
// directions. Hand-written rows pin the place of the bits and the reading of incomplete or odd
// text, and a last test sends all 4096 settings through both functions.
class TestAccessText : public QObject {
    Q_OBJECT

private slots:
    // The digits column holds ordinary decimal numbers that merely look binary: the value 6 is
    // paired with one hundred and ten.
    void binDigitHelpers_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("digits");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("six") << 6 << 110;
        QTest::newRow("seven") << 7 << 111;
        QTest::newRow("0x80") << 128 << 10000000;
        QTest::newRow("0xFF") << 255 << 11111111;
        // 0x69 is 0110 1001 in binary; the leading zero vanishes because the result is a number
        // and not a string.
        QTest::newRow("0x69") << 0x69 << 1101001;
        // Ten ones still fit into a 32 bit integer. 1024 would need eleven digits, 10000000000,
        // which exceeds 2147483647.
        QTest::newRow("largest that fits") << 1023 << 1111111111;
    }
    void binDigitHelpers() {
        QFETCH(int, value);
        QFETCH(int, digits);
        QCOMPARE(ValueToBinDigits(value), digits);
        QCOMPARE(BinDigitsToValue(digits), value);
    }

    // Outside 0 to 1023 ValueToBinDigits answers -1, which no valid result can equal.
    void binDigitsOutsideTheirRangeStayDefined() {
        QCOMPARE(ValueToBinDigits(1024), -1);
        QCOMPARE(ValueToBinDigits(-1), -1);
        QCOMPARE(ValueToBinDigits(std::numeric_limits<std::int32_t>::max()), -1);
        // The digits are not checked for being 0 or 1; each is weighted by its power of two. For
        // 2147483647 that is 2*512 + 1*256 + 4*128 + 7*64 + 4*32 + 8*16 + 3*8 + 6*4 + 4*2 + 7 =
        // 2559.
        QCOMPARE(BinDigitsToValue(std::numeric_limits<std::int32_t>::max()), 2559);
        BinDigitsToValue(std::numeric_limits<std::int32_t>::min()); // no overflow, no crash
    }

    void invertBitGivesOneOrZero() {
        QCOMPARE(InvertBit(0), std::int16_t(1));
        QCOMPARE(InvertBit(1), std::int16_t(0));
        // -1 counts as a set bit and gives 0; computing 1 - bit would give 2 here.
        QCOMPARE(InvertBit(-1), std::int16_t(0));
    }

    // Block k sits at bit k of each half byte. Byte 6 holds inverted C2 in its high half and
    // inverted C1 in its low half, byte 7 holds C1 and inverted C3, byte 8 holds C3 and C2. Byte 9
    // comes out as 69 in each row.
    void generate_data() {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("transport configuration") << "000 000 000 001"
                                                 << "FF078069";
        QTest::newRow("block 0 read only") << "010 000 000 001"
                                           << "EF078169";
        // Taking block 3 as the highest bit, C1 is 0111 = 7 and C2 and C3 are 1000 = 8. Byte 6 is
        // then ~8, ~7 = 78, byte 7 is 7, ~8 = 77 and byte 8 is 8, 8 = 88.
        QTest::newRow("data 100, trailer 011") << "100 100 100 011"
                                               << "78778869";
        QTest::newRow("trailer 100") << "000 000 000 100"
                                     << "F78F0069";
        QTest::newRow("trailer 111") << "000 000 000 111"
                                     << "77878869";
        QTest::newRow("trailer 110") << "000 000 000 110"
                                     << "778F0869";
        QTest::newRow("all zero") << "000 000 000 000"
                                  << "FF0F0069";
        QTest::newRow("all one") << "111 111 111 111"
                                 << "00F0FF69";
        // One bit at a time pins every nibble and every block's place in it.
        QTest::newRow("block 0 C1") << "100 000 000 000"
                                    << "FE1F0069";
        QTest::newRow("block 1 C1") << "000 100 000 000"
                                    << "FD2F0069";
        QTest::newRow("block 2 C2") << "000 000 010 000"
                                    << "BF0F0469";
        QTest::newRow("block 3 C3") << "000 000 000 001"
                                    << "FF078069";
        // Block 1 has the weight 2, so inverted C3 turns from F to D in byte 7 and plain C3 from 0
        // to 2 in byte 8.
        QTest::newRow("block 1 C3") << "000 001 000 000"
                                    << "FF0D2069";
    }
    void generate() {
        QFETCH(QString, bits);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(GenerateAccessText(Bits(bits))), text);
    }

    // Reading uses the plain copies only: C1 from the high half of byte 7, C2 and C3 from byte 8.
    // It never refuses a text; a piece that is missing or unreadable counts as zero bits.
    void interpret_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bits");
        QTest::newRow("transport") << "FF078069"
                                   << "000 000 000 001";
        QTest::newRow("lower case") << "ff078069"
                                    << "000 000 000 001";
        QTest::newRow("byte 6 not consulted") << "00078069"
                                              << "000 000 000 001";
        // The F in byte 7 claims that no block has C3 set, yet the 8 in byte 8 decides and block 3
        // keeps its C3.
        QTest::newRow("low half of byte 7 not consulted") << "FF0F8069"
                                                          << "000 000 000 001";
        QTest::newRow("byte 9 not consulted") << "FF078012"
                                              << "000 000 000 001";
        QTest::newRow("six characters") << "FF0780"
                                        << "000 000 000 001";
        QTest::newRow("byte 8 missing") << "FF07"
                                        << "000 000 000 000";
        QTest::newRow("empty") << ""
                               << "000 000 000 000";
        QTest::newRow("all zero digits") << "000000"
                                         << "000 000 000 000";
        QTest::newRow("data 100, trailer 011") << "78778869"
                                               << "100 100 100 011";
        QTest::newRow("trailer 111") << "77878869"
                                     << "000 000 000 111";
        // A lone 8 is read as the number 8 and not as 80, so it lands in the low half of the byte
        // and sets C2 of block 3 instead of C3.
        QTest::newRow("one digit of byte 8") << "FF0F8"
                                             << "000 000 000 010";
        QTest::newRow("trailing garbage in a piece") << "FF0F8G69"
                                                     << "000 000 000 010";
        QTest::newRow("piece starting with garbage") << "FF0FG869"
                                                     << "000 000 000 000";
        // The blank is not skipped: the piece " 8" starts with something that is no digit and
        // counts as 0.
        QTest::newRow("blank before a digit") << "FF0F 869"
                                              << "000 000 000 000";
        QTest::newRow("full-width digits are no hex") << u"FF０７８０69"_qs << "000 000 000 000";
        QTest::newRow("longer than eight") << "FF07806912345"
                                           << "000 000 000 001";
        // The surrogate takes the place of one character in byte 6, which is not consulted, so the
        // later bytes keep their positions.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "F078069"
                                        << "000 000 000 001";
    }
    void interpret() {
        QFETCH(QString, text);
        QFETCH(QString, bits);
        QCOMPARE(Spelled(InterpretAccessText(text.toStdU16String())), bits);
    }

    void longTextIsInterpretedWithoutFault() {
        const std::u16string text(10000, u'F');
        QCOMPARE(Spelled(InterpretAccessText(text)), QStringLiteral("111 111 111 111"));
    }

    // Generating and reading back must lose nothing for any setting. Because reading ignores the
    // inverted copies, this test says nothing about them; the rows of generate_data pin those.
    void everySettingSurvivesGenerateThenInterpret() {
        for (int n = 0; n < testing::kSettingCount; ++n) {
            const SectorBits bits = testing::Setting(n);
            const std::string text = GenerateAccessText(bits);
            QCOMPARE(text.size(), std::size_t(8));
            QCOMPARE(QString::fromStdString(text.substr(6)), QStringLiteral("69"));
            QCOMPARE(QString::fromStdString(text).toUpper(), QString::fromStdString(text));
            // Widening character by character is correct because the generated text is plain ASCII
            // hex.
            const std::u16string wide(text.begin(), text.end());
            if (InterpretAccessText(wide) != bits)
                QFAIL(qPrintable(QString("setting %1 came back changed from %2")
                                     .arg(Spelled(bits), QString::fromStdString(text))));
        }
    }
};

QTEST_APPLESS_MAIN(TestAccessText)
#include "test_access_text.moc"
