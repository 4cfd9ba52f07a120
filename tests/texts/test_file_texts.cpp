// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <cerrno>
#include <unistd.h>

#include "cards/dump_file.h"
#include "texts/file_texts.h"

using namespace vessaro;
using texts::FileText;
using texts::FileTextParams;

Q_DECLARE_METATYPE(FileText)
Q_DECLARE_METATYPE(FileTextParams)

class TestFileTexts : public QObject {
    Q_OBJECT

private slots:
    // Each code's sentence, with its parameters where they go.
    void everyCodeHasItsSentence_data() {
        QTest::addColumn<FileText>("text");
        QTest::addColumn<FileTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("missing") << FileText::NotFound << FileTextParams{.name = "a.bin"}
                                 << "a.bin: 无法打开：文件不存在";
        QTest::newRow("system error")
            << FileText::CannotOpen
            << FileTextParams{.name = "a.bin", .reason = "文件名过长", .error = ENAMETOOLONG}
            << "a.bin: 无法打开：文件名过长";
        QTest::newRow("device") << FileText::CharacterDevice
                                << FileTextParams{.name = "/dev/null", .noun = "卡片数据"}
                                << "/dev/null: 无法打开：这是字符设备，不是卡片数据文件";
        QTest::newRow("pipe where files are read")
            << FileText::Pipe << FileTextParams{.name = "p", .noun = "发卡配置"}
            << "p: 无法打开：这是管道，不是发卡配置文件";
        QTest::newRow("silent pipe")
            << FileText::PipeSilent << FileTextParams{.name = "p", .seconds = 5}
            << "p: 无法读取：这是管道，5 秒内没有收到数据（没有写入方，"
               "或写入方停住了）";
        QTest::newRow("slow pipe")
            << FileText::PipeTooSlow << FileTextParams{.name = "p", .seconds = 60, .size = 12}
            << "p: 无法读取：这是管道，60 秒内没有读完（写入方太慢），已读 12 字节";
        QTest::newRow("too large file")
            << FileText::TooLargeFile
            << FileTextParams{.name = "big",
                              .notThis = "不是卡片数据",
                              .size = 2097152,
                              .limit = 1048576}
            << "big: 文件有 2097152 字节，超过 1 MiB（1048576 字节）的上限，未读取：不是卡片数据";
        QTest::newRow("too large stream, KiB")
            << FileText::TooLargeStream
            << FileTextParams{.name = "-", .notThis = "不是发卡配置", .limit = 65536}
            << "-: 读到字节 65536 时数据已超过 64 KiB（65536 "
               "字节）的上限，其余未读取：不是发卡配置";
        QTest::newRow("too large stream, bytes")
            << FileText::TooLargeStream << FileTextParams{.name = "-", .notThis = "x", .limit = 100}
            << "-: 读到字节 100 时数据已超过 100 字节的上限，其余未读取：x";
        QTest::newRow("empty") << FileText::Empty
                               << FileTextParams{.name = "e",
                                                 .notThis = "文件为空（0 字节），不是卡片数据"}
                               << "e: 文件为空（0 字节），不是卡片数据";
    }
    void everyCodeHasItsSentence() {
        QFETCH(FileText, text);
        QFETCH(FileTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }

    // The cards library hands the code and its parameters out with the sentence they make.
    void aFileErrorCarriesItsCode() {
        const std::string missing = "/nonexistent/" + std::to_string(getpid()) + ".bin";
        const cards::FileContent content = cards::ReadDumpFile(missing);
        const auto* error = std::get_if<cards::FileError>(&content);
        QVERIFY(error);
        QCOMPARE(error->text, FileText::NotFound);
        QCOMPARE(error->params.name, missing);
        QCOMPARE(error->message, texts::Sentence(error->text, error->params));

        const cards::FileContent device = cards::ReadDumpFile("/dev/null");
        const auto* refused = std::get_if<cards::FileError>(&device);
        QVERIFY(refused);
        QCOMPARE(refused->text, FileText::CharacterDevice);
        QCOMPARE(refused->params.noun, std::string("卡片数据"));
    }
};

QTEST_GUILESS_MAIN(TestFileTexts)
#include "test_file_texts.moc"
