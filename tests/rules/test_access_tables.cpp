// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "rules/access_tables.h"

using namespace vessaro;

namespace {

// Picks the pair of lookups the two helpers below forward to, so one test body can run rows for
// both tables. It is also a column type in the row data, which is why it is registered with Qt's
// meta-type system further down.
enum class Table { Data, Trailer };

// Forwards a C1 C2 C3 key such as "010" to the lookup of the chosen table. The empty optional of a
// key without a row is passed through, so the tests can tell "no row" from a result.
std::optional<std::string> ConditionsForBits(Table table, const QString& bits) {
    const std::string key = bits.toStdString();
    return table == Table::Data ? DataConditionsForBits(key) : TrailerConditionsForBits(key);
}

// The opposite direction, from condition digits to bits. It undoes ConditionsForBits except for
// trailer 111, whose conditions lead back to 110.
std::optional<std::string> BitsForConditions(Table table, const QString& conditions) {
    const std::string key = conditions.toStdString();
    return table == Table::Data ? DataBitsForConditions(key) : TrailerBitsForConditions(key);
}

// Flattens the optional to text so that QCOMPARE prints both sides on a failure. "none" cannot be
// mistaken for a result, because real keys consist of digits.
QString Found(const std::optional<std::string>& result) {
    return result ? QString::fromStdString(*result) : QStringLiteral("none");
}

} // namespace

// addColumn and QFETCH carry Table through a QVariant, which needs this registration. The macro
// specialises a template of the global namespace, so it has to stay outside the unnamed namespace
// and after the enum.
Q_DECLARE_METATYPE(Table)

class TestAccessTables : public QObject {
    Q_OBJECT

private slots:
    // In a conditions key each digit is the index chosen in one list: 0 is KeyA|KeyB, 1 is KeyB
    // and 2 is never. Data keys run read, write, increment, decrement. Trailer keys run read then
    // write for key A, for the access bits and for key B.
    void bitsGiveTheirRow_data() {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QString>("bitsBack");
        // The datasheet's tables, typed again here so that a swapped row in the code shows.
        QTest::newRow("data 000 transport") << Table::Data << "000"
                                            << "0000"
                                            << "000";
        // Read and decrement stay at 0 while write and increment are 2, which spells 0220.
        QTest::newRow("data 001 value backup") << Table::Data << "001"
                                               << "0220"
                                               << "001";
        QTest::newRow("data 010 read only") << Table::Data << "010"
                                            << "0222"
                                            << "010";
        QTest::newRow("data 011 key B r/w") << Table::Data << "011"
                                            << "1122"
                                            << "011";
        QTest::newRow("data 100 B writes") << Table::Data << "100"
                                           << "0122"
                                           << "100";
        QTest::newRow("data 101 B reads") << Table::Data << "101"
                                          << "1222"
                                          << "101";
        // Only write and increment ask for KeyB here, so the two middle digits are 1. Compare 0220
        // of row 001, where the same two are never allowed.
        QTest::newRow("data 110 value block") << Table::Data << "110"
                                              << "0110"
                                              << "110";
        QTest::newRow("data 111 locked") << Table::Data << "111"
                                         << "2222"
                                         << "111";
        QTest::newRow("trailer 000") << Table::Trailer << "000"
                                     << "200200"
                                     << "000";
        QTest::newRow("trailer 001 transport") << Table::Trailer << "001"
                                               << "200000"
                                               << "001";
        QTest::newRow("trailer 010") << Table::Trailer << "010"
                                     << "220202"
                                     << "010";
        QTest::newRow("trailer 011") << Table::Trailer << "011"
                                     << "210121"
                                     << "011";
        // Differs from trailer 011 only in the fourth digit, 2 instead of 1: the access bits can
        // no longer be written.
        QTest::newRow("trailer 100") << Table::Trailer << "100"
                                     << "210221"
                                     << "100";
        QTest::newRow("trailer 101") << Table::Trailer << "101"
                                     << "220122"
                                     << "101";
        QTest::newRow("trailer 110") << Table::Trailer << "110"
                                     << "220222"
                                     << "110";
        // 110 and 111 share the conditions 220222, so the way back can give only one of them. This
        // row is the reason for a separate bitsBack column.
        QTest::newRow("trailer 111 comes back as 110") << Table::Trailer << "111"
                                                       << "220222"
                                                       << "110";
    }
    // The conditions column serves twice, as the expected result of the first lookup and as the
    // input of the second, so a row is checked in both directions.
    void bitsGiveTheirRow() {
        QFETCH(Table, table);
        QFETCH(QString, bits);
        QFETCH(QString, conditions);
        QFETCH(QString, bitsBack);
        QCOMPARE(Found(ConditionsForBits(table, bits)), conditions);
        QCOMPARE(Found(BitsForConditions(table, conditions)), bitsBack);
    }

    // isConditionKey chooses the direction: true looks the key up as conditions, false as bits.
    // Many condition keys lie one digit away from a real row, so a lookup that compares only part
    // of the key would be caught.
    void keysInNoRowFindNothing_data() {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isConditionKey");
        QTest::newRow("data bits with an unselected list") << Table::Data << "-100" << false;
        // Three characters long, just like a real bit key, so a length check alone would not
        // refuse it.
        QTest::newRow("trailer bits with an unselected list") << Table::Trailer << "0-1" << false;
        // 0000 is a real key among the data conditions, so this also shows that the two directions
        // are not mixed up.
        QTest::newRow("data bits too long") << Table::Data << "0000" << false;
        QTest::newRow("data bits empty") << Table::Data << "" << false;
        QTest::newRow("data conditions unselected") << Table::Data << "0-1-1-1" << true;
        QTest::newRow("data read KeyB alone") << Table::Data << "1000" << true;
        QTest::newRow("data decrement only") << Table::Data << "0001" << true;
        QTest::newRow("data all but decrement never") << Table::Data << "2220" << true;
        QTest::newRow("data decrement never alone") << Table::Data << "0002" << true;
        QTest::newRow("data write never alone") << Table::Data << "0200" << true;
        // The real row 0000 with one more digit; a prefix comparison would wrongly find it.
        QTest::newRow("data row with extra digit") << Table::Data << "00000" << true;
        QTest::newRow("trailer all KeyA|KeyB") << Table::Trailer << "000000" << true;
        QTest::newRow("trailer access bits read KeyB") << Table::Trailer << "201000" << true;
        QTest::newRow("trailer access bits read Never") << Table::Trailer << "202000" << true;
        QTest::newRow("trailer key A readable") << Table::Trailer << "000200" << true;
        QTest::newRow("trailer key A read KeyB") << Table::Trailer << "100200" << true;
        QTest::newRow("trailer unselected") << Table::Trailer << "2-1-1-1-1-1" << true;
        // Valid for a data block, where 0000 is the row of bits 000, but it must not be found in
        // the trailer table.
        QTest::newRow("trailer data-block key") << Table::Trailer << "0000" << true;
    }
    void keysInNoRowFindNothing() {
        QFETCH(Table, table);
        QFETCH(QString, key);
        QFETCH(bool, isConditionKey);
        const auto found =
            isConditionKey ? BitsForConditions(table, key) : ConditionsForBits(table, key);
        QCOMPARE(Found(found), QStringLiteral("none"));
    }

    // The trailer table has eight bit settings but seven distinct condition keys, because 110 and
    // 111 have the same one.
    void everyConditionKeyFindsOnlyItsRows_data() {
        QTest::addColumn<Table>("table");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rows");
        QTest::newRow("all 3^4 data keys, eight rows") << Table::Data << 4 << 8;
        QTest::newRow("all 3^6 trailer keys, seven distinct rows") << Table::Trailer << 6 << 7;
    }
    // Walks through all keys of the given length over the digits 0 to 2. The hand-picked misses
    // above only sample this space; here a surplus row shows as well.
    void everyConditionKeyFindsOnlyItsRows() {
        QFETCH(Table, table);
        QFETCH(int, length);
        QFETCH(int, rows);
        // Becomes 3 to the power of length: 81 for data keys, 729 for trailer keys.
        int keys = 1;
        for (int i = 0; i < length; ++i)
            keys *= 3;
        int matches = 0;
        for (int k = 0; k < keys; ++k) {
            QString key;
            // Writes k in base 3, lowest digit first and prepended, always using length digits so
            // that leading zeros survive. With length 4, k = 5 gives 2, 1, 0, 0 and so the key
            // "0012".
            for (int i = 0, v = k; i < length; ++i, v /= 3)
                key.prepend(QChar('0' + v % 3));
            if (const auto bits = BitsForConditions(table, key)) {
                ++matches;
                if (table == Table::Trailer) // trailer 111 is never reached from the conditions
                    QVERIFY(*bits != "111");
                // The bits found must lead back to the same key, so two different condition keys
                // cannot end at the same bits.
                QCOMPARE(Found(ConditionsForBits(table, QString::fromStdString(*bits))), key);
            }
        }
        // The round trip above says nothing about keys that were not found. The count closes that
        // gap: a missing row makes it too small.
        QCOMPARE(matches, rows);
    }

    void keysAreBuiltFromListIndices_data() {
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<QString>("key");
        QTest::newRow("bits") << QList<int>{0, 1, 0} << "010";
        QTest::newRow("data conditions") << QList<int>{0, 2, 2, 2} << "0222";
        // An unselected list adds two characters, so this key has seven instead of four and cannot
        // equal a data row.
        QTest::newRow("unselected lists render as -1") << QList<int>{0, -1, -1, -1} << "0-1-1-1";
        QTest::newRow("trailer conditions") << QList<int>{2, 0, 0, 0, 0, 0} << "200000";
    }
    void keysAreBuiltFromListIndices() {
        QFETCH(QList<int>, indices);
        QFETCH(QString, key);
        const std::vector<int> list(indices.begin(), indices.end());
        QCOMPARE(QString::fromStdString(KeyFromListIndices(list)), key);
    }

    // 101 reads the same from either end; it is 011 that pins the order, since a reversed key
    // would give 110.
    void bitKeyRendersC1C2C3() {
        QCOMPARE(QString::fromStdString(BitKey({1, 0, 1})), QStringLiteral("101"));
        QCOMPARE(QString::fromStdString(BitKey({0, 1, 1})), QStringLiteral("011"));
    }
};

// Builds a main without an application object, which is enough here because the tests only call
// plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestAccessTables)
#include "test_access_tables.moc"
