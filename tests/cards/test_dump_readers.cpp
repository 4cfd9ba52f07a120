// SPDX-License-Identifier: GPL-3.0-or-later
#include <QRegularExpression>
#include <QTest>

#include "cards/dump_readers.h"
#include "dump_builders.h"
#include "must_read.h"

using namespace vessaro;
using namespace vessaro::cards;
using namespace vessaro::testing;

// Checks that dump text and binary in five formats are recognised, read byte for byte, and refused
// with a precise message when malformed. Cards are built in memory, turned into each format by the
// shared builders, and read back through DetectFormat and ReadDump. Most tests come in pairs: Qt
// Test calls the function ending in _data first to fill the rows, then runs its partner once per
// row. The error rows are made by damaging good text at one spot, so their line numbers depend on
// the exact layout the builders write.
Q_DECLARE_METATYPE(vessaro::cards::CardKind)
Q_DECLARE_METATYPE(vessaro::cards::DumpFormat)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<vessaro::cards::DumpFormat>)

namespace {

// Block 0 keeps its UID, and the trailers of the small sectors keep their keys and access bits.
// From block 128 on everything is overwritten, large trailers included. Byte 16 becomes 16 × 7 + 1
// = 113. In a given column the value moves by 113 per block, and as 113 is odd, no two of 256
// marked blocks share a value in the same column.
std::vector<std::uint8_t> WithMarks(std::vector<std::uint8_t> bytes) {
    // Distinct bytes everywhere, so that a shifted or misplaced block shows.
    for (std::size_t i = 16; i < bytes.size(); ++i) {
        if ((i / 16) % 4 != 3 || i >= 128 * 16)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 16);
    }
    return bytes;
}

} // namespace

class TestDumpReaders : public QObject {
    Q_OBJECT

    void AddCards(const char* name, DumpFormat format,
                  std::string (*write)(const std::vector<std::uint8_t>&)) {
        // The row keeps a copy of the written text and the card it came from, which lets the test
        // rebuild the expected bytes by itself.
        for (CardKind card : {CardKind::Mini, CardKind::OneK, CardKind::TwoK, CardKind::FourK})
            QTest::addRow("%s %s", name, CardName(card).data())
                << write(WithMarks(FactoryCard(card))) << format << card;
    }

private slots:
    void readsEveryByteOfEveryFormat_data() {
        QTest::addColumn<std::string>("content");
        QTest::addColumn<DumpFormat>("format");
        QTest::addColumn<CardKind>("card");
        // A plain function pointer carries no default arguments, so each builder is wrapped in a
        // lambda. The lambdas capture nothing, as otherwise they would not convert to the pointer.
        AddCards("bin", DumpFormat::Bin, [](const auto& b) { return Bin(b); });
        AddCards("eml", DumpFormat::Eml, [](const auto& b) { return Eml(b); });
        AddCards("eml crlf lower case", DumpFormat::Eml,
                 [](const auto& b) { return Eml(b, "\r\n", "%02x"); });
        AddCards("eml no final newline, comments", DumpFormat::Eml, [](const auto& b) {
            const std::string eml = Eml(b);
            // Drops the last newline and puts a comment and a blank line in front, none of which
            // may shift or hide a block.
            return "# dumped\n\n" + eml.substr(0, eml.size() - 1);
        });
        AddCards("json", DumpFormat::Json, [](const auto& b) { return ReaderJson(b); });
        AddCards("json mfcard", DumpFormat::Json,
                 [](const auto& b) { return ReaderJson(b, "mfcard"); });
        AddCards("mct", DumpFormat::Mct, [](const auto& b) { return Mct(b); });
        AddCards("mct crlf", DumpFormat::Mct, [](const auto& b) {
            std::string text;
            for (char c : Mct(b))
                text += c == '\n' ? std::string("\r\n") : std::string(1, c);
            return text;
        });
        AddCards("nfc", DumpFormat::Nfc, [](const auto& b) { return Nfc(b); });
        AddCards("eml with byte-order mark", DumpFormat::Eml,
                 [](const auto& b) { return "\xEF\xBB\xBF" + Eml(b); });
    }
    void readsEveryByteOfEveryFormat() {
        QFETCH(std::string, content);
        QFETCH(DumpFormat, format);
        QFETCH(CardKind, card);
        // Detection is checked apart from reading, since a wrong guess would otherwise show only
        // as a confusing read error.
        QCOMPARE(DetectFormat(content), std::optional(format));
        const Dump dump = MustRead(ReadDump(content));
        QCOMPARE(dump.Format(), format);
        QCOMPARE(dump.Card(), card);
        const std::vector<std::uint8_t> expected = WithMarks(FactoryCard(card));
        // Each block must be known in full before its bytes are compared.
        for (int block = 0; block < BlockCount(card); ++block) {
            QVERIFY2(dump.Known(block), qPrintable(QString("block %1").arg(block)));
            QVERIFY2(std::equal(dump.Block(block).begin(), dump.Block(block).end(),
                                expected.begin() + block * 16),
                     qPrintable(QString("block %1").arg(block)));
        }
    }

    // Block 0 holds UID bytes in all of these files, but only a header field counts as stated. The
    // seven-byte UID differs from the four bytes in block 0, so a reader that took it from the
    // block would be caught.
    void statesTheUidOnlyWhereTheFileDoes() {
        const auto bytes = FactoryCard(CardKind::OneK);
        QCOMPARE(MustRead(ReadDump(Bin(bytes))).StatedUid(), std::nullopt);
        QCOMPARE(MustRead(ReadDump(Mct(bytes))).StatedUid(), std::nullopt);
        const std::vector<std::uint8_t> seven = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        QCOMPARE(MustRead(ReadDump(ReaderJson(bytes, "mfc v3", "04112233445566"))).StatedUid(),
                 std::optional(seven));
        QCOMPARE(MustRead(ReadDump(Nfc(bytes, {}, "04 11 22 33 44 55 66"))).StatedUid(),
                 std::optional(seven));
    }

    void marksPlaceholdersUnknown() {
        const auto bytes = FactoryCard(CardKind::OneK);
        // The phone app: sector 2 missing, block 5 unread, sector 1's keys unknown.
        const Dump mct = MustRead(ReadDump(Mct(bytes, {2}, {5}, {7})));
        QVERIFY(mct.Known(4));
        QVERIFY(!mct.Known(5));
        // Known takes a block, a first byte and a count. In a trailer, bytes 0 to 5 are key A, 6
        // to 9 the access bits and 10 to 15 key B, so only the middle part is known here.
        QVERIFY(!mct.Known(7, 0, 6) && mct.Known(7, 6, 4) && !mct.Known(7, 10, 6));
        // Sector 2 starts at block 2 × 4 = 8 and ends at 11. Block 12 opens sector 3 and must be
        // unaffected.
        for (int block = 8; block < 12; ++block)
            QVERIFY(!mct.Known(block, 0, 1));
        QVERIFY(mct.Known(12));
        // A single dashed digit makes its byte unknown, and only that byte.
        std::string text = Mct(bytes);
        // The first "1A2B" is the start of the UID in block 0, so byte 0 now reads "-A" and bytes
        // 1 to 15 stay whole.
        text[text.find("1A2B")] = '-';
        const Dump dashed = MustRead(ReadDump(text));
        QVERIFY(!dashed.Known(0, 0, 1) && dashed.Known(0, 1, 15));
        // The tag file: "??" bytes.
        const Dump nfc = MustRead(ReadDump(Nfc(bytes, {9})));
        QVERIFY(!nfc.Known(9, 0, 1) && nfc.Known(8) && nfc.Known(10));
        // The card of a phone-app file is the smallest that holds its highest sector.
        QCOMPARE(
            MustRead(ReadDump(Mct(FactoryCard(CardKind::FourK), {32, 33, 34, 35, 36, 37, 38, 39})))
                .Card(),
            CardKind::TwoK);
        // Sector 38 is still present, and a 2K card ends at sector 31. In the case above, sector
        // 31 was the highest left.
        QCOMPARE(MustRead(ReadDump(Mct(FactoryCard(CardKind::FourK), {39}))).Card(),
                 CardKind::FourK);
        QCOMPARE(MustRead(ReadDump(Mct(FactoryCard(CardKind::FourK), {}))).Card(), CardKind::FourK);
    }

    // The first 32 sectors have 4 blocks each, 128 in all, and the rest have 16. Sector 35
    // therefore starts at 128 + 3 × 16 = 176 and has its trailer at 191. Its 15 data blocks fall
    // into three groups of five, starting at 176, 181 and 186.
    void largeSectorsOfA4KCard_data() {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("trailer");
        QTest::addColumn<QList<int>>("groupStarts");
        QTest::newRow("sector 0") << 0 << 0 << 3 << QList<int>{0, 1, 2};
        QTest::newRow("sector 31, the last small one")
            << 31 << 124 << 127 << QList<int>{124, 125, 126};
        QTest::newRow("sector 32, the first large one")
            << 32 << 128 << 143 << QList<int>{128, 133, 138};
        QTest::newRow("sector 35") << 35 << 176 << 191 << QList<int>{176, 181, 186};
        QTest::newRow("sector 39") << 39 << 240 << 255 << QList<int>{240, 245, 250};
    }
    void largeSectorsOfA4KCard() {
        QFETCH(int, sector);
        QFETCH(int, first);
        QFETCH(int, trailer);
        QFETCH(QList<int>, groupStarts);
        QCOMPARE(FirstBlock(sector), first);
        QCOMPARE(TrailerBlock(sector), trailer);
        // The way back from block to sector is tried at both ends of the sector, where an
        // off-by-one would show.
        QCOMPARE(SectorOfBlock(trailer), sector);
        QCOMPARE(SectorOfBlock(first), sector);
        const auto groups = DataGroups(sector);
        for (std::size_t g = 0; g < 3; ++g) {
            QCOMPARE(groups[g].front(), groupStarts[static_cast<qsizetype>(g)]);
            QCOMPARE(groups[g].size(), sector < 32 ? 1u : 5u);
        }
    }

    // A first byte that looks like the start of JSON or of a "+Sector" line must not outweigh a
    // length that is exactly a card's. Text that fits nothing gives no format at all.
    void detectsByContentNotChance_data() {
        QTest::addColumn<std::string>("content");
        QTest::addColumn<std::optional<DumpFormat>>("format");
        auto bytes = FactoryCard(CardKind::OneK);
        bytes[0] = '{'; // a UID that begins with 7B
        QTest::newRow("binary starting with a brace")
            << Bin(bytes) << std::optional(DumpFormat::Bin);
        bytes[0] = '+';
        QTest::newRow("binary starting with a plus")
            << Bin(bytes) << std::optional(DumpFormat::Bin);
        // Printable throughout, but 1024 bytes is the size of a 1K card and that decides.
        QTest::newRow("1024 printable bytes")
            << std::string(1024, 'x') << std::optional(DumpFormat::Bin);
        QTest::newRow("empty") << std::string() << std::optional<DumpFormat>();
        QTest::newRow("prose") << std::string("hello\n") << std::optional<DumpFormat>();
        QTest::newRow("binary of no card size")
            << std::string(1000, '\0') << std::optional<DumpFormat>();
        // An opening brace after white space is enough. Whether the JSON holds a card is left to
        // the reader.
        QTest::newRow("json after blank lines")
            << std::string("\n\n  {}") << std::optional(DumpFormat::Json);
    }
    void detectsByContentNotChance() {
        QFETCH(std::string, content);
        QFETCH(std::optional<DumpFormat>, format);
        QCOMPARE(DetectFormat(content), format);
    }

    // A format given by the caller replaces detection: content that does not fit it is an error,
    // with no fallback to the format it really has.
    void forcedFormatReadsAsThatFormat() {
        const auto bytes = FactoryCard(CardKind::Mini);
        QCOMPARE(MustRead(ReadDump(Eml(bytes), DumpFormat::Eml)).Format(), DumpFormat::Eml);
        // 2 × 640 hex digits of a Mini card's text are no binary of a card size.
        const auto forced = ReadDump(Eml(bytes), DumpFormat::Bin);
        // A Mini card's text is 20 lines of 33 bytes, 660 in all, which is not 320, 1024, 2048 or
        // 4096.
        QVERIFY(std::holds_alternative<ReadError>(forced));
        QVERIFY(std::holds_alternative<ReadError>(ReadDump(Bin(bytes), DumpFormat::Json)));
    }

    void errorsNameTheLineAndWhatWasExpected_data() {
        QTest::addColumn<std::string>("content");
        QTest::addColumn<int>("line");   // 0: a byte offset instead
        QTest::addColumn<int>("offset"); // -1: a line instead
        QTest::addColumn<QString>("says");
        const auto one = FactoryCard(CardKind::OneK);
        const auto mini = FactoryCard(CardKind::Mini);
        std::string eml = Eml(one);
        eml.replace(eml.find('\n', 40) + 1, 32, "FFFFFFFFFFFFFF0780-9FFFFFFFFFFFF"); // line 3
        QTest::newRow("eml: a dash") << eml << 3 << -1 << "应为一个块的 32 位十六进制数字";
        QTest::newRow("eml: short line") << std::string("00\n") + Eml(one).substr(0) << 1 << -1
                                         << "应为一个块的 32 位十六进制数字";
        QTest::newRow("eml: 63 blocks")
            << Eml(one).substr(33) << 63 << -1 << "块数应为 20、64、128 或 256";
        QTest::newRow("bin: 1000 bytes")
            << std::string(1000, '\0') << 0 << 1000 << "原始数据应为 320";
        QTest::newRow("json: syntax")
            << std::string("{\n  \"FileType\": \"mfc v2\",\n  \"blocks\": {\n}") << 4 << -1
            << "不是有效的 JSON";
        // The parser's own words, all of them in Chinese, its tokens in Chinese quotes.
        QTest::newRow("json: a trailing comma")
            << std::string("{\"FileType\": \"mfc v2\", }") << 1 << -1
            << "不是有效的 JSON：解析对象的键时出错：意外的“}”；应为字符串";
        QTest::newRow("json: a key without a value")
            << std::string("{\"FileType\": \"mfc v2\", \"blocks\"}") << 1 << -1
            << "解析对象的分隔符时出错：意外的“}”；应为“:”";
        QTest::newRow("json: a bad number")
            << std::string("{\"FileType\": \"mfc v2\", \"blocks\": -x}") << 1 << -1
            << "解析值时出错：无效的数字：“-” 之后应为数字；最后读到：“-x”";
        QTest::newRow("json: a short escape")
            << std::string("{\"FileType\": \"\\u12\"}") << 1 << -1
            << "无效的字符串：\\u 之后应有 4 位十六进制数字；最后读到：“\"\\u12\"”";
        QTest::newRow("json: a literal out of place")
            << std::string("{\"FileType\": \"mfc v2\" true}") << 1 << -1
            << "解析对象时出错：意外的字面量 true；应为“}”";
        QTest::newRow("json: another file type")
            << ReaderJson(one, "mfu") << 3 << -1 << "不是 M1 卡数据";
        std::string json = ReaderJson(mini);
        json.replace(json.find("\"5\""), 3, "\"x\"");
        QTest::newRow("json: block key") << json << 15 << -1 << "块号应为 0 到 255";
        json = ReaderJson(mini);
        json.replace(json.find("\"7\": \"") + 6, 2, "G0");
        QTest::newRow("json: block digits") << json << 17 << -1 << "块 7 应为 32 位十六进制数字";
        QTest::newRow("json: no blocks")
            << std::string("{\"FileType\": \"mfc v2\"}") << 1 << -1 << "应有 “blocks”";
        QTest::newRow("json: bad uid")
            << ReaderJson(mini, "mfc v2", "1A2B3C") << 5 << -1 << "Card.UID";
        std::string mct = Mct(mini) + "\n+Sector: 2\n" + std::string(32, '0');
        QTest::newRow("mct: repeated sector") << mct << 26 << -1 << "扇区 2 重复（第 11 行已有）";
        mct = Mct(mini);
        mct.erase(mct.find("\n+Sector: 1") - 33, 33);
        QTest::newRow("mct: 3 blocks") << mct << 5 << -1 << "扇区 0 应有 4 行块数据，只有 3 行";
        QTest::newRow("mct: sector 40")
            << std::string("+Sector: 40\n") << 1 << -1 << "N 为 0 到 39";
        QTest::newRow("mct: bad character")
            << std::string("+Sector: 0\n") + std::string(31, '0') + "x\n"
            << 2 << -1 << "应为 32 个字符的块数据";
        QTest::newRow("mct: ends inside a sector")
            << std::string("+Sector: 33\n") + std::string(32, '0') << 2 << -1
            << "扇区 33 应有 16 行块数据，只有 1 行";
        std::string nfc = Nfc(mini);
        nfc.replace(nfc.find("Version: 4"), 10, "Version: 1");
        QTest::newRow("nfc: version 1") << nfc << 2 << -1 << "Version 应为 2 或更高";
        nfc = Nfc(mini);
        nfc.replace(nfc.find("Mifare Classic\n"), 14, "NTAG215");
        QTest::newRow("nfc: not a M1 card") << nfc << 4 << -1 << "不是 M1 卡";
        nfc = Nfc(mini);
        nfc.replace(nfc.find("Block 19: ") + 10, 2, "?A");
        QTest::newRow("nfc: half unknown byte") << nfc << 30 << -1 << "应为 16 个以空格分隔的字节";
        nfc = Nfc(mini);
        nfc.replace(nfc.find("Block 19"), 8, "Block 20");
        QTest::newRow("nfc: block past the card") << nfc << 30 << -1 << "块号应为 0 到 19";
        nfc = Nfc(mini);
        nfc.replace(nfc.find("Block 19"), 8, "Block 18");
        QTest::newRow("nfc: repeated block") << nfc << 30 << -1 << "块 18 重复";
        QTest::newRow("nfc: no card type")
            << std::string(
                   "Filetype: Flipper NFC device\nVersion: 4\nDevice type: Mifare Classic\n")
            << 3 << -1 << "缺少 “Mifare Classic type”";
        QTest::newRow("not a dump") << std::string("hello\n") << 1 << -1 << "不是卡片数据";
        json = ReaderJson(mini);
        json.replace(json.find("    \"4\""), 0,
                     "    \"3\": \"FFFFFFFFFFFF00000000FFFFFFFFFFFF\",\n");
        QTest::newRow("json: a block twice") << json << 14 << -1 << "块 “3” 重复（第 13 行已有）";
        QTest::newRow("json: a key twice")
            << std::string("{\"FileType\": \"mfc v2\",\n\"FileType\": \"mfcard\"}") << 2 << -1
            << "键 “FileType” 重复（第 1 行已有）";
        QTest::newRow("json: ends early, at its last line")
            << std::string("{\n  \"FileType\": \"mfc v2\",\n") << 2 << -1 << "文件意外结束";
        std::string utf16;
        for (char c : Eml(mini))
            utf16 += std::string(1, c) + '\0';
        QTest::newRow("eml saved as UTF-16") << "\xFF\xFE" + utf16 << 1 << -1 << "UTF-16LE 编码";
        QTest::newRow("eml saved as UTF-16, no mark") << utf16 << 1 << -1 << "UTF-16LE 编码";
        eml = Eml(mini);
        eml[33 * 2 + 5] = '\0';
        QTest::newRow("eml with a NUL byte") << eml << 3 << -1 << "第 6 列（字节 71）是 NUL 字节";
        QTest::newRow("nfc: file ends on a one-digit UID")
            << std::string("Filetype: Flipper NFC device\nUID: 3") << 2 << -1
            << "UID 应为 4、7 或 10";
        nfc = Nfc(mini);
        nfc.resize(nfc.find("Block 0: ") + 10);
        QTest::newRow("nfc: file ends on a one-digit block byte")
            << nfc << 11 << -1 << "应为 16 个以空格分隔的字节";
        const std::string cjk = "扇区数据" + std::string(100, 'x');
        QTest::newRow("quoted text cut at a character")
            << "+Sector: 0\n" + cjk << 2 << -1 << "“扇区数据xxxx";
    }
    void errorsNameTheLineAndWhatWasExpected() {
        QFETCH(std::string, content);
        QFETCH(int, line);
        QFETCH(int, offset);
        QFETCH(QString, says);
        const ReadResult result = ReadDump(content);
        QVERIFY(std::holds_alternative<ReadError>(result));
        const ReadError& error = std::get<ReadError>(result);
        const std::string bytes = texts::Sentence("card.dump", error.text, error.params);
        const QString described = QString::fromStdString(bytes);
        QVERIFY2(described.contains(says), qPrintable(described));
        QVERIFY2(!described.contains(QRegularExpression("'|\\b(literal|expected|unexpected|"
                                                        "invalid|syntax|input)\\b")),
                 qPrintable(described));
        QVERIFY2(described.toUtf8().toStdString() == bytes, "valid UTF-8");
        QVERIFY(bytes.size() < 400);
        if (line > 0) {
            QCOMPARE(error.params.line, std::optional<std::size_t>(static_cast<std::size_t>(line)));
            QVERIFY2(described.startsWith(QString("card.dump:%1: ").arg(line)),
                     qPrintable(described));
        } else {
            QCOMPARE(error.params.offset,
                     std::optional<std::size_t>(static_cast<std::size_t>(offset)));
            QVERIFY2(described.startsWith(QString("card.dump: 字节 %1: ").arg(offset)),
                     qPrintable(described));
        }
    }
};

QTEST_APPLESS_MAIN(TestDumpReaders)
#include "test_dump_readers.moc"
