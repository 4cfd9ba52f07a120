// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli.exe as a Windows program (under wine): Windows paths with Chinese characters and
// spaces, CRLF input, binary standard streams, the exit codes the Linux build gives, the lock
// and the atomic replacement with two processes at once.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <windows.h>

#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QString err;
};

Run Cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(VESSARO_CLI), args);
    if (!process.waitForStarted(20000))
        return {-1, {}, "vessaro-cli.exe did not start: " + process.errorString()};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
        return {-1, {}, QStringLiteral("vessaro-cli.exe did not finish in 30 s")};
    }
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

std::vector<std::uint8_t> TestCard() {
    auto card = FactoryCard(cards::CardKind::OneK);
    // A 0x1A byte (the end of a text-mode stream), a CR-LF pair and a lone LF in the data.
    card[16] = 0x1A;
    card[17] = 0x0D;
    card[18] = 0x0A;
    card[19] = 0x0A;
    SetAccess(card, 2, "787788C1");
    return card;
}

} // namespace

class TestWindowsCli : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(scratch_.isValid());
        // A folder with Chinese characters and spaces, named the Windows way.
        folder_ = QDir::toNativeSeparators(scratch_.path() + QStringLiteral("/卡片 数据 备份 ") +
                                           QString::number(++tests_));
        QVERIFY(QDir().mkpath(folder_));
    }

    void exitCodesAsOnLinux_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("decode") << QStringList{"decode", "FF078069"} << 0;
        QTest::newRow("decode, not hex") << QStringList{"decode", "FF07806X"} << 65;
        QTest::newRow("trailer that blocks") << QStringList{"trailer", "00000000"} << 2;
        QTest::newRow("encode") << QStringList{"encode", "000", "000", "000", "001"} << 0;
        QTest::newRow("presets") << QStringList{"presets", "--json"} << 0;
        QTest::newRow("unknown command") << QStringList{"chek", "x"} << 64;
        QTest::newRow("missing file") << QStringList{"check", "Z:\\没有这个文件.bin"} << 66;
        // CLI11 takes no "/x" option on Windows: it is a path, one that does not exist.
        QTest::newRow("slash is a path") << QStringList{"check", "/x"} << 66;
    }

    void exitCodesAsOnLinux() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run run = Cli(args);
        QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + " " + run.err));
    }

    // Every format in the folder with Chinese characters: written by convert, read by check,
    // byte for byte what was meant (no CR added, no 0x1A cutting a read short).
    void convertsInAChineseFolder_data() {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"bin", "eml", "json", "mct", "nfc"})
            QTest::newRow(extension) << QString::fromLatin1(extension);
    }

    void convertsInAChineseFolder() {
        QFETCH(QString, extension);
        const QString source = folder_ + QStringLiteral("\\原卡 1.bin");
        Write(source, Bytes(Bin(TestCard())));
        const QString target = folder_ + QStringLiteral("\\新卡 文件.") + extension;
        const Run converted = Cli({"convert", source, "-o", target});
        QVERIFY2(converted.code == 1 || converted.code == 0, qPrintable(converted.err));
        const QByteArray written = Read(target);
        if (extension == "bin")
            QCOMPARE(written, Bytes(Bin(TestCard())));
        else
            QVERIFY2(!written.contains('\r'), "a text dump is written with LF line ends");
        const Run back = Cli({"convert", "--to", "bin", target});
        QCOMPARE(back.out, Bytes(Bin(TestCard())));
        const Run checked = Cli({"check", "--json", target});
        QVERIFY2(checked.out.contains("\"sector\":2"), checked.out.constData());
        QVERIFY2(!checked.err.contains("\\\\"), qPrintable(checked.err));
    }

    // A dump saved by a Windows editor: every line ends in CR LF.
    void readsCrlfInput_data() {
        QTest::addColumn<QByteArray>("lf");
        QTest::newRow("eml") << Bytes(Eml(TestCard()));
        QTest::newRow("mct") << Bytes(Mct(TestCard()));
        QTest::newRow("nfc") << Bytes(Nfc(TestCard()));
        QTest::newRow("json") << Bytes(ReaderJson(TestCard()));
    }

    void readsCrlfInput() {
        QFETCH(QByteArray, lf);
        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        const QString lfFile = folder_ + "\\lf.txt";
        const QString crlfFile = folder_ + "\\crlf.txt";
        Write(lfFile, lf);
        Write(crlfFile, crlf);
        const Run fromLf = Cli({"check", "--json", lfFile});
        const Run fromCrlf = Cli({"check", "--json", crlfFile});
        QVERIFY2(fromCrlf.code == fromLf.code, qPrintable(fromCrlf.err));
        QByteArray expected = fromLf.out;
        expected.replace("lf.txt", "crlf.txt");
        QCOMPARE(fromCrlf.out, expected);
    }

    // Standard input and output carry bytes: 0x1A ends nothing, LF stays LF.
    void standardStreamsAreBinary() {
        const QByteArray bin = Bytes(Bin(TestCard()));
        const Run fromStdin = Cli({"convert", "--to", "bin", "-"}, bin);
        QCOMPARE(fromStdin.out, bin);
        const Run eml = Cli({"convert", "--to", "eml", "-"}, bin);
        QVERIFY(!eml.out.isEmpty());
        QVERIFY2(!eml.out.contains('\r'), eml.out.left(80).constData());
    }

    void editInPlaceKeepsTheRestAndTheName() {
        const QString file = folder_ + QStringLiteral("\\门禁 卡.mct");
        Write(file, Bytes(Mct(TestCard())));
        const Run edited = Cli(
            {"edit", file, "--sector", "1", "--preset", "keyb-managed", "--key-b", "A0A1A2A3A4A5"});
        QVERIFY2(edited.code <= 1, qPrintable(edited.err));
        const Run checked = Cli({"convert", "--to", "bin", file});
        const QByteArray bytes = checked.out;
        QCOMPARE(bytes.size(), 1024);
        QCOMPARE(bytes.mid(7 * 16 + 6, 4).toHex().toUpper(), QByteArray("7F078869"));
        QCOMPARE(bytes.mid(16, 4), Bytes(Bin(TestCard())).mid(16, 4));
        // Nothing is left beside the file.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    }

    // Another program holds the file's lock: the edit waits 5 s, gives up, changes nothing.
    void editWaitsForAnotherProgramsLock() {
        const QString file = folder_ + QStringLiteral("\\锁住的.bin");
        const QByteArray before = Bytes(Bin(TestCard()));
        Write(file, before);
        // The lock edit takes: one byte far past the end, so that reading is never kept out.
        const HANDLE held =
            CreateFileW(reinterpret_cast<const wchar_t*>(file.utf16()), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        OVERLAPPED at{};
        at.OffsetHigh = 0x40000000;
        QVERIFY(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
        QElapsedTimer timer;
        timer.start();
        const Run checked = Cli({"check", file});
        QVERIFY2(checked.code <= 1, qPrintable(checked.err)); // reading is not kept out
        timer.restart();
        const Run edited = Cli({"edit", file, "--sector", "1", "--access", "7F078869"});
        const qint64 waited = timer.elapsed();
        UnlockFileEx(held, 0, 1, 0, &at);
        CloseHandle(held);
        QVERIFY2(edited.code == 73, qPrintable(QString::number(edited.code) + " " + edited.err));
        QVERIFY2(edited.err.contains(QStringLiteral("另一个程序正在修改这个文件")),
                 qPrintable(edited.err));
        QVERIFY2(waited >= 4500, qPrintable(QString::number(waited)));
        QCOMPARE(Read(file), before);
    }

    // Two edits of one file at once, of different sectors: they take turns, and both changes
    // are in the file afterwards.
    void twoEditsTakeTurns() {
        const QString file = folder_ + QStringLiteral("\\两个 程序.eml");
        Write(file, Bytes(Eml(TestCard())));
        for (int round = 0; round < 3; ++round) {
            QProcess first, second;
            first.start(
                QStringLiteral(VESSARO_CLI),
                {"edit", file, "--sector", QString::number(3 + round), "--access", "7F078869"});
            second.start(
                QStringLiteral(VESSARO_CLI),
                {"edit", file, "--sector", QString::number(10 + round), "--access", "7F078869"});
            QVERIFY(first.waitForFinished(30000));
            QVERIFY(second.waitForFinished(30000));
            QVERIFY2(first.exitCode() <= 1, first.readAllStandardError().constData());
            QVERIFY2(second.exitCode() <= 1, second.readAllStandardError().constData());
        }
        const QByteArray bytes = Cli({"convert", "--to", "bin", file}).out;
        QCOMPARE(bytes.size(), 1024);
        for (const int sector : {3, 4, 5, 10, 11, 12})
            QCOMPARE(bytes.mid((sector * 4 + 3) * 16 + 6, 4).toHex().toUpper(),
                     QByteArray("7F078869"));
    }

    // A file marked read-only is not replaced: exit 73, the file as it was, nothing beside it.
    void readOnlyFileIsKept() {
        const QString file = folder_ + QStringLiteral("\\只读.bin");
        const QByteArray before = Bytes(Bin(TestCard()));
        Write(file, before);
        const auto* name = reinterpret_cast<const wchar_t*>(file.utf16());
        QVERIFY(SetFileAttributesW(name, FILE_ATTRIBUTE_READONLY));
        const Run edited = Cli({"edit", file, "--sector", "1", "--access", "7F078869"});
        SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
        QVERIFY2(edited.code == 73, qPrintable(edited.err));
        QVERIFY2(edited.err.contains(QStringLiteral("只读")), qPrintable(edited.err));
        QCOMPARE(Read(file), before);
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    }

    void consoleTextIsUtf8() {
        const Run help = Cli({"--help"});
        QCOMPARE(help.code, 0);
        QVERIFY2(QString::fromUtf8(help.out).contains(QStringLiteral("用法")), help.out.left(200));
    }

    // The help's examples and option texts name a serial port the Windows way.
    void helpNamesComPorts_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("write's examples") << QStringList{"write", "--help"};
        QTest::newRow("magic's examples") << QStringList{"magic", "--help"};
        QTest::newRow("clone's examples") << QStringList{"clone", "--help"};
        QTest::newRow("read's --reader") << QStringList{"read", "--help"};
        QTest::newRow("issue's --reader") << QStringList{"issue", "--help"};
        QTest::newRow("readers' --reader") << QStringList{"readers", "--help"};
    }

    void helpNamesComPorts() {
        QFETCH(QStringList, args);
        const Run help = Cli(args);
        QCOMPARE(help.code, 0);
        const QString text = QString::fromUtf8(help.out);
        QVERIFY2(text.contains(QStringLiteral("pn532_uart:COM3")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("/dev/")), qPrintable(text));
    }

private:
    QTemporaryDir scratch_;
    QString folder_;
    int tests_ = 0;
};

QTEST_GUILESS_MAIN(TestWindowsCli)
#include "test_windows_cli.moc"
