// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <cerrno>
#include <unistd.h>

#include "cards/atomic_file.h"
#include "cards/dump_file.h"
#include "texts/file_texts.h"

using namespace vessaro;
using texts::FileKind;
using texts::FileText;
using texts::FileTextParams;
using texts::WriteText;
using texts::WriteTextParams;

Q_DECLARE_METATYPE(FileText)
Q_DECLARE_METATYPE(FileTextParams)
Q_DECLARE_METATYPE(WriteText)
Q_DECLARE_METATYPE(WriteTextParams)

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
                                << FileTextParams{.name = "/dev/null", .kind = FileKind::Dump}
                                << "/dev/null: 无法打开：这是字符设备，不是卡片数据文件";
        QTest::newRow("pipe where files are read")
            << FileText::Pipe << FileTextParams{.name = "p", .kind = FileKind::Profile}
            << "p: 无法打开：这是管道，不是发卡配置文件";
        QTest::newRow("silent pipe")
            << FileText::PipeSilent << FileTextParams{.name = "p", .seconds = 5}
            << "p: 无法读取：这是管道，5 秒内没有收到数据（没有写入方，"
               "或写入方停住了）";
        QTest::newRow("slow pipe")
            << FileText::PipeTooSlow << FileTextParams{.name = "p", .seconds = 60, .size = 12}
            << "p: 无法读取：这是管道，60 秒内没有读完（写入方太慢），已读 12 字节";
        QTest::newRow("too large file") << FileText::TooLargeFile
                                        << FileTextParams{.name = "big",
                                                          .kind = FileKind::Dump,
                                                          .size = 2097152,
                                                          .limit = 1048576}
                                        << "big: 文件有 2097152 字节，超过 1 MiB（1048576 "
                                           "字节）的上限，未读取：不是卡片数据（4K "
                                           "卡的数据不到 20 KB）";
        QTest::newRow("too large stream, KiB")
            << FileText::TooLargeStream
            << FileTextParams{.name = "-", .kind = FileKind::Profile, .limit = 65536}
            << "-: 读到字节 65536 时数据已超过 64 KiB（65536 "
               "字节）的上限，其余未读取：不是发卡配置";
        QTest::newRow("too large stream, bytes")
            << FileText::TooLargeStream
            << FileTextParams{.name = "-", .kind = FileKind::KeyFile, .limit = 100}
            << "-: 读到字节 100 时数据已超过 100 字节的上限，其余未读取：不是密码文件（每行一个 12 "
               "位十六进制密码）";
        QTest::newRow("empty") << FileText::Empty
                               << FileTextParams{.name = "e", .kind = FileKind::Dump}
                               << "e: 文件为空（0 字节），不是卡片数据";
        QTest::newRow("empty profile")
            << FileText::Empty << FileTextParams{.name = "e", .kind = FileKind::Profile}
            << "e: 配置文件为空（0 字节）";
        QTest::newRow("empty key file")
            << FileText::Empty << FileTextParams{.name = "e", .kind = FileKind::KeyFile}
            << "e: 文件为空（0 字节），不是密码文件";
        QTest::newRow("socket for a key file")
            << FileText::Socket << FileTextParams{.name = "s", .kind = FileKind::KeyFile}
            << "s: 无法打开：这是套接字，不是密码文件";
    }
    void everyCodeHasItsSentence() {
        QFETCH(FileText, text);
        QFETCH(FileTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }

    // Why a file was not written, and whether the old one is still there.
    void everyWriteCodeHasItsSentence_data() {
        QTest::addColumn<WriteText>("text");
        QTest::addColumn<WriteTextParams>("params");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("read-only folder, kept")
            << WriteText::NoWritePermission
            << WriteTextParams{.name = "a.bin", .folder = "“/ro”", .originalKept = true}
            << "a.bin: 无法写入：没有写入权限（文件夹 “/ro”只读？）；原文件未改动";
        QTest::newRow("current folder missing")
            << WriteText::FolderMissing << WriteTextParams{.name = "a.bin"}
            << "a.bin: 无法写入：当前文件夹不存在";
        QTest::newRow("system error")
            << WriteText::SystemError
            << WriteTextParams{.name = "a.bin", .reason = "磁盘已满", .error = ENOSPC}
            << "a.bin: 无法写入：磁盘已满";
        QTest::newRow("pipe reader stopped")
            << WriteText::PipeReaderStopped << WriteTextParams{.name = "p", .seconds = 5}
            << "p: 无法写入：这是管道，读取方 5 秒没有再读取（停住了？），数据没有写完";
        QTest::newRow("acl not carried")
            << WriteText::AttributeNotCarried
            << WriteTextParams{.name = "a.bin",
                               .attribute = "“system.posix_acl_access”",
                               .acl = true,
                               .error = EPERM,
                               .originalKept = true}
            << "a.bin: 无法写入：无法把原文件的访问控制列表（ACL，“system.posix_acl_access”）带到新"
               "文件（没有权限）；原文件未改动";
        QTest::newRow("attribute unreadable, its own reason")
            << WriteText::AttributeUnreadable
            << WriteTextParams{.name = "a.bin",
                               .attribute = "“user.x”",
                               .reason = "设备读写出错",
                               .error = EIO}
            << "a.bin: 无法写入：无法读出原文件的扩展属性 “user.x”（设备读写出错）";
        QTest::newRow("too large attribute")
            << WriteText::InheritedNotRemoved
            << WriteTextParams{.name = "a.bin", .attribute = "“user.x”", .error = E2BIG}
            << "a.bin: 无法写入：无法去掉新文件从文件夹继承的扩展属性 “user.x”（属性过大）";
        QTest::newRow("lock failed")
            << WriteText::LockFailed
            << WriteTextParams{.name = "a.bin", .reason = "设备读写出错", .error = EIO}
            << "a.bin: 无法锁定文件：设备读写出错；文件未改动";
        QTest::newRow("busy") << WriteText::Busy << WriteTextParams{.name = "a.bin", .seconds = 3}
                              << "a.bin: 无法写入：另一个程序正在修改这个文件，等了 3 "
                                 "秒仍未结束；文件未改动，请稍后再试";
    }
    void everyWriteCodeHasItsSentence() {
        QFETCH(WriteText, text);
        QFETCH(WriteTextParams, params);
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
        QCOMPARE(refused->params.kind, FileKind::Dump);

        const auto unwritten = cards::WriteFileAtomically(missing, "x");
        QVERIFY(unwritten);
        QCOMPARE(unwritten->text, WriteText::FolderMissing);
        QCOMPARE(unwritten->params.folder, std::string("“/nonexistent”"));
        QCOMPARE(unwritten->message, texts::Sentence(unwritten->text, unwritten->params));
    }
};

QTEST_GUILESS_MAIN(TestFileTexts)
#include "test_file_texts.moc"
