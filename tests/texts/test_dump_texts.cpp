// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include "cards/dump_readers.h"
#include "cards/dump_writers.h"
#include "texts/dump_texts.h"

using namespace vessaro;
using texts::ReadText;
using texts::ReadTextParams;

Q_DECLARE_METATYPE(ReadText)
Q_DECLARE_METATYPE(ReadTextParams)
Q_DECLARE_METATYPE(texts::DumpWriteTextParams)
Q_DECLARE_METATYPE(std::vector<int>)

class TestDumpTexts : public QObject {
    Q_OBJECT

private slots:
    // Each code's sentence, with its parameters where they go.
    void everyReadCodeHasItsSentence_data() {
        QTest::addColumn<ReadText>("text");
        QTest::addColumn<ReadTextParams>("params");
        QTest::addColumn<QString>("sentence");
        const auto row = [](const char* name, ReadText text, ReadTextParams params,
                            const char* sentence) {
            QTest::newRow(name) << text << params << QString::fromUtf8(sentence);
        };
        row("utf-16", ReadText::Utf16, {.detail = "UTF-16BE"},
            "文件为 UTF-16BE 编码：文本格式的卡片数据应为 UTF-8 或 ASCII，请另存为 UTF-8");
        row("nul byte", ReadText::ControlCharacter, {.column = 6, .at = 71, .byte = 0},
            "第 6 列（字节 71）是 NUL 字节（00）：文本格式的卡片数据中不应有控制字符");
        row("control character", ReadText::ControlCharacter, {.column = 1, .at = 0, .byte = 0x1B},
            "第 1 列（字节 0）是 控制字符（1B）：文本格式的卡片数据中不应有控制字符");
        row("no dump", ReadText::NotADump, {},
            "不是卡片数据：应为原始二进制（320、1024、2048 或 4096 字节）、.eml、JSON、.mct 或 "
            ".nfc 文件");
        row("binary size", ReadText::BinarySize, {.count = 1000},
            "原始数据应为 320、1024、2048 或 4096 字节，此文件有 1000 字节，不是任何一种卡的大小");
        row("eml line", ReadText::EmlNotABlock, {.found = "“00”"},
            "应为一个块的 32 位十六进制数字，实为 “00”");
        row("eml blocks", ReadText::EmlBlockCount, {.count = 63},
            "块数应为 20、64、128 或 256，文件在此结束，共 63 块");
        row("mct header", ReadText::MctBadHeader, {.found = "“+Sector: 40”"},
            "应为 “+Sector: N”（N 为 0 到 39），实为 “+Sector: 40”");
        row("mct short sector", ReadText::MctSectorShort,
            {.count = 3, .sector = 32, .expected = 16}, "扇区 32 应有 16 行块数据，只有 3 行");
        row("mct repeated sector", ReadText::MctSectorRepeated, {.sector = 2, .earlierLine = 9},
            "扇区 2 重复（第 9 行已有）：每个扇区只能出现一次");
        row("mct no header first", ReadText::MctNoHeaderFirst, {.found = "“x”"},
            "应以 “+Sector: N” 开始，实为 “x”");
        row("mct full sector", ReadText::MctSectorFull,
            {.found = "“x”", .sector = 1, .expected = 4},
            "扇区 1 只有 4 个块，此处应为 “+Sector: N”，实为 “x”");
        row("mct block", ReadText::MctNotABlock, {.found = "“x”"},
            "应为 32 个字符的块数据（十六进制数字，“-” 表示未知），实为 “x”");
        row("mct no sectors", ReadText::MctNoSectors, {}, "没有扇区：应有 “+Sector: N” 行");
        row("nfc field", ReadText::NfcNotAField, {.found = "“x”"}, "应为 “名称: 值”，实为 “x”");
        row("nfc filetype", ReadText::NfcNoFiletypeFirst, {.found = "“x: y”"},
            "应以 “Filetype: Flipper NFC device” 开始，实为 “x: y”");
        row("nfc version", ReadText::NfcVersion, {.found = "“1”"},
            "Version 应为 2 或更高，实为 “1”");
        row("nfc device", ReadText::NfcNotClassic, {.found = "“NTAG215”"},
            "不是 M1 卡：Device type 应为 “Mifare Classic”，实为 “NTAG215”");
        row("nfc uid", ReadText::NfcBadUid, {.found = "“3”"},
            "UID 应为 4、7 或 10 个以空格分隔的字节，实为 “3”");
        row("nfc type", ReadText::NfcBadCardType, {.found = "“8K”"},
            "Mifare Classic type 应为 MINI、1K、Plus 2K 或 4K，实为 “8K”");
        row("nfc type twice", ReadText::NfcCardTypeRepeated, {}, "Mifare Classic type 重复");
        row("nfc block first", ReadText::NfcBlockBeforeHeader, {},
            "块数据之前应有 “Device type: Mifare Classic” 和 “Mifare Classic type”");
        row("nfc block number", ReadText::NfcBadBlockNumber, {.found = "“64”", .expected = 63},
            "块号应为 0 到 63，实为 “64”");
        row("nfc block twice", ReadText::NfcBlockRepeated, {.block = 5}, "块 5 重复");
        row("nfc block bytes", ReadText::NfcBadBlockBytes, {.found = "“00 1”"},
            "应为 16 个以空格分隔的字节（“??” 表示未知），实为 “00 1”");
        row("nfc empty", ReadText::NfcEmpty, {},
            "文件为空：应以 “Filetype: Flipper NFC device” 开始");
        row("nfc no device", ReadText::NfcNoDeviceType, {},
            "文件结束，缺少 “Device type: Mifare Classic”");
        row("nfc no type", ReadText::NfcNoCardType, {}, "文件结束，缺少 “Mifare Classic type”");
        row("json, the parser's words in Chinese", ReadText::JsonInvalid,
            {.found = "“tru”", .detail = "syntax error while parsing value - invalid literal"},
            "不是有效的 JSON：解析值时出错：无效的字面量；最后读到：“tru”");
        row("json, tokens quoted, nothing last read", ReadText::JsonInvalid,
            {.detail = "syntax error while parsing value - unexpected end of input; expected "
                       "'[', '{', or a literal"},
            "不是有效的 JSON：解析值时出错：文件意外结束；应为“[”、“{” 或字面量");
        row("json, a number out of range", ReadText::JsonInvalid,
            {.detail = "number overflow parsing '1e999'"},
            "不是有效的 JSON：数字超出范围：“1e999”");
        row("json object", ReadText::JsonNotAnObject, {}, "应为 JSON 对象（以 { 开头）");
        row("json no filetype", ReadText::JsonNoFileType, {},
            "缺少 FileType：应为 “mfcard”、“mfc v2” 或 “mfc v3”");
        row("json filetype", ReadText::JsonFileType, {.found = "“zz”"},
            "FileType 为 “zz”，不是 M1 卡数据：应为 “mfcard”、“mfc v2” 或 “mfc v3”");
        row("json uid", ReadText::JsonBadUid, {}, "Card.UID 应为 8、14 或 20 位十六进制数字");
        row("json no blocks", ReadText::JsonNoBlocks, {}, "应有 “blocks”：以十进制块号为键的对象");
        row("json block number", ReadText::JsonBadBlockNumber, {.found = "“007”"},
            "块号应为 0 到 255 的十进制数，实为 “007”");
        row("json block not text", ReadText::JsonBlockNotText, {.block = 7},
            "块 7 应为 32 位十六进制数字的字符串");
        row("json block not hex", ReadText::JsonBlockNotHex, {.found = "“0Z”", .block = 7},
            "块 7 应为 32 位十六进制数字，实为 “0Z”");
        row("json block twice", ReadText::JsonBlockRepeated, {.found = "“3”", .earlierLine = 4},
            "块 “3” 重复（第 4 行已有）：每个块只能出现一次，否则不知哪一份是要写入的");
        row("json key twice, first unseen", ReadText::JsonKeyRepeated, {.found = "“a”"},
            "键 “a” 重复：同一对象中的键只能出现一次");
    }
    void everyReadCodeHasItsSentence() {
        QFETCH(ReadText, text);
        QFETCH(ReadTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }

    // The place leads: a line of text, else a byte of binary content, else the file alone.
    void theFileAndThePlaceComeFirst_data() {
        QTest::addColumn<ReadTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("line") << ReadTextParams{.line = 12, .block = 5} << "a.nfc:12: 块 5 重复";
        QTest::newRow("byte") << ReadTextParams{.offset = 7, .block = 5}
                              << "a.nfc: 字节 7: 块 5 重复";
        QTest::newRow("nowhere") << ReadTextParams{.block = 5} << "a.nfc: 块 5 重复";
    }
    void theFileAndThePlaceComeFirst() {
        QFETCH(ReadTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(
            QString::fromStdString(texts::Sentence("a.nfc", ReadText::NfcBlockRepeated, params)),
            sentence);
    }

    // The reader hands out the code, the place and what it found; no sentence is made there.
    void aReadErrorCarriesItsCode() {
        const cards::ReadResult read = cards::ReadDump("+Sector: 0\n+Sector: 0\n");
        const auto* error = std::get_if<cards::ReadError>(&read);
        QVERIFY(error);
        QCOMPARE(error->text, ReadText::MctSectorShort);
        QCOMPARE(error->params.line, std::optional<std::size_t>(2));
        QCOMPARE(error->params.sector, 0);
        QCOMPARE(error->params.count, std::size_t{0});

        const cards::ReadResult json = cards::ReadDump("{\"FileType\": \"mfcard\",\n\"x\": nul}");
        const auto* invalid = std::get_if<cards::ReadError>(&json);
        QVERIFY(invalid);
        QCOMPARE(invalid->text, ReadText::JsonInvalid);
        QCOMPARE(invalid->params.line, std::optional<std::size_t>(2));
        QCOMPARE(invalid->params.found, std::string("“\"x\": nul}”"));
        QCOMPARE(QString::fromStdString(texts::Sentence("d.json", invalid->text, invalid->params)),
                 "d.json:2: 不是有效的 JSON：解析值时出错：无效的字面量；最后读到：“\"x\": nul}”");
    }

    // Why a dump is not written in a format, the format's own name in the sentence.
    void everyWriteCodeHasItsSentence_data() {
        QTest::addColumn<texts::DumpWriteTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("bin") << texts::DumpWriteTextParams{"bin", {{1, 4}}}
                             << "原始二进制格式没有占位符，不能写入未知字节：扇区 1 的块 4 "
                                "含未知字节；须指定填充字节";
        QTest::newRow("eml") << texts::DumpWriteTextParams{"eml", {{0, 1}, {0, 2}}}
                             << ".eml 格式没有占位符，不能写入未知字节：扇区 0 的块 1-2 "
                                "含未知字节；须指定填充字节";
        QTest::newRow("json") << texts::DumpWriteTextParams{"json", {{32, 128}}}
                              << "JSON 格式没有占位符，不能写入未知字节：扇区 32 的块 128 "
                                 "含未知字节；须指定填充字节";
    }
    void everyWriteCodeHasItsSentence() {
        QFETCH(texts::DumpWriteTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(
            QString::fromStdString(texts::Sentence(texts::DumpWriteText::NoPlaceholders, params)),
            sentence);
    }

    // Runs of blocks are joined within a sector, never across one.
    void blocksAreListedBySector_data() {
        QTest::addColumn<std::vector<int>>("blocks");
        QTest::addColumn<QString>("list");
        QTest::newRow("one") << std::vector<int>{5} << "扇区 1 的块 5";
        QTest::newRow("runs and gaps") << std::vector<int>{4, 5, 6, 8, 12, 13, 14, 15}
                                       << "扇区 1 的块 4-6；扇区 2 的块 8；扇区 3 的块 12-15";
        QTest::newRow("a run across sectors")
            << std::vector<int>{3, 4} << "扇区 0 的块 3；扇区 1 的块 4";
        QTest::newRow("4K's large sectors") << std::vector<int>{127, 128, 129, 143, 144}
                                            << "扇区 31 的块 127；扇区 32 的块 128-129、143；扇区 "
                                               "33 的块 144";
    }
    void blocksAreListedBySector() {
        QFETCH(std::vector<int>, blocks);
        QFETCH(QString, list);
        QCOMPARE(QString::fromStdString(texts::BlockList(cards::InSectors(blocks))), list);
    }
};

QTEST_GUILESS_MAIN(TestDumpTexts)
#include "test_dump_texts.moc"
