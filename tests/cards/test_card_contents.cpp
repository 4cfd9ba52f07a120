// SPDX-License-Identifier: GPL-3.0-or-later
// What a card holds, decoded: value blocks and the numbers of a UID.
#include <QTest>

#include "cards/card_number.h"
#include "cards/dump.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/report_contents.h"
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

// A factory-fresh card: every trailer FFFFFFFFFFFF FF078069 FFFFFFFFFFFF, data zero.
Dump FreshCard(CardKind card) {
    Dump dump(DumpFormat::Bin, card);
    std::vector<std::uint8_t> bytes(ByteCount(card), 0);
    for (int sector = 0; sector < SectorCount(card); ++sector) {
        const auto trailer = Bytes("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
        std::copy(trailer.begin(), trailer.end(), bytes.begin() + TrailerBlock(sector) * 16);
    }
    dump.SetBytes(0, bytes);
    return dump;
}

void PutBlock(Dump& dump, int block, std::span<const std::uint8_t> bytes) {
    dump.SetBytes(static_cast<std::size_t>(block) * kBlockSize, bytes);
}

// Sector 0 (and 16) as a MAD issuer leaves it: the directory, the public key A and byte 9.
void PutMad(Dump& dump, const MadImage& image, std::uint8_t gpb) {
    PutBlock(dump, 1, image.block1);
    PutBlock(dump, 2, image.block2);
    PutBlock(dump, 3, MadTrailer(gpb, Key{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}).Block());
    if (image.mad2) {
        for (int i = 0; i < 3; ++i)
            PutBlock(dump, 64 + i, (*image.mad2)[static_cast<std::size_t>(i)]);
        PutBlock(dump, 67, MadTrailer(gpb, Key{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}).Block());
    }
}

QStringList Codes(const std::vector<Finding>& findings) {
    QStringList codes;
    for (const Finding& finding : findings)
        codes << QString("%1:%2")
                     .arg(finding.sector.value_or(-1))
                     .arg(QString::fromUtf8(FindingCodeName(finding.code).data()));
    return codes;
}

// The data blocks of sectors 1 and 2 of a 1K, the directory giving both to NDEF.
Dump NdefCard(const std::string& tlvHex, std::optional<std::pair<int, int>> unknownByte = {}) {
    Dump dump = FreshCard(CardKind::OneK);
    PutMad(dump, EncodeMad(CardKind::OneK, {{1, kNdefAid}, {2, kNdefAid}}), 0xC1);
    const auto tlv = Bytes(tlvHex);
    const auto blocks = NdefBlocks(tlv, {1, 2});
    for (const auto& [block, bytes] : *blocks)
        PutBlock(dump, block, bytes);
    if (unknownByte)
        dump.ForgetBytes(static_cast<std::size_t>(unknownByte->first * 16 + unknownByte->second),
                         1);
    return dump;
}

// Sector 0's blocks 1 and 2: CRC, info byte, then each sector's AID as stored (low byte first).
std::string Mad1Hex(std::uint8_t info, const std::map<int, std::uint16_t>& aids, int crcDelta = 0) {
    std::vector<std::uint8_t> bytes{0, info};
    for (int sector = 1; sector <= 15; ++sector) {
        const auto found = aids.find(sector);
        const std::uint16_t aid = found == aids.end() ? 0 : found->second;
        bytes.push_back(static_cast<std::uint8_t>(aid));
        bytes.push_back(static_cast<std::uint8_t>(aid >> 8));
    }
    bytes[0] = static_cast<std::uint8_t>(MadCrc(std::span(bytes).subspan(1)) + crcDelta);
    return HexText(bytes);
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

    void madCrcMatchesPublishedExamples() {
        // The NFC Forum's sector 0 (every sector NDEF) and the directory note's own example.
        std::vector<std::uint8_t> nfc{0x01};
        for (int i = 0; i < 15; ++i)
            nfc.insert(nfc.end(), {0x03, 0xE1});
        QCOMPARE(MadCrc(nfc), std::uint8_t{0x14});
        QCOMPARE(MadCrc(Bytes("01010801080108000000000000040003100310021002100000000000001130")),
                 std::uint8_t{0x89});
    }

    void madImages_data() {
        QTest::addColumn<int>("card");
        QTest::addColumn<std::string>("sector0"); // blocks 1 and 2
        QTest::addColumn<int>("gpb");
        QTest::addColumn<std::string>("keyA");
        QTest::addColumn<std::string>("sector16"); // blocks 64 to 66, or empty
        QTest::addColumn<int>("unknownByte");      // a byte of blocks 1-2 unknown, or -1
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("states");  // each directory's state
        QTest::addColumn<QString>("sector1"); // the AID of sector 1
        const int oneK = static_cast<int>(CardKind::OneK),
                  fourK = static_cast<int>(CardKind::FourK);
        const std::string madKey = "A0A1A2A3A4A5";
        std::string nfcForum = "1401";
        for (int i = 0; i < 15; ++i)
            nfcForum += "03E1";
        QTest::newRow("NFC Forum example")
            << oneK << nfcForum << 0xC1 << madKey << std::string() << -1 << QStringList{} << "valid"
            << "E103";
        QTest::newRow("bad CRC") << oneK << "15" + nfcForum.substr(2) << 0xC1 << madKey
                                 << std::string() << -1 << QStringList{"0:mad-crc"}
                                 << "crc-mismatch"
                                 << "E103";
        QTest::newRow("unknown byte: no CRC fault")
            << oneK << "15" + nfcForum.substr(2) << 0xC1 << madKey << std::string() << 20
            << QStringList{} << "unknown"
            << "E103";
        QTest::newRow("unknown CRC byte") << oneK << nfcForum << 0xC1 << madKey << std::string()
                                          << 0 << QStringList{} << "unknown"
                                          << "E103";
        QTest::newRow("pointer to sector 16")
            << fourK << Mad1Hex(0x10, {{1, 0x4801}}) << 0xC1 << madKey << std::string() << -1
            << QStringList{"0:mad-pointer"} << "valid"
            << "4801";
        QTest::newRow("pointer past a 1K")
            << oneK << Mad1Hex(0x20, {{1, 0x4801}}) << 0xC1 << madKey << std::string() << -1
            << QStringList{"0:mad-pointer"} << "valid"
            << "4801";
        QTest::newRow("pointer to a free sector")
            << oneK << Mad1Hex(0x02, {{1, 0x4801}}) << 0xC1 << madKey << std::string() << -1
            << QStringList{"0:mad-pointer"} << "valid"
            << "4801";
        QTest::newRow("MAD2 on a 4K") << fourK << Mad1Hex(0x00, {{1, 0x4801}}) << 0xC2 << madKey
                                      << std::string("5800") + "0188" + std::string(88, '0') << -1
                                      << QStringList{} << "valid,valid"
                                      << "4801";
        QTest::newRow("MAD2 with a bad CRC")
            << fourK << Mad1Hex(0x00, {{1, 0x4801}}) << 0xC2 << madKey
            << std::string("5900") + "0188" + std::string(88, '0') << -1
            << QStringList{"16:mad-crc"} << "valid,crc-mismatch"
            << "4801";
        QTest::newRow("MAD2 bit on a 1K")
            << oneK << Mad1Hex(0x00, {{1, 0x4801}}) << 0xC2 << madKey << std::string() << -1
            << QStringList{"0:mad-gpb"} << "valid"
            << "4801";
        QTest::newRow("byte 9 says none, a directory is there")
            << oneK << nfcForum << 0x69 << madKey << std::string() << -1 << QStringList{"0:mad-gpb"}
            << "valid"
            << "E103";
        QTest::newRow("byte 9 says one, none is there")
            << oneK << std::string(64, '0') << 0xC1 << madKey << std::string() << -1
            << QStringList{"0:mad-gpb"} << ""
            << "(none)";
        QTest::newRow("key A not the MAD key")
            << oneK << nfcForum << 0xC1 << std::string("FFFFFFFFFFFF") << std::string() << -1
            << QStringList{"0:mad-key"} << "valid"
            << "E103";
    }
    void madImages() {
        QFETCH(int, card);
        QFETCH(std::string, sector0);
        QFETCH(int, gpb);
        QFETCH(std::string, keyA);
        QFETCH(std::string, sector16);
        QFETCH(int, unknownByte);
        QFETCH(QStringList, codes);
        QFETCH(QString, states);
        QFETCH(QString, sector1);
        const auto kind = static_cast<CardKind>(card);
        Dump dump = FreshCard(kind);
        dump.SetBytes(16, Bytes(sector0));
        dump.SetBytes(48, Bytes(keyA));
        dump.SetByte(57, static_cast<std::uint8_t>(gpb));
        if (!sector16.empty()) {
            dump.SetBytes(64 * 16, Bytes(sector16));
            dump.SetBytes(67 * 16, Bytes("A0A1A2A3A4A5"));
        }
        if (unknownByte >= 0)
            dump.ForgetBytes(16 + static_cast<std::size_t>(unknownByte), 1);
        const auto mad = DecodeMad(dump, kind);
        QVERIFY(mad);
        QCOMPARE(Codes(mad->findings), codes);
        QStringList seen;
        for (const MadDirectory& directory : mad->directories)
            seen << QString::fromUtf8(DirectoryStateName(directory.state).data());
        QCOMPARE(seen.join(','), states);
        const auto aid = mad->AidOf(1);
        QCOMPARE(aid ? QString::fromStdString(AidText(*aid)) : QString("(none)"), sector1);
        if (!sector16.empty())
            QCOMPARE(mad->AidOf(17), std::optional<std::uint16_t>(0x8801));
    }

    void noDirectoryOnAFreshCard() {
        QCOMPARE(DecodeMad(FreshCard(CardKind::OneK), CardKind::OneK).has_value(), false);
        QCOMPARE(DecodeMad(FreshCard(CardKind::FourK), CardKind::FourK).has_value(), false);
    }

    void madNamesItsApplications() {
        QCOMPARE(AidText(0xE103), std::string("E103"));
        QCOMPARE(AidLabel(0x0000), std::string_view("空闲"));
        QCOMPARE(AidLabel(0x0004), std::string_view("持卡人信息"));
        QCOMPARE(AidLabel(0xE103), std::string_view("NFC Forum NDEF"));
        QCOMPARE(AidName(0x4801), std::string_view("access control & security"));
        QCOMPARE(AidLabel(0x7F42), std::string_view());
    }

    void encodedDirectoriesDecodeBack_data() {
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("seed");
        for (int seed = 0; seed < 4; ++seed) {
            QTest::addRow("1K, seed %d", seed) << static_cast<int>(CardKind::OneK) << seed;
            QTest::addRow("4K, seed %d", seed) << static_cast<int>(CardKind::FourK) << seed;
        }
        QTest::addRow("Mini") << static_cast<int>(CardKind::Mini) << 7;
    }
    void encodedDirectoriesDecodeBack() {
        QFETCH(int, card);
        QFETCH(int, seed);
        const auto kind = static_cast<CardKind>(card);
        std::srand(static_cast<unsigned>(seed));
        std::map<int, std::uint16_t> applications;
        for (int sector = 1; sector < SectorCount(kind); ++sector) {
            if (sector != kMad2Sector && std::rand() % 2)
                applications[sector] = static_cast<std::uint16_t>(std::rand() % 0xFFFF + 1);
        }
        const MadImage image = EncodeMad(kind, applications);
        QCOMPARE(image.mad2.has_value(), kind == CardKind::FourK);
        Dump dump = FreshCard(kind);
        PutMad(dump, image, image.gpb);
        const auto mad = DecodeMad(dump, kind);
        QVERIFY(mad);
        QCOMPARE(Codes(mad->findings), QStringList{});
        for (const MadDirectory& directory : mad->directories) {
            QCOMPARE(directory.state, DirectoryState::Valid);
            for (const MadEntry& entry : directory.entries) {
                const auto wanted = applications.find(entry.sector);
                QCOMPARE(entry.aid, std::optional<std::uint16_t>(
                                        wanted == applications.end() ? 0 : wanted->second));
            }
        }
    }

    void ndefImages_data() {
        QTest::addColumn<std::string>("tlv");
        QTest::addColumn<int>("unknownByte"); // a block and byte as block * 16 + byte, or -1
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("records"); // what each record says
        QTest::addColumn<bool>("complete");
        QTest::newRow("URI") << std::string("0310D1010C55046578616D706C652E636F6DFE") << -1
                             << QStringList{} << QStringList{"uri https://example.com"} << true;
        QTest::newRow("Chinese text, UTF-8")
            << std::string("0316D1011254027A68E4BDA0E5A5BDEFBC8CE4B896E7958CFE") << -1
            << QStringList{} << QStringList{"text zh UTF-8 你好，世界"} << true;
        QTest::newRow("UTF-16 text") << std::string("030DD101095482656EFEFF00480069FE") << -1
                                     << QStringList{} << QStringList{"text en UTF-16 Hi"} << true;
        QTest::newRow("a record over two sectors")
            << std::string("0343D1013F55046578616D706C652E636F6D2F") + std::string(100, '6') + "FE"
            << -1 << QStringList{} << QStringList{"uri https://example.com/" + QString(50, 'f')}
            << true;
        QTest::newRow("two records, NULL TLVs before")
            << std::string("0000031D91010C55046578616D706C652E636F6D51010954027A68E997A8E7A681FE")
            << -1 << QStringList{} << QStringList{"uri https://example.com", "text zh UTF-8 门禁"}
            << true;
        QTest::newRow("three-byte length")
            << std::string("03FF0010D1010C55046578616D706C652E636F6DFE") << -1 << QStringList{}
            << QStringList{"uri https://example.com"} << true;
        QTest::newRow("length past the end")
            << std::string("0380D1017C55046578616D706C652E636F6D") << -1
            << QStringList{"1:ndef-tlv"} << QStringList{"incomplete U"} << false;
        QTest::newRow("three-byte length past the end")
            << std::string("03FF0400D1010C55046578616D706C652E636F6D") << -1
            << QStringList{"1:ndef-tlv"} << QStringList{"uri https://example.com"} << false;
        QTest::newRow("unknown TLV type")
            << std::string("420310D1010C55046578616D706C652E636F6DFE") << -1
            << QStringList{"1:ndef-tlv"} << QStringList{} << false;
        QTest::newRow("unknown byte in the message")
            << std::string("0310D1010C55046578616D706C652E636F6DFE") << 4 * 16 + 9
            << QStringList{"1:ndef-tlv"} << QStringList{"incomplete U"} << false;
        QTest::newRow("empty message")
            << std::string("0300FE") << -1 << QStringList{} << QStringList{} << true;
    }
    void ndefImages() {
        QFETCH(std::string, tlv);
        QFETCH(int, unknownByte);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, records);
        QFETCH(bool, complete);
        const Dump dump = NdefCard(
            tlv, unknownByte < 0 ? std::nullopt
                                 : std::optional(std::pair(unknownByte / 16, unknownByte % 16)));
        const auto mad = DecodeMad(dump, CardKind::OneK);
        QVERIFY(mad);
        const auto ndef = DecodeNdef(dump, *mad, CardKind::OneK);
        QVERIFY(ndef);
        QCOMPARE(ndef->sectors, (std::vector<int>{1, 2}));
        QCOMPARE(Codes(ndef->findings), codes);
        QStringList said;
        bool allComplete = !ndef->messages.empty();
        for (const NdefMessage& message : ndef->messages) {
            allComplete = allComplete && message.complete;
            for (const NdefRecord& record : message.records) {
                if (!record.complete)
                    said << "incomplete " + QString::fromStdString(record.type);
                else if (record.uri)
                    said << "uri " + QString::fromStdString(*record.uri);
                else if (record.text)
                    said << QString::fromStdString("text " + *record.language + " " +
                                                   *record.encoding + " " + *record.text);
            }
        }
        QCOMPARE(said, records);
        QCOMPARE(allComplete, complete);
    }

    void ndefTextIsKeptAsWrittenAndShownEscaped() {
        // A text "a\b" and a line feed: the record holds it, people see it escaped.
        const Dump dump = NdefCard("030BD1010754026A61615C620AFE");
        const auto ndef = DecodeNdef(dump, *DecodeMad(dump, CardKind::OneK), CardKind::OneK);
        QVERIFY(ndef && ndef->messages.size() == 1);
        const NdefRecord& record = ndef->messages[0].records[0];
        QCOMPARE(*record.text, std::string("a\\b\n"));
        QCOMPARE(*record.language, std::string("ja"));
        QCOMPARE(NdefRecordText(record), std::string("文本（ja，UTF-8）：a\\\\b\\x0A"));
    }

    void ndefEncoderRoundTrips() {
        const std::vector<NdefRecordInput> input = {
            {NdefRecordInput::Kind::Uri, "https://www.example.com/门禁", "en"},
            {NdefRecordInput::Kind::Text, std::string(300, 'x'), "zh"},
            {NdefRecordInput::Kind::Uri, "tel:+8610", "en"}};
        const auto tlv = EncodeNdefTlv(input);
        QCOMPARE(tlv[1], std::uint8_t{0xFF}); // a long message takes the three-byte length
        const Dump dump = [&] {
            Dump card = FreshCard(CardKind::FourK);
            std::map<int, std::uint16_t> applications;
            for (int sector = 1; sector <= 20; ++sector)
                if (sector != kMad2Sector)
                    applications[sector] = kNdefAid;
            PutMad(card, EncodeMad(CardKind::FourK, applications), 0xC2);
            std::vector<int> sectors;
            for (const auto& [sector, aid] : applications)
                sectors.push_back(sector);
            const auto blocks = NdefBlocks(tlv, sectors);
            for (const auto& [block, bytes] : *blocks)
                card.SetBytes(static_cast<std::size_t>(block) * 16, bytes);
            return card;
        }();
        const auto ndef = DecodeNdef(dump, *DecodeMad(dump, CardKind::FourK), CardKind::FourK);
        QVERIFY(ndef);
        QCOMPARE(Codes(ndef->findings), QStringList{});
        QVERIFY(ndef->terminated);
        QCOMPARE(ndef->messages.size(), 1u);
        const auto& records = ndef->messages[0].records;
        QCOMPARE(records.size(), 3u);
        QCOMPARE(*records[0].uri, std::string("https://www.example.com/门禁"));
        QCOMPARE(records[0].payload[0], std::uint8_t{0x02});
        QCOMPARE(*records[1].text, std::string(300, 'x'));
        QVERIFY(!records[1].shortRecord);
        QCOMPARE(*records[2].uri, std::string("tel:+8610"));
        QVERIFY(records[0].messageBegin && !records[0].messageEnd && records[2].messageEnd);
        QCOMPARE(NdefBlocks(tlv, {1}), std::nullopt); // 48 bytes hold no such message
        QCOMPARE(HexText(NdefTrailer(Key{1, 2, 3, 4, 5, 6}).Block()),
                 std::string("D3F7D3F7D3F77F078840010203040506"));
    }
};

QTEST_APPLESS_MAIN(TestCardContents)
#include "test_card_contents.moc"
