// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>

#include <cerrno>
#include <unistd.h>

#include "cards/atomic_file.h"
#include "cards/dump_file.h"
#include "texts/file_texts.h"
#include "texts/system_error_texts.h"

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
            << FileText::CannotOpen << FileTextParams{.name = "a.bin", .error = ENAMETOOLONG}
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
        QTest::newRow("no read permission")
            << FileText::NoReadPermission << FileTextParams{.name = "a.bin"}
            << "a.bin: 无法打开：没有读取权限";
        QTest::newRow("folder") << FileText::IsFolder << FileTextParams{.name = "d"}
                                << "d: 无法打开：这是文件夹，不是文件";
        QTest::newRow("input/output error")
            << FileText::ReadFailed << FileTextParams{.name = "a"} << "a: 读取失败：输入输出错误";
        QTest::newRow("held by another program")
            << FileText::HeldExclusively << FileTextParams{.name = "a"}
            << "a: 无法打开：文件正被另一个程序独占";
        QTest::newRow("block device for a profile")
            << FileText::BlockDevice
            << FileTextParams{.name = "/dev/sda", .kind = FileKind::Profile}
            << "/dev/sda: 无法打开：这是块设备，不是发卡配置文件";
        QTest::newRow("not regular")
            << FileText::NotRegular << FileTextParams{.name = "x"} << "x: 无法打开：不是普通文件";
        QTest::newRow("system error without words of its own")
            << FileText::CannotOpen << FileTextParams{.name = "a", .error = EMFILE}
            << "a: 无法打开：打开的文件过多";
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
            << WriteText::SystemError << WriteTextParams{.name = "a.bin", .error = ENOSPC}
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
            << WriteTextParams{.name = "a.bin", .attribute = "“user.x”", .error = EIO}
            << "a.bin: 无法写入：无法读出原文件的扩展属性 “user.x”（设备读写出错）";
        QTest::newRow("too large attribute")
            << WriteText::InheritedNotRemoved
            << WriteTextParams{.name = "a.bin", .attribute = "“user.x”", .error = E2BIG}
            << "a.bin: 无法写入：无法去掉新文件从文件夹继承的扩展属性 “user.x”（属性过大）";
        QTest::newRow("lock failed")
            << WriteText::LockFailed << WriteTextParams{.name = "a.bin", .error = EIO}
            << "a.bin: 无法锁定文件：设备读写出错；文件未改动";
        QTest::newRow("busy") << WriteText::Busy << WriteTextParams{.name = "a.bin", .seconds = 3}
                              << "a.bin: 无法写入：另一个程序正在修改这个文件，等了 3 "
                                 "秒仍未结束；文件未改动，请稍后再试";
        QTest::newRow("read-only file")
            << WriteText::ReadOnlyFile << WriteTextParams{.name = "a", .originalKept = true}
            << "a: 无法写入：文件只读；原文件未改动";
        QTest::newRow("write-protected")
            << WriteText::WriteProtected << WriteTextParams{.name = "a"}
            << "a: 无法写入：磁盘写保护，不能写入";
        QTest::newRow("in use") << WriteText::FileInUse
                                << WriteTextParams{.name = "a", .originalKept = true}
                                << "a: 无法写入：文件正被另一个程序占用；原文件未改动";
        QTest::newRow("folder") << WriteText::IsFolder << WriteTextParams{.name = "d"}
                                << "d: 无法写入：这是一个文件夹";
        QTest::newRow("named folder missing")
            << WriteText::FolderMissing << WriteTextParams{.name = "x/a", .folder = "“x”"}
            << "x/a: 无法写入：文件夹 “x”不存在";
        QTest::newRow("immutable")
            << WriteText::Immutable << WriteTextParams{.name = "a", .originalKept = true}
            << "a: 无法写入：文件设为了不可更改（chattr +i），须先由 root 用 chattr -i "
               "解除；原文件未改动";
        QTest::newRow("append-only")
            << WriteText::AppendOnly << WriteTextParams{.name = "a", .originalKept = true}
            << "a: 无法写入：文件设为了只可追加（chattr +a），不能整个替换；原文件未改动";
        QTest::newRow("folder flagged")
            << WriteText::FolderFlagged << WriteTextParams{.name = "f/a", .folder = "“f”"}
            << "f/a: 无法写入：文件夹 “f”设为了不可更改或只可追加（chattr +i 或 "
               "+a），其中不能新建文件";
        QTest::newRow("sticky folder")
            << WriteText::StickyFolder
            << WriteTextParams{.name = "/tmp/a", .folder = "“/tmp”", .originalKept = true}
            << "/tmp/a: 无法写入：文件夹 “/tmp”设有粘滞位（如 "
               "/tmp），其中别人的文件只有它的所有者能替换；原文件未改动";
        QTest::newRow("pipe without reader")
            << WriteText::PipeNoReader << WriteTextParams{.name = "p", .seconds = 5}
            << "p: 无法写入：这是管道，5 秒内没有程序来读取它";
        QTest::newRow("pipe closed early")
            << WriteText::PipeClosedEarly << WriteTextParams{.name = "p"}
            << "p: 无法写入：这是管道，读取方在数据写完之前关闭了它";
        QTest::newRow("attributes unreadable")
            << WriteText::AttributesUnreadable
            << WriteTextParams{.name = "a", .error = EACCES, .originalKept = true}
            << "a: 无法写入：无法读出原文件的扩展属性（没有权限）；原文件未改动";
        QTest::newRow("new attributes unreadable")
            << WriteText::NewAttributesUnreadable << WriteTextParams{.name = "a", .error = ERANGE}
            << "a: 无法写入：无法读出新文件的扩展属性（属性过大）";
        QTest::newRow("read-only file system")
            << WriteText::SystemError << WriteTextParams{.name = "a", .error = EROFS}
            << "a: 无法写入：文件所在的文件系统以只读方式挂载（mount 的 ro），不能写入";
    }
    void everyWriteCodeHasItsSentence() {
        QFETCH(WriteText, text);
        QFETCH(WriteTextParams, params);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(texts::Sentence(text, params)), sentence);
    }

    // The one table of errno words, said alike whether reading, writing or logging.
    void everyErrnoHasItsWords_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::newRow("disk full") << ENOSPC << "磁盘已满";
#ifdef EDQUOT
        QTest::newRow("quota") << EDQUOT << "超出磁盘配额";
#endif
        QTest::newRow("too big") << EFBIG << "文件超过了允许的大小";
        QTest::newRow("input/output") << EIO << "设备读写出错";
        QTest::newRow("read-only mount")
            << EROFS << "文件所在的文件系统以只读方式挂载（mount 的 ro），不能写入";
        QTest::newRow("pipe") << EPIPE << "管道的读取端已关闭";
        QTest::newRow("not supported") << ENOTSUP << "文件系统不支持";
        QTest::newRow("not a folder") << ENOTDIR << "路径中有一段不是文件夹";
        QTest::newRow("loop") << ELOOP << "符号链接过多或成环";
        QTest::newRow("name too long") << ENAMETOOLONG << "文件名过长";
        QTest::newRow("process files") << EMFILE << "打开的文件过多";
        QTest::newRow("system files") << ENFILE << "打开的文件过多";
        QTest::newRow("busy") << EBUSY << "文件正被占用";
        QTest::newRow("text busy") << ETXTBSY << "文件正被占用";
    }
    void everyErrnoHasItsWords() {
        QFETCH(int, error);
        QFETCH(QString, words);
        QCOMPARE(QString::fromStdString(texts::SystemErrorText(error)), words);
    }

    // A value the program has no words for keeps its number, with the system's text after it.
    void anUnknownErrnoKeepsItsNumber() {
        const QString words = QString::fromStdString(texts::SystemErrorText(EXDEV));
        QVERIFY2(words.startsWith(QStringLiteral("系统错误 %1（").arg(EXDEV)), qPrintable(words));
        QVERIFY2(words.endsWith(QStringLiteral("）")) && words.size() > 10, qPrintable(words));
    }

    // The cards library hands out the code and its parameters, and no sentence: the front ends
    // make it from them.
    void aFileErrorCarriesItsCode() {
        const std::string missing = "/nonexistent/" + std::to_string(getpid()) + ".bin";
        const cards::FileContent content = cards::ReadDumpFile(missing);
        const auto* error = std::get_if<cards::FileError>(&content);
        QVERIFY(error);
        QCOMPARE(error->failure, cards::FileFailure::CannotOpen);
        QCOMPARE(error->text, FileText::NotFound);
        QCOMPARE(error->params.name, missing);
        QCOMPARE(error->params.error, ENOENT);

        // An errno the table has words for reaches the sentence as its number alone.
        const std::string tooLong = "/tmp/" + std::string(300, 'n');
        const cards::FileContent unopened = cards::ReadDumpFile(tooLong);
        const auto* system = std::get_if<cards::FileError>(&unopened);
        QVERIFY(system);
        QCOMPARE(system->text, FileText::CannotOpen);
        QCOMPARE(system->params.error, ENAMETOOLONG);
        QCOMPARE(texts::Sentence(system->text, system->params), tooLong + ": 无法打开：文件名过长");

        const cards::FileContent device = cards::ReadDumpFile("/dev/null");
        const auto* refused = std::get_if<cards::FileError>(&device);
        QVERIFY(refused);
        QCOMPARE(refused->text, FileText::CharacterDevice);
        QCOMPARE(refused->params.kind, FileKind::Dump);

        const auto unwritten = cards::WriteFileAtomically(missing, "x");
        QVERIFY(unwritten);
        QCOMPARE(unwritten->text, WriteText::FolderMissing);
        QCOMPARE(unwritten->params.folder, std::string("“/nonexistent”"));
        QCOMPARE(unwritten->params.error, ENOENT);
        QCOMPARE(unwritten->params.originalKept, false);
    }
};

QTEST_GUILESS_MAIN(TestFileTexts)
#include "test_file_texts.moc"
