// SPDX-License-Identifier: GPL-3.0-or-later
// The per-card keys against the application note's own vector and the sector keys worked out
// from it by hand: a fault in the subkeys, the padding or the input's order changes them.
#include <QtTest>

#include "cards/dump.h"
#include "issuing/key_diversification.h"
#include "rules/hex.h"

using namespace vessaro;
using issuing::AesKey;

namespace {

std::vector<std::uint8_t> Bytes(const char* hex) {
    return ParseHex(hex, {0, 64}).value();
}

AesKey Master() {
    const auto bytes = Bytes("00112233445566778899AABBCCDDEEFF");
    AesKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

} // namespace

class TestKeyDiversification : public QObject {
    Q_OBJECT

private slots:
    void applicationNoteVector() {
        const AesKey key =
            issuing::DiversifyAes128(Master(), Bytes("04782E21801D803042F54E585020416275"));
        QCOMPARE(QString::fromStdString(cards::HexText(key)),
                 QStringLiteral("A8DD63A3B89D54B37CA802473FDA9175"));
    }

    void sectorKeys_data() {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<int>("sector");
        QTest::addColumn<bool>("keyB");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key A") << QByteArray("A1B2C3D4") << 1 << false << QByteArray()
                               << "AEC3EAA3D9E9";
        QTest::newRow("key B") << QByteArray("A1B2C3D4") << 1 << true << QByteArray()
                               << "80142115CB5F";
    }
    void sectorKeys() {
        QFETCH(QByteArray, uid);
        QFETCH(int, sector);
        QFETCH(bool, keyB);
        QFETCH(QByteArray, system);
        QFETCH(QString, expected);
        const reader::Key key = issuing::DeriveSectorKey(
            Master(), Bytes(uid.constData()), sector,
            keyB ? reader::KeyKind::B : reader::KeyKind::A, Bytes(system.constData()));
        QCOMPARE(QString::fromStdString(reader::KeyText(key)), expected);
    }

    // The input is UID, sector, key kind and system in that order, so a 7-byte UID and a
    // system identifier change the key as the profile's documentation says.
    void inputLayout() {
        const auto input = issuing::SectorKeyInput(Bytes("04782E21801D80"), 5, reader::KeyKind::B,
                                                   Bytes("4D59534954"));
        QCOMPARE(QString::fromStdString(cards::HexText(input)),
                 QStringLiteral("04782E21801D80050B4D59534954"));
    }
};

QTEST_APPLESS_MAIN(TestKeyDiversification)
#include "test_key_diversification.moc"
