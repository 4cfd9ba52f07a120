// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "cards/block_zero.h"
#include "cards/card_identity.h"
#include "cards/dump_readers.h"
#include "cards/sector_report.h"
#include "dump_builders.h"
#include "must_read.h"
#include "rules/access_text.h"

using namespace vessaro;
using namespace vessaro::cards;
using namespace vessaro::testing;

// Builds card dumps in memory, reads them back and holds the report on them against fixed
// expectations: findings, card size, sector details and the wording of messages. Most cases start
// from a factory card's bytes, change a few and write them in one of the dump formats, so the
// readers are exercised along with the report. The table-driven cases reduce a report to short
// codes in the order of its findings, so one too many, too few or out of place fails its row. The
// last cases build a dump or a trailer directly, because there single bytes have to be known or
// unknown.
Q_DECLARE_METATYPE(std::string)

namespace {

// No format is passed along with the content, so each case that comes through here also relies on
// the format being told from the content itself.
CardReport Report(const std::string& content) {
    return ReportDump(MustRead(content));
}

// "sector:level:code" for each finding, sector "-" for the card as a whole.
QStringList Codes(const CardReport& report) {
    QStringList codes;
    // The order of the findings is kept, so the expected lists depend on it as well. The level and
    // code names are passed as bare pointers and therefore have to end in a NUL.
    for (const Finding& finding : report.findings)
        codes << QString("%1:%2:%3")
                     .arg(finding.sector ? QString::number(*finding.sector) : QString("-"))
                     .arg(QString::fromUtf8(LevelName(finding.level).data()))
                     .arg(QString::fromUtf8(FindingCodeName(finding.code).data()));
    return codes;
}

// Gives the message of the first finding with this code, or an empty string when there is none. A
// missing finding thus fails the caller's comparison or its contains() check instead of going
// unnoticed.
QString MessageOf(const CardReport& report, FindingCode code) {
    for (const Finding& finding : report.findings) {
        if (finding.code == code)
            return QString::fromStdString(finding.message);
    }
    return {};
}

// Each argument spells C1, C2 and C3 of one block group as three digits; the last one is the
// trailer. "000", "000", "000", "001" are the factory conditions, which the card stores as FF 07
// 80.
std::string Access(const char* b0, const char* b1, const char* b2, const char* b3) {
    const auto triple = [](const char* t) {
        // Subtracting two chars gives an int, and the braces accept no narrowing from it, hence
        // the casts.
        return AccessBits{std::int16_t(t[0] - '0'), std::int16_t(t[1] - '0'),
                          std::int16_t(t[2] - '0')};
    };
    return GenerateAccessText({triple(b0), triple(b1), triple(b2), triple(b3)});
}

std::vector<int> Blocks(const AccessGroup& group) {
    return {group.blocks.begin(), group.blocks.end()};
}

// Writes a value block: the value, its inverse, the value again, then the block number as address,
// plain and inverted by turns. The bytes must reach to the end of the block, since nothing is
// checked here.
void PutValue(std::vector<std::uint8_t>& bytes, int block, std::int32_t value, bool valid) {
    const auto v = static_cast<std::uint32_t>(value);
    std::uint8_t* b = bytes.data() + block * 16;
    // The low byte goes first. For -5, or FFFFFFFB, bytes 0 to 3 and 8 to 11 become FB FF FF FF
    // and bytes 4 to 7 become 04 00 00 00.
    for (int i = 0; i < 4; ++i) {
        b[i] = b[i + 8] = static_cast<std::uint8_t>(v >> (8 * i));
        b[i + 4] = static_cast<std::uint8_t>(~b[i]);
    }
    b[12] = b[14] = static_cast<std::uint8_t>(block);
    b[13] = b[15] = static_cast<std::uint8_t>(~block);
    // One flipped bit in the inverted copy is enough to break the block. For 1000 that copy is 17
    // FC FF FF, and its FC becomes FD, while the two plain copies still agree.
    if (!valid)
        b[5] ^= 1;
}

} // namespace

class TestSectorReport : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a dump's content, the exact findings and the highest level as a number: 0 for
    // info, 1 for warning, 2 for danger. A report without findings counts as 0 too.
    void findingsOfWholeDumps_data() {
        QTest::addColumn<std::string>("content");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("highest");
        const auto factory = FactoryCard(CardKind::OneK);
        QTest::newRow("factory card") << Bin(factory) << QStringList{"-:info:uid-assumed"} << 0;
        // The reader JSON states the UID, so the note that it was assumed from block 0 goes away;
        // the raw file above has nowhere to state it.
        QTest::newRow("factory card, UID stated") << ReaderJson(factory) << QStringList{} << 0;
        auto bytes = factory;
        // Every access bit is stored both plain and inverted. With all bytes zero both copies read
        // 0, so they contradict each other and the card would block the sector.
        SetAccess(bytes, 3, "00000000");
        QTest::newRow("zeroed access bytes")
            << Eml(bytes) << QStringList{"-:info:uid-assumed", "3:danger:blocked"} << 2;
        bytes = factory;
        // These bytes are consistent and decode to 110 for the trailer, under which neither the
        // keys nor the access bits can be written again. That is a warning and not a danger, as
        // the sector still works.
        SetAccess(bytes, 1, "07887F69");
        QTest::newRow("frozen sector")
            << ReaderJson(bytes) << QStringList{"1:warning:access-frozen"} << 1;
        bytes = factory;
        // Data condition 100 allows writing with key B only, but trailer condition 001 lets key B
        // be read, and a readable key B cannot authenticate. The write permission is therefore
        // void.
        SetAccess(bytes, 1, Access("100", "000", "000", "001"));
        QTest::newRow("key B readable voids a write KeyB")
            << ReaderJson(bytes) << QStringList{"1:info:keyb-readable"} << 0;
        bytes = factory;
        // Byte 4 is the XOR of the four UID bytes: 1A, 2B, 3C and 4D give 40. Inverting it leaves
        // BF, which no longer matches.
        bytes[4] ^= 0xFF;
        QTest::newRow("bad BCC") << Bin(bytes) << QStringList{"-:info:uid-assumed", "0:danger:bcc"}
                                 << 2;
        QTest::newRow("BCC of a 7-byte UID is not checked")
            << ReaderJson(bytes, "mfc v2", "1A2B3C4DBF0804") << QStringList{} << 0;
        // Sector 2 is left out while later sectors are present, so its access bytes, keys and data
        // are each reported as unknown.
        QTest::newRow("missing sector")
            << Mct(factory, {2})
            << QStringList{"-:info:uid-assumed", "2:warning:access-unknown", "2:info:key-unknown",
                           "2:info:data-unknown"}
            << 1;
        QTest::newRow("unknown keys")
            << Mct(factory, {}, {}, {7}) << QStringList{"-:info:uid-assumed", "1:info:key-unknown"}
            << 0;
        // With block 0 unknown there is no UID to assume, so the only finding is the unknown data.
        QTest::newRow("unknown block 0")
            << Mct(factory, {}, {0}) << QStringList{"0:info:data-unknown"} << 0;
        QTest::newRow("tag file with an unread trailer")
            << Nfc(factory, {15}) << QStringList{"3:warning:access-unknown", "3:info:key-unknown"}
            << 1;
        // Block 0 of a 7-byte UID: UID, SAK 09 (or a clone's 89), ATQA 44 00.
        auto seven = FactoryCard(CardKind::Mini);
        const std::uint8_t block0[10] = {0x04, 0x69, 0x20, 0xE5, 0xC5,
                                         0xCC, 0x80, 0x89, 0x44, 0x00};
        std::copy(std::begin(block0), std::end(block0), seven.begin());
        QTest::newRow("7-byte UID told by block 0")
            << Bin(seven) << QStringList{"-:info:uid-assumed"} << 0;
        auto single = seven;
        // Read as a 4-byte UID, 04 69 20 E5 calls for a BCC of A8, but byte 4 is C5. The danger in
        // this row and the next shows that the 4-byte reading was taken.
        single[8] = 0x04; // ATQA of a single-size UID: the 4-byte reading stands
        QTest::newRow("no double-size ATQA, 4 bytes")
            << Bin(single) << QStringList{"-:info:uid-assumed", "0:danger:bcc"} << 2;
        auto noSak = seven;
        noSak[7] = 0x00;
        QTest::newRow("no SAK at byte 7, 4 bytes")
            << Bin(noSak) << QStringList{"-:info:uid-assumed", "0:danger:bcc"} << 2;
        auto big = FactoryCard(CardKind::FourK);
        big[5] = 0x88; // a 1K card's block 0, as a clone stores it
        // The tail mixes two fillers, 00 up to byte 2048 and FF after it, and both have to count
        // as padding.
        for (std::size_t i = ByteCount(CardKind::OneK); i < big.size(); ++i)
            big[i] = i < 2048 ? 0x00 : 0xFF;
        QTest::newRow("1K saved as 4K")
            << Bin(big) << QStringList{"-:info:uid-assumed", "-:info:padding"} << 0;
        // The same SAK as in the row above, but the sectors past 1K hold real trailers. They
        // cannot be padding, so the contradiction is reported instead.
        auto data = FactoryCard(CardKind::FourK); // every sector with its trailer
        data[5] = 0x88;
        QTest::newRow("SAK of 1K, data past it")
            << Bin(data) << QStringList{"-:info:uid-assumed", "-:info:sak-mismatch"} << 0;
        auto small = factory;
        small[5] = 0x18;
        QTest::newRow("SAK of 4K in a 1K file")
            << Bin(small) << QStringList{"-:info:uid-assumed", "-:info:sak-mismatch"} << 0;
        // The sectors missing here are the last ones, unlike the gap in the "missing sector" row.
        // Neither unknown sectors nor a SAK mismatch is reported for them.
        QTest::newRow("phone-app file short of block 0's card")
            << Mct(FactoryCard(CardKind::FourK), {32, 33, 34, 35, 36, 37, 38, 39})
            << QStringList{"-:info:uid-assumed"} << 0;
    }
    void findingsOfWholeDumps() {
        QFETCH(std::string, content);
        QFETCH(QStringList, codes);
        QFETCH(int, highest);
        const CardReport report = Report(content);
        QCOMPARE(Codes(report), codes);
        QCOMPARE(static_cast<int>(HighestLevel(report.findings)), highest);
    }

    // One SAK table for the readers and the block 0 check: a card the readers take is one
    // whose block 0 the check takes, and the other way round.
    void oneSakTableForReadersAndChecks_data() {
        QTest::addColumn<int>("sak");
        QTest::addColumn<int>("readAs"); // -1: not read as a Classic
        QTest::addColumn<int>("atrName");
        QTest::newRow("1K") << 0x08 << int(CardKind::OneK) << 0x01;
        QTest::newRow("Mini") << 0x09 << int(CardKind::Mini) << 0x26;
        QTest::newRow("4K") << 0x18 << int(CardKind::FourK) << 0x02;
        QTest::newRow("2K") << 0x19 << -1 << 0x00;
        QTest::newRow("SmartMX 1K") << 0x28 << int(CardKind::OneK) << 0x01;
        QTest::newRow("SmartMX 4K") << 0x38 << int(CardKind::FourK) << 0x02;
        QTest::newRow("1K, bit 7") << 0x88 << int(CardKind::OneK) << 0x01;
        QTest::newRow("Mini, bit 7") << 0x89 << int(CardKind::Mini) << 0x26;
        QTest::newRow("4K, bit 7") << 0x98 << int(CardKind::FourK) << 0x02;
        QTest::newRow("DESFire") << 0x20 << -1 << 0x00;
    }
    void oneSakTableForReadersAndChecks() {
        QFETCH(int, sak);
        QFETCH(int, readAs);
        QFETCH(int, atrName);
        const auto read = ReadableCardOfSak(static_cast<std::uint8_t>(sak));
        QCOMPARE(read ? int(*read) : -1, readAs);
        const std::vector<std::uint8_t> atr = StorageCardAtr(read);
        QCOMPARE(int(atr.at(14)), atrName);
        QCOMPARE(ClassicKindOfAtr(atr), read);
        if (!read)
            return;
        BlockBytes block0{0x01,
                          0x02,
                          0x03,
                          0x04,
                          0x04,
                          static_cast<std::uint8_t>(sak),
                          static_cast<std::uint8_t>(*read == CardKind::FourK ? 0x02 : 0x04),
                          0x00};
        QCOMPARE(CheckBlockZero(block0, *read).has_value(), false);
    }

    void theReportNamesTheCardToWrite() {
        auto big = FactoryCard(CardKind::FourK);
        big[5] = 0x08;
        // The filler begins at byte 2048, which is block 128 and the first block of sector 32.
        // That leaves sectors 0 to 31 as the card.
        std::fill(big.begin() + static_cast<long>(ByteCount(CardKind::TwoK)), big.end(), 0xFF);
        // SAK 08 stands for 1K and 2K; sectors 16 to 31 hold trailers, so it is a 2K card.
        const CardReport twoK = Report(Bin(big));
        QCOMPARE(twoK.card, CardKind::TwoK);
        QCOMPARE(twoK.sectors.size(), std::size_t{32});
        QVERIFY2(MessageOf(twoK, FindingCode::Padding).contains("扇区 32 到 39"),
                 qPrintable(MessageOf(twoK, FindingCode::Padding)));
        // A known byte short of padding keeps the file's card.
        const ReadResult read = ReadDump(Mct(big, {}, {200}));
        QCOMPARE(ReportDump(std::get<Dump>(read)).card, CardKind::FourK);
        auto seven = FactoryCard(CardKind::Mini);
        const std::uint8_t block0[10] = {0x04, 0x11, 0x22, 0x33, 0x44,
                                         0x55, 0x66, 0x09, 0x44, 0x00};
        std::copy(std::begin(block0), std::end(block0), seven.begin());
        const CardReport mini = Report(Eml(seven));
        QCOMPARE(mini.uid, std::optional<std::string>("04112233445566"));
        QCOMPARE(mini.bcc, BccVerdict::NoBcc);
        QVERIFY(mini.uidAssumed);
        QVERIFY(MessageOf(mini, FindingCode::UidAssumed).contains("7 字节"));
    }

    void sectorsOfABlockedAndAnUnknownTrailer() {
        auto bytes = FactoryCard(CardKind::OneK);
        SetAccess(bytes, 3, "00078069"); // byte 6 cleared: every inverted C1 and C2 disagrees
        // Sector 5 is left out of the text, so one report holds a blocked, an unknown and a valid
        // sector side by side.
        const CardReport report = Report(Mct(bytes, {5}));
        const SectorReport& blocked = report.sectors[3];
        QCOMPARE(blocked.verdict, Verdict::Blocked);
        QCOMPARE(blocked.access, std::optional<std::string>("00078069"));
        // Four block groups times the two bits C1 and C2 make eight flaws; the copies of C3 still
        // agree. No groups are listed for the sector, since contradictory bits give no conditions
        // to show.
        QCOMPARE(blocked.flaws.size(), 8u);
        QCOMPARE(blocked.flaws.front(), (BitFlaw{0, 1}));
        QVERIFY(blocked.groups.empty());
        const SectorReport& unknown = report.sectors[5];
        QCOMPARE(unknown.verdict, Verdict::Unknown);
        QCOMPARE(unknown.access, std::nullopt);
        QCOMPARE(unknown.keyA, std::nullopt);
        // The trailer's place follows from the layout even if nothing of it was read: 5 * 4 + 3 =
        // 23.
        QCOMPARE(unknown.trailerBlock, 23);
        const SectorReport& valid = report.sectors[0];
        QCOMPARE(valid.keyA, std::optional<std::string>("FFFFFFFFFFFF"));
        QCOMPARE(valid.groups.size(), 4u);
        QCOMPARE(valid.groups[3].conditions, std::string("200000"));
    }

    void largeSectorGroupsAndValueBlocks() {
        auto bytes = FactoryCard(CardKind::FourK);
        SetAccess(bytes, 33, Access("110", "000", "001", "011"));
        PutValue(bytes, 144, -5, true);
        PutValue(bytes, 145, 1000, false);
        const CardReport report = Report(Bin(bytes));
        const SectorReport& sector = report.sectors[33];
        QCOMPARE(sector.trailerBlock, 159);
        QCOMPARE(Blocks(sector.groups[0]), (std::vector<int>{144, 145, 146, 147, 148}));
        QCOMPARE(Blocks(sector.groups[2]), (std::vector<int>{154, 155, 156, 157, 158}));
        QCOMPARE(Blocks(sector.groups[3]), std::vector<int>{159});
        QStringList values;
        for (const Finding& finding : report.findings) {
            if (finding.code == FindingCode::ValueBlock)
                values << QString::fromStdString(finding.message);
        }
        QCOMPARE(values.size(), 2);
        QVERIFY2(values[0].startsWith("块 144、145、146、147、148 为值块配置（控制位 110）：块 144 "
                                      "是有效的值块，值为 -5；块 145 不是有效的值块；"),
                 qPrintable(values[0]));
        QVERIFY2(values[1].contains("块 154、155、156、157、158 为值块配置（控制位 001）"),
                 qPrintable(values[1]));
        // The blocks the bits make value blocks and whose copies disagree: 145, and the zeros.
        const auto corrupt = FindingsCoded(report.findings, FindingCode::ValueCorrupt);
        QCOMPARE(corrupt.size(), 1u);
        QCOMPARE(corrupt[0]->level, Level::Warning);
        QCOMPARE(corrupt[0]->sector, std::optional(33));
        const QString first = QString::fromStdString(corrupt[0]->message);
        QVERIFY2(first.startsWith("块 145 的值的反码（字节 4-7）与值不符；块 146 的"),
                 qPrintable(first));
        QVERIFY(!first.contains("块 144") && first.contains("；块 154 的"));
        QCOMPARE(report.valueBlocks.size(), 10u);
        QCOMPARE(report.valueBlocks[0].value->value, -5);
        QVERIFY(report.valueBlocks[0].known && !report.valueBlocks[1].value);
    }

    void messagesSayWhatTheWindowSays() {
        auto bytes = FactoryCard(CardKind::OneK);
        SetAccess(bytes, 1, "07887F69");
        // A zero BCC makes both numbers in the message predictable: 00 as found and 40 as computed
        // from 1A2B3C4D.
        bytes[4] = 0;
        const CardReport report = Report(Bin(bytes));
        // The level's label stands where the main window says 注意.
        QCOMPARE(MessageOf(report, FindingCode::AccessFrozen),
                 QString("写入后密码和控制字节都将无法再更改。"));
        QVERIFY(MessageOf(report, FindingCode::Bcc).contains("BCC 为 00，应为 40"));
        QVERIFY(MessageOf(report, FindingCode::Bcc).contains("按 4 字节 UID"));
        QCOMPARE(report.uid, std::optional<std::string>("1A2B3C4D"));
    }

    // A byte no key could read is no placeholder of a file; the report words each as it is.
    void unknownBytesSayWhereTheDumpCameFrom() {
        const auto bytes = FactoryCard(CardKind::Mini);
        // A new dump knows none of its bytes. The loop makes known what it copies, so blocks 1 and
        // 11 stay unknown without any placeholder text.
        Dump dump(DumpFormat::Bin, CardKind::Mini);
        for (int block = 0; block < BlockCount(CardKind::Mini); ++block) {
            if (block != 1 && block != 11) // sector 2's whole trailer unknown
                dump.SetBytes(static_cast<std::size_t>(block) * 16,
                              std::span(bytes).subspan(static_cast<std::size_t>(block) * 16, 16));
        }
        const CardReport file = ReportDump(dump);
        QCOMPARE(file.origin, DumpOrigin::File);
        QCOMPARE(MessageOf(file, FindingCode::DataUnknown),
                 QString("块 1 的数据未知（文件中为占位符）。"));
        // Only the origin and the stated UID change here, not the unknown bytes, so the difference
        // in wording comes from the origin.
        dump.SetOrigin(DumpOrigin::Card);
        dump.SetStatedUid({bytes.begin(), bytes.begin() + 4}); // as a reading states it
        const CardReport card = ReportDump(dump);
        QCOMPARE(card.origin, DumpOrigin::Card);
        QCOMPARE(MessageOf(card, FindingCode::DataUnknown),
                 QString("块 1 的数据未知（读卡时未能读出）。"));
        QCOMPARE(MessageOf(card, FindingCode::AccessUnknown),
                 QString("控制字节未知（读卡时未能读出），该密码块不能按原样写入。"));
        QCOMPARE(MessageOf(card, FindingCode::KeyUnknown),
                 QString("A密码和B密码未知（读卡时未能读出），写入前须补上真实的密码。"));
        // No message about a card that was read may speak of a file, whichever finding it belongs
        // to.
        for (const Finding& finding : card.findings)
            QVERIFY2(!QString::fromStdString(finding.message).contains("文件"),
                     finding.message.c_str());
    }

    // What a dump knows of a trailer, part by part; a change sets only what it knows.
    void aTrailerSaysWhatItKnowsOfEachPart() {
        Dump dump(DumpFormat::Mct, CardKind::Mini);
        const std::vector<std::uint8_t> block = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x78, 0x77,
                                                 0x88, 0x69, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
        // Bytes 1 to 8 become known. Byte 0 is missing for key A and byte 9 for the full access
        // bytes, while bytes 6 to 8 are enough for the access bits alone.
        dump.SetBytes(7 * 16 + 1, std::span(block).subspan(1, 8)); // key A and byte 9 unknown
        Trailer trailer = Trailer::InDump(dump, 1);
        QVERIFY(!trailer.KeyA() && !trailer.Access() && !trailer.KeyB());
        QCOMPARE(trailer.AccessBitBytes(), (std::array<std::uint8_t, 3>{0x78, 0x77, 0x88}));
        trailer.Apply(Trailer(Key{1, 2, 3, 4, 5, 6}, {0xFF, 0x07, 0x80, 0x69}, std::nullopt));
        QCOMPARE(trailer.KeyA(), (Key{1, 2, 3, 4, 5, 6}));
        QCOMPARE(trailer.Access(), (AccessBytes{0xFF, 0x07, 0x80, 0x69}));
        QVERIFY(!trailer.KeyB() && !trailer.FullyKnown());
        trailer.StoreIn(dump, 1);
        // The unknown key B shows as zeros in the bytes, exactly as a real all-zero key would.
        // Only Known() tells the two apart, hence the check after this one.
        QCOMPARE(HexText(dump.Block(7)), std::string("010203040506FF078069000000000000"));
        QVERIFY(dump.Known(7, 0, 10) && !dump.Known(7, 10, 6));
    }

    void aTrailerOnItsOwn() {
        const Trailer trailer(std::nullopt, {0xFF, 0x07, 0x80, 0x69}, std::nullopt);
        // The flag decides whether missing keys are worth a finding. Without a sector the blocks
        // are numbered from 0, so the trailer is block 3.
        const TrailerReport alone = ReportTrailer(trailer, false);
        QVERIFY(alone.findings.empty());
        QCOMPARE(Blocks(alone.sector.groups[0]), std::vector<int>{0});
        QCOMPARE(Blocks(alone.sector.groups[3]), std::vector<int>{3});
        const TrailerReport withKeys = ReportTrailer(trailer, true);
        QCOMPARE(withKeys.findings.size(), 1u);
        QCOMPARE(withKeys.findings[0].code, FindingCode::KeyUnknown);
    }
};

// The cases need no application object, so none is created. The moc file has to be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestSectorReport)
#include "test_sector_report.moc"
