// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/atomic_file.h"

using namespace vessaro::cards;

Q_DECLARE_METATYPE(vessaro::cards::NewFileAccess)

namespace {

std::string Content(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const QString& path, const std::string& content) {
    std::ofstream(path.toStdString(), std::ios::binary) << content;
}

mode_t Mode(const QString& path) {
    struct stat info {};
    ::lstat(path.toLocal8Bit().constData(), &info);
    return info.st_mode;
}

QString Message(const std::optional<FileWriteError>& error) {
    return error ? QString::fromStdString(vessaro::texts::Sentence(error->text, error->params))
                 : QString("<written>");
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Only the named files are in the folder: no temporary file was left behind.
    void OnlyFiles(const QStringList& names) {
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 names);
    }

private slots:
    void cleanup() {
        for (const QString& name :
             QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir(dir.filePath(name)).exists() ? (void)QDir(dir.filePath(name)).removeRecursively()
                                              : (void)QFile::remove(dir.filePath(name));
    }

    void newFileTakesTheUmask() {
        const mode_t old = ::umask(027);
        const auto error = WriteFileAtomically(dir.filePath("new.bin").toStdString(), "abc");
        ::umask(old);
        QVERIFY2(!error, qPrintable(Message(error)));
        QCOMPARE(Content(dir.filePath("new.bin")), std::string("abc"));
        QCOMPARE(Mode(dir.filePath("new.bin")) & 07777, mode_t(0640));
        OnlyFiles({"new.bin"});
    }

    // A replaced file keeps its mode, but a secret's file is left to its owner alone.
    void replacedFileKeepsItsMode_data() {
        QTest::addColumn<NewFileAccess>("access");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("dump 0604") << NewFileAccess::AsUmaskAllows << 0604 << 0604;
        QTest::newRow("keys over 0644") << NewFileAccess::OwnerOnly << 0644 << 0600;
        QTest::newRow("keys over 0660") << NewFileAccess::OwnerOnly << 0660 << 0600;
    }
    void replacedFileKeepsItsMode() {
        QFETCH(NewFileAccess, access);
        QFETCH(int, before);
        QFETCH(int, after);
        const QString path = dir.filePath("old.mct");
        Put(path, "old content");
        ::chmod(path.toLocal8Bit().constData(), mode_t(before));
        QVERIFY(!WriteFileAtomically(path.toStdString(), std::string("new\0bytes", 9), access));
        QCOMPARE(Content(path), std::string("new\0bytes", 9));
        QCOMPARE(Mode(path) & 07777, mode_t(after));
        OnlyFiles({"old.mct"});
    }

    void newSecretFileIsTheOwnersAlone() {
        const mode_t old = ::umask(0);
        const auto error = WriteFileAtomically(dir.filePath("card.keys").toStdString(),
                                               "FFFFFFFFFFFF\n", NewFileAccess::OwnerOnly);
        ::umask(old);
        QVERIFY2(!error, qPrintable(Message(error)));
        QCOMPARE(Mode(dir.filePath("card.keys")) & 07777, mode_t(0600));
    }

    void symlinkStaysAndItsTargetIsReplaced() {
        const QString target = dir.filePath("target.nfc");
        Put(target, "old");
        QVERIFY(QFile::link("target.nfc", dir.filePath("link.nfc")));
        QVERIFY(QFile::link("link.nfc", dir.filePath("link2.nfc")));
        QVERIFY(!WriteFileAtomically(dir.filePath("link2.nfc").toStdString(), "new"));
        QVERIFY(S_ISLNK(Mode(dir.filePath("link.nfc"))) &&
                S_ISLNK(Mode(dir.filePath("link2.nfc"))));
        QCOMPARE(Content(target), std::string("new"));
        OnlyFiles({"link.nfc", "link2.nfc", "target.nfc"});
    }

    void failuresSayWhyAndLeaveTheOriginal_data() {
        QTest::addColumn<QString>("path"); // relative to the folder, or absolute
        QTest::addColumn<QString>("says");
        QTest::newRow("a folder") << "folder"
                                  << "这是一个文件夹";
        QTest::newRow("no such folder") << "missing/out.bin"
                                        << "不存在";
        QTest::newRow("a file in the path") << "kept.bin/out.bin"
                                            << "不是文件夹";
        QTest::newRow("a full device") << "/dev/full"
                                       << "磁盘已满";
    }
    void failuresSayWhyAndLeaveTheOriginal() {
        QFETCH(QString, path);
        QFETCH(QString, says);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        Put(dir.filePath("kept.bin"), "kept");
        const QString full = path.startsWith('/') ? path : dir.filePath(path);
        const auto error = WriteFileAtomically(full.toStdString(), "bytes");
        QVERIFY2(Message(error).contains(says), qPrintable(Message(error)));
        QVERIFY(Message(error).startsWith(full + ": 无法写入："));
        QCOMPARE(Content(dir.filePath("kept.bin")), std::string("kept"));
        OnlyFiles({"folder", "kept.bin"});
    }

    void readOnlyFileIsNotReplaced() {
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        const QString path = dir.filePath("locked.bin");
        Put(path, "locked");
        ::chmod(path.toLocal8Bit().constData(), 0444);
        const auto error = WriteFileAtomically(path.toStdString(), "new");
        QVERIFY2(Message(error).contains("文件只读；原文件未改动"), qPrintable(Message(error)));
        QCOMPARE(Content(path), std::string("locked"));
    }

    void deviceIsWrittenDirectly() {
        QVERIFY(!WriteFileAtomically("/dev/null", "bytes"));
        QVERIFY(S_ISCHR(Mode("/dev/null")));
    }
};

QTEST_APPLESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
#include "texts/file_texts.h"
