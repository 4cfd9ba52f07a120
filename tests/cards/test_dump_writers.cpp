// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTest>
#include <fstream>

#include "cards/dump_readers.h"
#include "cards/dump_writers.h"
#include "cards/sector_report.h"
#include "dump_builders.h"
#include "must_read.h"

using namespace vessaro;
using namespace vessaro::cards;
using namespace vessaro::testing;

// Checks that cards written out in any of five formats read back the same, with their unknown
// bytes still unknown where the format can say so. Most tests build a source with the shared
// builders, read it into a Dump, write that with WriteDump, and then reread the result or search
// its text. Difference is the common yardstick, comparing the card, the known marks and the known
// bytes. Formats without placeholders must refuse an incomplete dump unless a fill byte is given.
// Header fields must come from what the source states, or else from block 0, and are left out when
// neither has them.
Q_DECLARE_METATYPE(vessaro::cards::CardKind)
Q_DECLARE_METATYPE(vessaro::cards::DumpFormat)
Q_DECLARE_METATYPE(std::string)

namespace {

// Both round-trip tests go through this list, so a format added here is tried on built cards and
// on real dumps.
constexpr DumpFormat kFormats[] = {DumpFormat::Bin, DumpFormat::Eml, DumpFormat::Json,
                                   DumpFormat::Mct, DumpFormat::Nfc};
constexpr CardKind kCards[] = {CardKind::Mini, CardKind::OneK, CardKind::TwoK, CardKind::FourK};

// Distinct bytes in every data block, so that a shifted or misplaced block shows.
std::vector<std::uint8_t> Marked(CardKind card) {
    // Block 0 and all trailers, the large ones included, stay as the factory card has them. The
    // header and access condition texts expected further down depend on that. Byte 1 of block 1
    // becomes 1 × 7 + 1 × 13 = 20. As 7 is odd, no two marked blocks share a value in the same
    // column.
    std::vector<std::uint8_t> bytes = FactoryCard(card);
    for (int block = 1; block < BlockCount(card); ++block) {
        if (block == TrailerBlock(SectorOfBlock(block)))
            continue;
        for (int i = 0; i < 16; ++i)
            bytes[static_cast<std::size_t>(block * 16 + i)] =
                static_cast<std::uint8_t>(block * 7 + i * 13);
    }
    return bytes;
}

std::string Written(const Dump& dump, DumpFormat format, WriteOptions options = {}) {
    const WriteResult result = WriteDump(dump, format, options);
    if (const auto* error = std::get_if<WriteError>(&result))
        qFatal("write failed: %s", texts::Sentence(error->text, error->params).c_str());
    return std::get<std::string>(result);
}

// The first difference in bytes or known marks of the card written, empty when there is none.
QString Difference(const Dump& expected, const Dump& actual) {
    // The report may settle on a smaller card than the file's size suggests, and that is the card
    // expected in the written file. Blocks past its end are not compared.
    const CardKind card = ReportDump(expected).card;
    if (card != actual.Card())
        return QString("card %1, expected %2")
            .arg(CardName(actual.Card()).data(), CardName(card).data());
    for (int block = 0; block < BlockCount(card); ++block) {
        for (std::size_t i = 0; i < 16; ++i) {
            // The known marks must agree in both directions. Values are compared only where the
            // byte is known, since an unknown byte has no value to keep.
            const bool known = expected.KnownFlags(block)[i] != 0;
            if (known != (actual.KnownFlags(block)[i] != 0) ||
                (known && expected.Block(block)[i] != actual.Block(block)[i]))
                return QString("block %1 byte %2").arg(block).arg(i);
        }
    }
    return {};
}

} // namespace

class TestDumpWriters : public QObject {
    Q_OBJECT

private slots:
    void readingWhatWasWrittenGivesTheDumpBack_data() {
        QTest::addColumn<std::string>("source");
        QTest::addColumn<DumpFormat>("format");
        // Four cards times five formats give 20 rows, each starting from a complete binary dump.
        for (CardKind card : kCards) {
            for (DumpFormat format : kFormats)
                QTest::addRow("%s to %s", CardName(card).data(), FormatName(format).data())
                    << Bin(Marked(card)) << format;
        }
        // Placeholders: a missing sector, an unread block, unknown keys, one unknown byte.
        std::string mct = Mct(Marked(CardKind::FourK), {2, 33}, {5, 200}, {7, 255});
        // Hits the first digit of the UID, leaving byte 0 of block 0 unknown and the rest of the
        // block known.
        mct[mct.find("1A2B")] = '-';
        QTest::newRow("phone-app placeholders to mct") << mct << DumpFormat::Mct;
        QTest::newRow("phone-app placeholders to nfc") << mct << DumpFormat::Nfc;
        QTest::newRow("tag placeholders to mct")
            << Nfc(Marked(CardKind::OneK), {0, 9, 63}) << DumpFormat::Mct;
        QTest::newRow("tag placeholders to nfc")
            << Nfc(Marked(CardKind::OneK), {0, 9, 63}) << DumpFormat::Nfc;
        // The UID in the header is not the one in block 0, so it survives only if the writer
        // carries the stated value along.
        QTest::newRow("7-byte UID tag to json")
            << Nfc(Marked(CardKind::OneK), {}, "04 11 22 33 44 55 66") << DumpFormat::Json;
    }
    void readingWhatWasWrittenGivesTheDumpBack() {
        QFETCH(std::string, source);
        QFETCH(DumpFormat, format);
        const Dump dump = MustRead(source);
        const std::string written = Written(dump, format);
        // The file must be recognised by its content alone, as no name goes with it.
        QCOMPARE(DetectFormat(written), std::optional(format));
        const Dump again = MustRead(written);
        QCOMPARE(again.Format(), format);
        QCOMPARE(Difference(dump, again), QString());
        // Only these two formats have a field for the UID. In the others a stated UID has nowhere
        // to go.
        if (dump.StatedUid() && (format == DumpFormat::Json || format == DumpFormat::Nfc))
            QCOMPARE(again.StatedUid(), dump.StatedUid());
        // Written twice, the same file.
        QCOMPARE(Written(again, format), written);
    }

    void realDumpsComeBackAsTheyWere() {
        const QDir dir(QStringLiteral(VESSARO_REAL_DUMPS));
        if (!dir.exists())
            QSKIP("no real dumps beside the source tree");
        int read = 0;
        for (const QString& name : dir.entryList(QDir::Files)) {
            std::ifstream in(dir.filePath(name).toStdString(), std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), {}};
            const ReadResult result = ReadDump(content);
            // Notes and other files that do not parse are passed over here. The count at the end
            // guards against passing over too much.
            if (!std::holds_alternative<Dump>(result))
                continue;
            ++read;
            const Dump& dump = std::get<Dump>(result);
            for (DumpFormat format : kFormats) {
                const QString what = name + " to " + FormatName(format).data();
                const WriteResult written = WriteDump(dump, format);
                if (const auto* error = std::get_if<WriteError>(&written)) {
                    // A refusal is acceptable only from a format without placeholders, and only if
                    // it names the blocks that are not known.
                    QVERIFY2(!HoldsPlaceholders(format) && !error->unknownBlocks.empty(),
                             qPrintable(what));
                    continue;
                }
                // The format is given, so this step tests the reader and writer without relying on
                // detection.
                const ReadResult again = ReadDump(std::get<std::string>(written), format);
                QVERIFY2(std::holds_alternative<Dump>(again), qPrintable(what));
                QVERIFY2(Difference(dump, std::get<Dump>(again)).isEmpty(),
                         qPrintable(what + ": " + Difference(dump, std::get<Dump>(again))));
            }
        }
        QVERIFY(read >= 20);
    }

    void formatsWithoutPlaceholdersRefuseUnknownBytes_data() {
        QTest::addColumn<DumpFormat>("format");
        QTest::newRow("bin") << DumpFormat::Bin;
        QTest::newRow("eml") << DumpFormat::Eml;
        QTest::newRow("json") << DumpFormat::Json;
    }
    void formatsWithoutPlaceholdersRefuseUnknownBytes() {
        QFETCH(DumpFormat, format);
        const Dump dump = MustRead(Mct(Marked(CardKind::OneK), {3}, {5, 6}, {7}));
        const WriteResult refused = WriteDump(dump, format);
        QVERIFY(std::holds_alternative<WriteError>(refused));
        const WriteError& error = std::get<WriteError>(refused);
        QCOMPARE(error.unknownBlocks, (std::vector<int>{5, 6, 7, 12, 13, 14, 15}));
        const QString message = QString::fromStdString(texts::Sentence(error.text, error.params));
        QVERIFY2(message.contains("扇区 1 的块 5-7；扇区 3 的块 12-15"), qPrintable(message));
        // A fill byte makes every unknown byte that byte, and only those.
        const Dump filled = MustRead(Written(dump, format, {0xA5, std::nullopt}));
        for (int block = 0; block < 64; ++block) {
            QVERIFY(filled.Known(block));
            for (std::size_t i = 0; i < 16; ++i)
                QCOMPARE(filled.Block(block)[i],
                         dump.KnownFlags(block)[i] ? dump.Block(block)[i] : std::uint8_t{0xA5});
        }
    }

    void headersStateWhatTheSourceStates_data() {
        QTest::addColumn<std::string>("source");
        QTest::addColumn<DumpFormat>("format");
        QTest::addColumn<QStringList>("lines");
        const auto one = FactoryCard(CardKind::OneK);
        QTest::newRow("block 0 to nfc") << Bin(one) << DumpFormat::Nfc
                                        << QStringList{"UID: 1A 2B 3C 4D", "ATQA: 00 04", "SAK: 08",
                                                       "Mifare Classic type: 1K", "Version: 4"};
        // JSON holds the two ATQA bytes in the opposite order from the tag file: "0400" here
        // against "00 04" in the row above.
        QTest::newRow("block 0 to json")
            << Bin(one) << DumpFormat::Json
            << QStringList{"\"UID\": \"1A2B3C4D\"", "\"ATQA\": \"0400\"", "\"SAK\": \"08\"",
                           "\"FileType\": \"mfc v2\""};
        // Header values now disagree with block 0, which still has the four-byte UID, and the
        // header must win. Each replacement is as long as the text it replaces, so nothing else
        // moves.
        std::string nfc = Nfc(one, {}, "04 11 22 33 44 55 66");
        nfc.replace(nfc.find("ATQA: 00 04"), 11, "ATQA: 00 44");
        nfc.replace(nfc.find("SAK: 08"), 7, "SAK: 88");
        QTest::newRow("stated 7-byte UID, ATQA and SAK to json")
            << nfc << DumpFormat::Json
            << QStringList{"\"UID\": \"04112233445566\"", "\"ATQA\": \"4400\"", "\"SAK\": \"88\""};
        QTest::newRow("stated to nfc")
            << nfc << DumpFormat::Nfc
            << QStringList{"UID: 04 11 22 33 44 55 66", "ATQA: 00 44", "SAK: 88"};
        // The rows above hold their own copies of the text, so changing it here does not touch
        // them. In version 2 the same "00 44" is read low byte first, and written as version 4 it
        // turns into "44 00".
        nfc.replace(nfc.find("Version: 4"), 10, "Version: 2");
        QTest::newRow("version 2 ATQA, least significant byte first")
            << nfc << DumpFormat::Nfc << QStringList{"ATQA: 44 00"};
        std::string json = ReaderJson(one, "mfc v2", "04112233445566");
        json.replace(json.find("\"SAK\": \"08\""), 11, "\"SAK\": \"18\"");
        QTest::newRow("stated json to nfc")
            << json << DumpFormat::Nfc
            << QStringList{"UID: 04 11 22 33 44 55 66", "ATQA: 00 04", "SAK: 18"};
        // With a seven-byte UID, block 0 goes straight on to SAK 08 and then the ATQA bytes 44 00,
        // with no BCC between. The newline in the expected UID line shows that it stops after
        // seven bytes.
        auto seven = one;
        const std::uint8_t block0[10] = {0x04, 0x11, 0x22, 0x33, 0x44,
                                         0x55, 0x66, 0x08, 0x44, 0x00};
        std::copy(std::begin(block0), std::end(block0), seven.begin());
        QTest::newRow("7-byte UID in block 0 to nfc")
            << Bin(seven) << DumpFormat::Nfc
            << QStringList{"UID: 04 11 22 33 44 55 66\n", "ATQA: 00 44", "SAK: 08"};
        QTest::newRow("2K type") << Bin(FactoryCard(CardKind::TwoK)) << DumpFormat::Nfc
                                 << QStringList{"Mifare Classic type: Plus 2K"};
        // With block 0 unread there is nothing to take a UID or ATQA from. The test then also
        // checks that neither line appears.
        QTest::newRow("unknown block 0: no invented UID")
            << Mct(one, {}, {0}) << DumpFormat::Nfc << QStringList{"Block 0: ?? ??"};
    }
    void headersStateWhatTheSourceStates() {
        QFETCH(std::string, source);
        QFETCH(DumpFormat, format);
        QFETCH(QStringList, lines);
        const QString written = QString::fromStdString(Written(MustRead(source), format));
        for (const QString& line : lines)
            QVERIFY2(written.contains(line), qPrintable(line + "\n" + written.left(600)));
        // Picks out sources in the phone app's format, which state no UID of their own.
        if (source.find("+Sector") == 0) {
            QVERIFY(!written.contains("UID:"));
            QVERIFY(!written.contains("ATQA:"));
        }
    }

    void textFormatsAreWrittenAsTheirToolsWriteThem() {
        const auto bytes = Marked(CardKind::FourK);
        const Dump dump = MustRead(Bin(bytes));
        QCOMPARE(Written(dump, DumpFormat::Eml), Eml(bytes));
        // The builder leaves out the final newline and the writer adds it.
        QCOMPARE(Written(dump, DumpFormat::Mct), Mct(bytes) + "\n");
        const std::string json = Written(dump, DumpFormat::Json);
        // Keys in the reader's order; large sectors labelled trailer − 3 to trailer.
        const std::size_t created = json.find("\"Created\""), type = json.find("\"FileType\""),
                          card = json.find("\"Card\""), blocks = json.find("\"blocks\""),
                          keys = json.find("\"SectorKeys\"");
        // npos is the largest value of its type, so a missing earlier key would break the rising
        // order, and only the last one needs its own check.
        QVERIFY(created < type && type < card && card < blocks && blocks < keys &&
                keys != std::string::npos);
        QVERIFY(json.find("\"255\": \"" + BlockHex(bytes, 255) + "\"") != std::string::npos);
        // Sector 32 has its trailer at 143, so its first data group is labelled 143 − 3 = 140
        // although it starts at block 128.
        QVERIFY(json.find("\"block140\": \"read AB; write AB; increment AB; decrement transfer "
                          "restore AB\"") != std::string::npos);
        QVERIFY(json.find("\"block143\": \"key A write A; access bits read A, write A; key B "
                          "read A, write A\"") != std::string::npos);
        // These are trailer bytes 6 to 9, and the last of them, 69, is also given by itself as the
        // user byte.
        QVERIFY(json.find("\"AccessConditions\": \"FF078069\"") != std::string::npos);
        QVERIFY(json.find("\"UserData\": \"69\"") != std::string::npos);
        const std::string nfc = Written(dump, DumpFormat::Nfc);
        QVERIFY(nfc.starts_with("Filetype: Flipper NFC device\nVersion: 4\n"));
        QVERIFY(nfc.find("\nBlock 255: FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF\n") !=
                std::string::npos);
    }

    // Asking for a smaller card cuts the dump to its first blocks. Asking for a larger one adds
    // nothing: a Mini card stays at 320 bytes.
    void writesTheCardItIsAskedFor() {
        const Dump dump = MustRead(Bin(Marked(CardKind::FourK)));
        const std::string oneK = Written(dump, DumpFormat::Bin, {std::nullopt, CardKind::OneK});
        QCOMPARE(oneK, Bin(Marked(CardKind::FourK)).substr(0, 1024));
        const Dump mini = MustRead(Bin(Marked(CardKind::Mini)));
        QCOMPARE(Written(mini, DumpFormat::Bin, {std::nullopt, CardKind::FourK}).size(), 320u);
    }

    void fileNamesTellTheFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format"); // -1 for none
        QTest::newRow("bin") << "a/hf-mf-1A2B-dump.bin" << int(DumpFormat::Bin);
        // The extension is matched whatever its case, and "mfd" is another name for raw binary.
        QTest::newRow("MFD") << "card.MFD" << int(DumpFormat::Bin);
        QTest::newRow("eml") << "x.eml" << int(DumpFormat::Eml);
        QTest::newRow("json") << "x.json" << int(DumpFormat::Json);
        QTest::newRow("mct") << "x.mct" << int(DumpFormat::Mct);
        QTest::newRow("txt") << "x.txt" << int(DumpFormat::Mct);
        QTest::newRow("nfc") << "x.nfc" << int(DumpFormat::Nfc);
        QTest::newRow("dump") << "x.dump" << -1;
        // The dot belongs to the folder, so only the last part of the path may be searched for an
        // extension.
        QTest::newRow("no extension") << "dir.bin/card" << -1;
        // A name that begins with its only dot has no extension, even when the rest spells a
        // format.
        QTest::newRow("hidden file") << ".nfc" << -1;
    }
    void fileNamesTellTheFormat() {
        QFETCH(QString, name);
        QFETCH(int, format);
        const auto found = FormatOfFileName(name.toStdString());
        // Formats are compared as int so that −1 can stand for no format in the same column.
        QCOMPARE(found ? int(*found) : -1, format);
    }
};

QTEST_APPLESS_MAIN(TestDumpWriters)
#include "test_dump_writers.moc"
