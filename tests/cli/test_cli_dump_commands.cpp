// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli convert and edit through the real binary, on files in a scratch folder: what is
// written, what is refused, and outputs that fight back (a read-only folder, a full device, a
// FIFO, a symlink, a folder, a terminal).
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_process.h"
#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;

// Each test fills a fresh scratch folder, runs the program in it and compares the exit code, both
// output streams and the files afterwards. The tables for convert and edit pair a command line
// with what each of these must hold, where an empty expectation means that nothing may appear. The
// child can be started under a handicap, such as missing root privileges, a full output or a size
// limit, set up between fork and exec so that the test process itself is unaffected. The later
// tests cover changes in place, where the rest of a file has to stay as it was, and files that two
// programs want at once.
Q_DECLARE_METATYPE(std::string)

namespace {

// The conditions the program can be run under: unchanged, without root's permission override, with
// a terminal or a full device as standard output, or with a limit on the size of the files it
// writes.
enum class Child { AsIs, Unprivileged, OnTerminal, StdoutFull, SmallFilesOnly };

// Runs the program under the given condition and waits for it to end. If no pseudo-terminal is to
// be had, the result is code -1 with the reason as error text, like a program that did not start.
Run Cli(const QStringList& args, Child child = Child::AsIs) {
    QProcess process;
    int terminal = -1;
    if (child == Child::OnTerminal) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            return {-1, {}, QString("no pseudo-terminal: ") + std::strerror(errno)};
    }
    // The name is looked up and copied before the fork, so the child only has to use a finished
    // string and needs no allocation.
    const std::string slave = terminal >= 0 ? ::ptsname(terminal) : "";
    // This runs in the child just before exec, where only simple system calls are in order.
    // Capturing the name by reference works because the process is started and waited for before
    // this function returns.
    process.setChildProcessModifier([child, &slave] {
        // Root passes every permission check; the read-only cases run without that override.
        if (child == Child::Unprivileged)
            if (const char* failed = WithoutPermissionOverride())
                ChildFailed(failed);
        // By default the kernel kills a process that exceeds the limit with SIGXFSZ. An ignored
        // signal stays ignored across exec, so the program sees a failed write instead and has to
        // handle it.
        if (child == Child::SmallFilesOnly) {
            // Writes past 100 bytes fail (EFBIG) as on a full disk, in the middle of the file.
            const rlimit limit{100, 100};
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ChildFailed("setrlimit(RLIMIT_FSIZE)");
        }
        // QProcess has already connected its pipe at this point, and dup2 puts the terminal in its
        // place. What the program prints there does not reach the result's output.
        if (child == Child::OnTerminal) {
            const int fd = ::open(slave.c_str(), O_RDWR);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ChildFailed("the pseudo-terminal as standard output");
        }
    });
    // Every write to this device fails with "no space left", so the output fails without filling a
    // real disk.
    if (child == Child::StdoutFull)
        process.setStandardOutputFile("/dev/full");
    const Run run = RunCli(process, args);
    // The master side has to stay open until the child has ended; closing it earlier would hang up
    // the terminal the child writes to.
    if (terminal >= 0)
        ::close(terminal);
    return run;
}

// A file that does not exist gives an empty string, just as an empty file does. The tests rely on
// this when they expect that nothing was written.
std::string Content(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// program started next finds the whole content.
void Put(const QString& path, const std::string& content) {
    std::ofstream(path.toStdString(), std::ios::binary) << content;
}

// With all access bytes zero, the plain and inverted copies of the access bits contradict each
// other, which makes the given sector a danger.
std::vector<std::uint8_t> WithBlocked(int sector) {
    auto bytes = FactoryCard(cards::CardKind::OneK);
    SetAccess(bytes, sector, "00000000");
    return bytes;
}

// A fresh folder of dumps for each case, so that what one case writes no other sees.
class Scratch {
public:
    Scratch() {
        dir_.setAutoRemove(true);
        const auto one = FactoryCard(cards::CardKind::OneK);
        Put(Path("one.bin"), Bin(one));
        Put(Path("one.nfc"), Nfc(one));
        // Here block 5 and both keys of sector 1 are unknown while its access bytes are known; in
        // the next file the whole trailer, block 7, is unknown. The first therefore gives only
        // notes, the second a warning.
        Put(Path("keys-unknown.mct"), Mct(one, {}, {5}, {7}));
        Put(Path("trailer-unknown.mct"), Mct(one, {}, {7}));
        Put(Path("blocked.bin"), Bin(WithBlocked(2)));
        // Four digits cannot be a block of 16 bytes, so this file stands for one that is no dump.
        Put(Path("broken.eml"), "0011\n");
        Put(Path("padded.bin"), Bin(one) + std::string(3072, '\0')); // a 1K saved as 4 KB
    }
    // An empty name gives the folder itself, which the tests use to create folders in it and to
    // list it.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // "{dir}" in an argument is this folder.
    QStringList Args(QStringList args) const {
        // The mark is replaced anywhere in an argument, so "{dir}/one.bin" works as well as
        // "{dir}" alone. The tables need it because their rows are built before any scratch folder
        // exists.
        for (QString& arg : args)
            arg.replace("{dir}", dir_.path());
        return args;
    }

private:
    // The folder is deleted with this object, so results have to be read while it is alive.
    QTemporaryDir dir_;
};

} // namespace

class TestCliDumpCommands : public QObject {
    Q_OBJECT

private slots:
    // The exit codes seen here: 0 for success, forced output included, 1 for output with a
    // warning, 2 for a danger that stopped the output, 64 for a wrong command line, 65 for
    // unsuitable data and 66 for input that cannot be opened.
    void convert_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("file");  // what holds the result: "-" standard output
        QTest::addColumn<QString>("holds"); // a part of the result, or empty for nothing
        QTest::addColumn<QString>("err");   // a part of standard error, or empty for nothing
        QTest::newRow("bin to tag file on standard output")
            << QStringList{"convert", "--to", "nfc", "{dir}/one.bin"} << 0 << "-"
            << "Block 63: FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF\n"
            << "";
        // The upper-case extension shows that case does not matter when the format is taken from
        // it.
        QTest::newRow("format from the extension")
            << QStringList{"convert", "{dir}/one.nfc", "-o", "{dir}/out.JSON"} << 0 << "out.JSON"
            << "\"FileType\": \"mfc v2\""
            << "";
        QTest::newRow(".txt is phone-app text")
            << QStringList{"convert", "{dir}/one.bin", "-o", "{dir}/out.txt"} << 0 << "out.txt"
            << "+Sector: 15\n"
            << "";
        // The expected trailer is built from 32 F digits by putting the access bytes over digits
        // 12 to 19: six bytes of key A, then FF078069, then key B.
        QTest::newRow("--to over the extension")
            << QStringList{"convert", "--to", "eml", "{dir}/one.bin", "-o", "{dir}/out.nfc"} << 0
            << "out.nfc" << QString(32, 'F').replace(12, 8, "FF078069") << "";
        QTest::newRow("unknown extension")
            << QStringList{"convert", "{dir}/one.bin", "-o", "{dir}/out.dump"} << 64 << "-"
            << ""
            << "--to";
        QTest::newRow("no format at all") << QStringList{"convert", "{dir}/one.bin"} << 64 << "-"
                                          << ""
                                          << "--to";
        // Emulator text has no way to mark a byte as unknown, so the command has to refuse and
        // name the blocks concerned.
        QTest::newRow("unknown bytes refused for emulator text")
            << QStringList{"convert", "--to", "eml", "{dir}/keys-unknown.mct"} << 65 << "-"
            << ""
            << "扇区 1 的块 5、7";
        // The fill goes into the unknown bytes only: both keys become zeros while the known
        // FF078069 between them stays.
        QTest::newRow("filled with zeros: keys and data")
            << QStringList{"convert", "--to", "eml", "--fill", "00", "{dir}/keys-unknown.mct"} << 0
            << "-"
            << "\n000000000000FF078069000000000000\n"
            << "";
        // Filling also sets the access bytes. FF for all of them gives plain and inverted bits
        // that are both 1, so the check has to look at the dump after the fill and not before it.
        QTest::newRow("a fill that blocks a trailer is a danger")
            << QStringList{"convert", "--to", "json", "--fill", "FF", "{dir}/trailer-unknown.mct"}
            << 2 << "-"
            << ""
            << "[危险] 扇区 1：";
        // Sixteen FF bytes in a row can come only from the filled block 7, because an ordinary
        // trailer is interrupted by 07 80 69 and followed by zeros. The fill byte is in lower case
        // here, which is accepted too.
        QTest::newRow("forced, it is written")
            << QStringList{"convert",
                           "--to",
                           "bin",
                           "--fill",
                           "ff",
                           "--force",
                           "{dir}/trailer-unknown.mct",
                           "-o",
                           "{dir}/out.bin"}
            << 0 << "out.bin" << QString(16, QChar(0xFF)) << "[危险]";
        QTest::newRow("placeholders kept in a tag file, the warning told")
            << QStringList{"convert", "--to", "nfc", "{dir}/trailer-unknown.mct"} << 1 << "-"
            << "Block 7: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??\n"
            << "[警告] 扇区 1：控制字节未知";
        // The result is read from out.mct, which must not have been created and therefore reads as
        // empty.
        QTest::newRow("danger: nothing written")
            << QStringList{"convert", "{dir}/blocked.bin", "-o", "{dir}/out.mct"} << 2 << "out.mct"
            << ""
            << "永久锁死";
        // With --force the danger is still told on standard error, but it no longer shows in the
        // exit code.
        QTest::newRow("danger forced")
            << QStringList{"convert", "--force", "{dir}/blocked.bin", "-o", "{dir}/out.mct"} << 0
            << "out.mct"
            << "\n+Sector: 2\n"
            << "[危险] 扇区 2：";
        // Byte 1008 is 63 * 16, the start of the last trailer. Its bytes are no valid UTF-8, so
        // they are compared as Latin-1.
        QTest::newRow("raw on standard output that is no terminal")
            << QStringList{"convert", "--to", "bin", "{dir}/one.nfc"} << 0 << "-"
            << QString::fromLatin1(Bin(FactoryCard(cards::CardKind::OneK)).substr(1008).data(), 16)
            << "";
        // The error names the line of the file as well as the file, so that a bad line can be
        // found.
        QTest::newRow("not a dump")
            << QStringList{"convert", "--to", "nfc", "{dir}/broken.eml"} << 65 << "-"
            << ""
            << "broken.eml:1:";
        QTest::newRow("no such file")
            << QStringList{"convert", "--to", "nfc", "{dir}/missing.bin"} << 66 << "-"
            << ""
            << "无法打开";
        // Without --format this file is recognised as raw and converts well. The failure shows
        // that the option overrides the recognition.
        QTest::newRow("forced input format")
            << QStringList{"convert", "--format", "eml", "--to", "nfc", "{dir}/one.bin"} << 65
            << "-"
            << ""
            << "one.bin:";
        QTest::newRow("bad fill byte")
            << QStringList{"convert", "--fill", "F", "--to", "bin", "{dir}/one.bin"} << 64 << "-"
            << ""
            << "2 位十六进制";
    }
    void convert() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, file);
        QFETCH(QString, holds);
        QFETCH(QString, err);
        const Scratch scratch;
        const Run run = Cli(scratch.Args(args));
        QVERIFY2(run.code == code, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        const QByteArray result =
            file == "-" ? run.out : QByteArray::fromStdString(Content(scratch.Path(file)));
        // With -o, standard output must stay silent, whether the command succeeded or refused.
        if (file != "-")
            QVERIFY(run.out.isEmpty());
        // Binary results are compared byte for byte, as Latin-1.
        const QByteArray expected =
            holds.contains(QChar(0xFF)) || args.contains("bin") ? holds.toLatin1() : holds.toUtf8();
        // An empty expectation is checked as "no output at all", since every string contains the
        // empty one and contains() would prove nothing.
        if (holds.isEmpty())
            QVERIFY2(result.isEmpty(), result.left(200).constData());
        else
            QVERIFY2(result.contains(expected), result.left(400).constData());
        if (err.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    void convertedDumpsReadBackAsTheSame() {
        // Into each format and back into a tag file: the same file each time.
        const Scratch scratch;
        // The first conversion rewrites the test's own tag file in the program's layout. Comparing
        // with that copy leaves out differences of layout between the two writers.
        const QString canonical = scratch.Path("canonical.nfc");
        QCOMPARE(Cli({"convert", scratch.Path("one.nfc"), "-o", canonical}).code, 0);
        // Each target format takes its turn, the tag file included, and whatever it cannot carry
        // would be missing on the way back.
        for (const QString to : {"bin", "eml", "json", "mct", "nfc"}) {
            const QString out = scratch.Path("round." + to);
            QCOMPARE(Cli({"convert", scratch.Path("one.nfc"), "-o", out}).code, 0);
            const QString back = scratch.Path("back-from-" + to + ".nfc");
            QCOMPARE(Cli({"convert", out, "-o", back}).code, 0);
            QVERIFY2(Content(back) == Content(canonical), qPrintable(to));
        }
    }

    void paddedDumpIsWrittenAsItsCard() {
        const Scratch scratch;
        QCOMPARE(Cli({"convert", scratch.Path("padded.bin"), "-o", scratch.Path("out.bin")}).code,
                 0);
        // The 4096 bytes shrink to the 1024 of the real card, byte for byte.
        QCOMPARE(Content(scratch.Path("out.bin")), Bin(FactoryCard(cards::CardKind::OneK)));
        // The padded file has room for a sector 20, but the limit must follow the card that was
        // recognised, which ends at sector 15.
        const Run outside =
            Cli({"edit", scratch.Path("padded.bin"), "--sector", "20", "--preset", "transport"});
        QCOMPARE(outside.code, 64);
        QVERIFY2(outside.err.contains("1K 卡的扇区为 0-15"), qPrintable(outside.err));
    }

    void hostileOutputs_data() {
        // The name selects a branch in the test below; only "/dev/full" is used as the output path
        // just as it stands.
        QTest::addColumn<QString>("setup"); // what OUT is
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("a read-only folder") << "read-only" << 73 << "没有写入权限";
        QTest::newRow("a read-only file") << "read-only-file" << 73 << "文件只读";
        QTest::newRow("a full device") << "/dev/full" << 73 << "磁盘已满";
        QTest::newRow("a write that fails midway") << "too-large" << 73 << "文件超过了允许的大小";
        QTest::newRow("a folder") << "folder" << 73 << "这是一个文件夹";
        QTest::newRow("a folder that does not exist") << "missing" << 73 << "不存在";
        // Opening a pipe for writing blocks until somebody reads it. The program has to give up by
        // itself, well before the 20 seconds after which the test would kill it.
        QTest::newRow("a named pipe no one reads")
            << "pipe" << 73 << "pipe.nfc: 无法写入：这是管道，5 秒内没有程序来读取它";
        // A failing standard output has a code of its own, 74, while an output file that cannot be
        // written gives 73.
        QTest::newRow("standard output on a full device") << "stdout-full" << 74 << "标准输出";
        QTest::newRow("raw bytes to a terminal") << "terminal" << 64 << "终端";
    }
    void hostileOutputs() {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, err);
        const Scratch scratch;
        QString out = setup;
        Child child = Child::AsIs;
        if (setup.startsWith("read-only")) {
            // Either the folder or the file is read-only, to root without its override as well.
            const bool folder = setup == "read-only";
            QVERIFY(QDir(scratch.Path("")).mkdir("locked"));
            out = scratch.Path("locked/out.nfc");
            Put(out, "the original");
            ::chmod(out.toLocal8Bit().constData(), folder ? 0666 : 0444);
            ::chmod(scratch.Path("locked").toLocal8Bit().constData(), folder ? 0555 : 0777);
            // If the tests run as root, the mode bits set above would have no effect without this.
            child = Child::Unprivileged;
        } else if (setup == "folder") {
            QVERIFY(QDir(scratch.Path("")).mkdir("out.nfc"));
            out = scratch.Path("out.nfc");
        } else if (setup == "too-large") {
            // The existing file is much shorter than the 100-byte limit and the tag file much
            // longer, so the write starts and then fails with an original at stake.
            out = scratch.Path("kept.nfc");
            Put(out, "the original");
            child = Child::SmallFilesOnly;
        } else if (setup == "missing") {
            out = scratch.Path("missing/out.nfc");
        } else if (setup == "pipe") {
            out = scratch.Path("pipe.nfc");
            // Nobody opens the reading end, which is what the program must notice.
            QCOMPARE(::mkfifo(out.toLocal8Bit().constData(), 0644), 0);
        }
        // Tag files are text, which a terminal could show, so the terminal case has to ask for raw
        // bytes to be refused.
        QStringList args = {"convert", "--to", setup == "terminal" ? "bin" : "nfc",
                            scratch.Path("one.bin")};
        if (setup == "stdout-full")
            child = Child::StdoutFull;
        else if (setup == "terminal")
            child = Child::OnTerminal;
        else
            args << "-o" << out;
        const Run run = Cli(args, child);
        QVERIFY2(run.code == code, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (setup.startsWith("read-only")) {
            QVERIFY2(run.err.contains("原文件未改动"), qPrintable(run.err));
            QCOMPARE(Content(out), std::string("the original"));
            // Hidden files are listed too, so that a temporary file left behind would be found.
            // The folder gets its write permission back afterwards, as it could not be cleaned up
            // without it.
            QCOMPARE(QDir(scratch.Path("locked")).entryList(QDir::Files | QDir::Hidden),
                     QStringList{"out.nfc"});
            ::chmod(scratch.Path("locked").toLocal8Bit().constData(), 0755);
        }
        if (setup == "too-large") {
            QVERIFY2(run.err.contains("原文件未改动"), qPrintable(run.err));
            QCOMPARE(Content(out), std::string("the original"));
            // A half-written temporary file beside the output would show up here; the disk must
            // not be left with one after the failure.
            QVERIFY(
                QDir(scratch.Path("")).entryList({".kept*"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }

    void outputsThatStayWhatTheyAre() {
        const Scratch scratch;
        // A symlink stays a link; its target gets the new content.
        Put(scratch.Path("target.dat"), "old");
        // The link target is relative to the link's own folder. The format has to come from the
        // link's name, since the extension of the target says nothing.
        QVERIFY(QFile::link("target.dat", scratch.Path("link.nfc")));
        QCOMPARE(Cli({"convert", scratch.Path("one.bin"), "-o", scratch.Path("link.nfc")}).code, 0);
        // Renaming a new file over the link would have replaced it with a regular file and left
        // the target with its old content.
        QVERIFY(QFileInfo(scratch.Path("link.nfc")).isSymLink());
        QCOMPARE(Content(scratch.Path("target.dat")), Content(scratch.Path("link.nfc")));
        QVERIFY(Content(scratch.Path("target.dat")).starts_with("Filetype: Flipper NFC device\n"));
        // An existing file keeps its mode.
        Put(scratch.Path("kept.json"), "old");
        ::chmod(scratch.Path("kept.json").toLocal8Bit().constData(), 0640);
        QCOMPARE(Cli({"convert", scratch.Path("one.bin"), "-o", scratch.Path("kept.json")}).code,
                 0);
        // Mode 0640 differs from the 0644 a new file commonly gets, so a replacement that dropped
        // the mode would be seen. The User flags are those of the current user, who owns the file.
        QCOMPARE(QFile::permissions(scratch.Path("kept.json")),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ReadGroup);
        // A FIFO is written into, not replaced.
        const QString fifo = scratch.Path("pipe.mct");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0644), 0);
        // Opened without O_NONBLOCK, the reading end would wait here for a writer that is started
        // only afterwards. With this end open, the program finds a reader at once.
        const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QCOMPARE(Cli({"convert", scratch.Path("one.bin"), "-o", fifo}).code, 0);
        std::string received(8192, '\0');
        // The program has ended by now and its text waits in the pipe. For 1K it is 64 block lines
        // of 33 bytes plus 16 headings, about 2,300 bytes, which fits both the pipe and this
        // buffer, so one read gets everything.
        const ssize_t got = ::read(reader, received.data(), received.size());
        ::close(reader);
        QVERIFY(got > 0);
        received.resize(static_cast<std::size_t>(got));
        QVERIFY(received.starts_with("+Sector: 0\n") && received.ends_with("FFFFFFFFFFFF\n"));
        struct stat info {};
        ::stat(fifo.toLocal8Bit().constData(), &info);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    // Unlike convert, edit exits with 2 after a forced danger, and also when another sector of the
    // written file is dangerous. An empty list of parts means that the file must be exactly as it
    // was before.
    void edit_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // the start of standard output, or empty for nothing
        QTest::addColumn<QString>("err");  // a part of standard error, or empty for nothing
        QTest::addColumn<QString>("file"); // the file that holds the result
        QTest::addColumn<QStringList>("holds"); // parts of it; empty: FILE as it was
        // Sector 2 starts at block 2 * 4 = 8, and its trailer is block 11. The key is given in
        // lower case and shown in upper case.
        QTest::newRow("preset and key B, in place")
            << QStringList{"edit",     "{dir}/one.bin", "--sector", "2",
                           "--preset", "keyb-managed",  "--key-b",  "a0a1a2a3a4a5"}
            << 0
            << "扇区 2（块 8-11）  控制字 7F078869  有效  A密码 FFFFFFFFFFFF  B密码 A0A1A2A3A4A5\n"
            << ""
            << "one.bin" << QStringList{"block 11 FFFFFFFFFFFF7F078869A0A1A2A3A4A5"};
        // Spaces between the bytes are accepted, and with eight digits byte 9 changes as well,
        // here from 69 to C1.
        QTest::newRow("access text sets all four bytes, keys stay")
            << QStringList{"edit", "{dir}/one.nfc", "--sector", "0", "--access", "78 77 88 C1"} << 0
            << "扇区 0（块 0-3）  控制字 787788C1"
            << ""
            << "one.nfc" << QStringList{"Block 3: FF FF FF FF FF FF 78 77 88 C1 FF FF FF FF FF FF"};
        // The trailer given as a whole sets all 16 bytes first, and --key-a then replaces its
        // first six. Key B therefore comes from the trailer text.
        QTest::newRow("a whole trailer, key A overridden")
            << QStringList{"edit",
                           "{dir}/one.bin",
                           "--sector",
                           "15",
                           "A0A1A2A3A4A5FF078069B0B1B2B3B4B5",
                           "--key-a",
                           "D3F7D3F7D3F7"}
            << 0
            << "扇区 15（块 60-63）  控制字 FF078069  有效  A密码 D3F7D3F7D3F7  B密码 B0B1B2B3B4B5"
            << ""
            << "one.bin" << QStringList{"block 63 D3F7D3F7D3F7FF078069B0B1B2B3B4B5"};
        QTest::newRow("blocking text refused, nothing written")
            << QStringList{"edit", "{dir}/one.bin", "--sector", "1", "--access", "00000000"} << 2
            << ""
            << "永久锁死该扇区！\nvessaro-cli edit: 会锁死扇区，未写入；确认无误可加 --force\n"
            << "one.bin" << QStringList{};
        QTest::newRow("blocking text forced")
            << QStringList{"edit",     "{dir}/one.bin", "--sector", "1",
                           "--access", "00000000",      "--force"}
            << 2 << "扇区 1（块 4-7）  控制字 00000000  锁死"
            << "永久锁死"
            << "one.bin" << QStringList{"block 7 FFFFFFFFFFFF00000000FFFFFFFFFFFF"};
        // The danger in sector 2 was there before, so it does not stop the change to sector 1 and
        // needs no --force. Standard error stays empty, and only the exit code points to it.
        QTest::newRow("a danger elsewhere: written, and told by the exit code")
            << QStringList{"edit", "{dir}/blocked.bin", "--sector", "1", "--preset", "transport"}
            << 2 << "扇区 1（块 4-7）  控制字 FF078069  有效"
            << ""
            << "blocked.bin" << QStringList{"block 7 FFFFFFFFFFFFFF078069FFFFFFFFFFFF"};
        // Six digits leave byte 9 at the file's 69. The unknown keys around the access bytes and
        // the unknown block 5 keep their dashes instead of becoming zeros.
        QTest::newRow("placeholders stay, in the file's own format")
            << QStringList{"edit", "{dir}/keys-unknown.mct", "--sector", "1", "--access", "7F0788"}
            << 0 << "扇区 1（块 4-7）  控制字 7F078869  有效  A密码 未知  B密码 未知"
            << ""
            << "keys-unknown.mct"
            << QStringList{"\n--------------------------------\n",
                           "\n------------7F078869------------\n"};
        QTest::newRow("-o writes FILE's format elsewhere")
            << QStringList{"edit",     "{dir}/one.nfc", "--sector", "3",
                           "--preset", "transport",     "-o",       "{dir}/edited.nfc"}
            << 0 << "扇区 3"
            << ""
            << "edited.nfc" << QStringList{"Filetype: Flipper NFC device\n"};
        // Writing a tag file under a .json name would mislead whoever opens it next, so the
        // mismatch is refused before anything is created.
        QTest::newRow("-o whose extension names another format")
            << QStringList{"edit",     "{dir}/one.nfc", "--sector", "3",
                           "--preset", "transport",     "-o",       "{dir}/edited.json"}
            << 64 << ""
            << "的扩展名表示 json 格式，而 edit 按 FILE 的格式（nfc）写出"
            << "edited.json" << QStringList{};
        QTest::newRow("sector outside the card")
            << QStringList{"edit", "{dir}/one.bin", "--sector", "16", "--preset", "transport"} << 64
            << ""
            << "1K 卡的扇区为 0-15"
            << "one.bin" << QStringList{};
        QTest::newRow("no access text")
            << QStringList{"edit", "{dir}/one.bin", "--sector", "1"} << 64 << ""
            << "--access TEXT"
            << "one.bin" << QStringList{};
        QTest::newRow("two access texts")
            << QStringList{"edit",     "{dir}/one.bin", "--sector", "1",
                           "--preset", "transport",     "--access", "FF078069"}
            << 64 << ""
            << "vessaro-cli"
            << "one.bin" << QStringList{};
        // A malformed access text counts as bad data, 65, whereas a malformed key option further
        // down counts as a wrong command line, 64.
        QTest::newRow("a bad access text")
            << QStringList{"edit", "{dir}/one.bin", "--sector", "1", "--access", "FF07"} << 65 << ""
            << "应为 8 位十六进制控制字"
            << "one.bin" << QStringList{};
        // A bare argument is taken as a whole trailer of 32 digits. Eight digits there must not be
        // accepted as access bytes by way of a guess.
        QTest::newRow("an access text where the trailer goes")
            << QStringList{"edit", "{dir}/one.bin", "--sector", "1", "FF078069"} << 65 << ""
            << "32 位完整密码块"
            << "one.bin" << QStringList{};
        QTest::newRow("a short key") << QStringList{"edit",     "{dir}/one.bin", "--sector", "1",
                                                    "--preset", "transport",     "--key-a",  "FFFF"}
                                     << 64 << ""
                                     << "12 位十六进制"
                                     << "one.bin" << QStringList{};
        QTest::newRow("OUT is a folder")
            << QStringList{"edit",     "{dir}/one.bin", "--sector", "1",
                           "--preset", "transport",     "-o",       "{dir}"}
            << 73 << ""
            << "这是一个文件夹"
            << "one.bin" << QStringList{};
    }
    void edit() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, file);
        QFETCH(QStringList, holds);
        const Scratch scratch;
        // Taken before the run, for the rows in which nothing may change. For an output that does
        // not exist yet it is empty, and so it has to be afterwards.
        const std::string before = Content(scratch.Path(file));
        const Run run = Cli(scratch.Args(args));
        QVERIFY2(run.code == code, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        const QString shown = QString::fromUtf8(run.out);
        if (out.isEmpty())
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        else
            QVERIFY2(shown.startsWith(out), qPrintable(shown));
        if (err.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        std::string after = Content(scratch.Path(file));
        if (holds.isEmpty()) {
            QCOMPARE(after, before);
            return;
        }
        // Raw bytes are turned into lines such as "block 7 FFFF…", so that the rows can name a
        // block and a failure can be read.
        if (file.endsWith(".bin")) // shown block by block, as text
            after = [&] {
                std::string text;
                const std::vector<std::uint8_t> bytes(after.begin(), after.end());
                for (int block = 0; block < Blocks(bytes); ++block)
                    text += "block " + std::to_string(block) + " " + BlockHex(bytes, block) + "\n";
                return text;
            }();
        for (const QString& part : holds)
            QVERIFY2(QString::fromStdString(after).contains(part),
                     qPrintable(part + "\n" + QString::fromStdString(after).left(500)));
    }

    void editLeavesTheOtherBytes() {
        const Scratch scratch;
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // Byte 3 of block 5 lies in sector 1, the very sector that is edited, so a change that
        // rewrote the sector's data would be caught as well.
        bytes[16 * 5 + 3] = 0x42;
        Put(scratch.Path("data.bin"), Bin(bytes));
        QCOMPARE(
            Cli({"edit", scratch.Path("data.bin"), "--sector", "1", "--access", "7F078869"}).code,
            0);
        // The expected file is the original with only the access bytes changed, and it is compared
        // in full.
        SetAccess(bytes, 1, "7F078869");
        QCOMPARE(Content(scratch.Path("data.bin")), Bin(bytes));
    }

    void editInAReadOnlyFolderLeavesTheFile() {
        const Scratch scratch;
        QVERIFY(QDir(scratch.Path("")).mkdir("locked"));
        const QString file = scratch.Path("locked/card.mct");
        Put(file, Content(scratch.Path("keys-unknown.mct")));
        ::chmod(file.toLocal8Bit().constData(), 0666);
        ::chmod(scratch.Path("locked").toLocal8Bit().constData(), 0555);
        // The preset gives sector 0 the access bytes it already has, and the command must still
        // report that it cannot write. The file itself is writable; only the folder is not.
        const Run run =
            Cli({"edit", file, "--sector", "0", "--preset", "transport"}, Child::Unprivileged);
        QCOMPARE(run.code, 73);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("没有写入权限") && run.err.contains("原文件未改动"),
                 qPrintable(run.err));
        QCOMPARE(Content(file), Content(scratch.Path("keys-unknown.mct")));
        ::chmod(scratch.Path("locked").toLocal8Bit().constData(), 0755);
    }

    // In place only the trailer's text changes; what the file holds reads as `edit -o` writes it.
    void editInPlaceChangesOnlyTheTrailer_data() {
        QTest::addColumn<QString>("dump"); // in the real dumps
        QTest::addColumn<QString>("sector");
        // The number is exact, so both an edit that touches too much and one that forgets a
        // dependent line fail. A description derived from the access bytes has to follow them.
        QTest::addColumn<int>("lines"); // lines that differ; 0 for a raw file
        QTest::newRow("raw 1K saved as 4,096 bytes keeps its padding")
            << "mfd_chameleonmini-1k-saved-as-4096-bytes.mfd"
            << "2" << 0;
        QTest::newRow("emulator text") << "eml_hfdumps-20F15273_1k.eml"
                                       << "1" << 1;
        QTest::newRow("reader JSON, CRLF: the block and its sector's description")
            << "json_bambu-crlf_mfcv2.json"
            << "3" << 7;
        QTest::newRow("reader JSON with tabs") << "json_bambu-tab-indented_mfcv2.json"
                                               << "0" << 7;
        // Sector 15 is the last of this card, so the edited trailer stands on the final line, the
        // one without a newline.
        QTest::newRow("phone-app text, no newline at the end") << "mct_mct-example_1k.txt"
                                                               << "15" << 1;
        QTest::newRow("phone-app text of a 2K card") << "mct_metrodroid-2k-unread-sector.txt"
                                                     << "31" << 1;
        QTest::newRow("tag file, CRLF") << "nfc_bambu-crlf_v4_1k.nfc"
                                        << "1" << 1;
        QTest::newRow("tag file, key B unknown") << "nfc_bambu-keyB-unknown_v4_1k.nfc"
                                                 << "4" << 1;
    }
    void editInPlaceChangesOnlyTheTrailer() {
        QFETCH(QString, dump);
        QFETCH(QString, sector);
        QFETCH(int, lines);
        const QString source = QStringLiteral(VESSARO_REAL_DUMPS "/") + dump;
        // The real dumps may be absent from a checkout; then the row is skipped and does not fail.
        if (!QFileInfo::exists(source))
            QSKIP(qPrintable("no real dumps beside the source tree: " + source));
        const Scratch scratch;
        // The copy's name is only prefixed, so it keeps its extension and -o sees the same format
        // as the source.
        const QString file = scratch.Path(dump), copy = scratch.Path("copy-" + dump);
        Put(file, Content(source));
        const QStringList edit{"--sector", sector,    "--access",
                               "7F078869", "--key-a", "A0A1A2A3A4A5"};
        const Run inPlace = Cli(QStringList{"edit", file} + edit);
        // Codes 0 to 2 only grade the findings, and a real dump may have some of its own. Higher
        // codes mean that the command failed.
        QVERIFY2(inPlace.code <= 2 && !inPlace.out.isEmpty(), qPrintable(inPlace.err));
        QCOMPARE(Cli(QStringList{"edit", source, "-o", copy} + edit).code, inPlace.code);
        const std::string before = Content(source), after = Content(file);
        if (lines == 0) {
            QCOMPARE(after.size(), before.size());
            // For sector 2 the trailer starts at (2 * 4 + 3) * 16 = 176. The formula holds for
            // sectors of four blocks, that is below sector 32. All bytes before and after these 16
            // must be unchanged.
            const std::size_t trailer = (sector.toUInt() * 4 + 3) * 16;
            QCOMPARE(after.substr(0, trailer), before.substr(0, trailer));
            QCOMPARE(after.substr(trailer + 16), before.substr(trailer + 16));
        } else {
            // Splitting at the line feed leaves a carriage return at the end of its line, so a
            // lost one counts as a difference too.
            const QList<QByteArray> was = QByteArray::fromStdString(before).split('\n');
            const QList<QByteArray> is = QByteArray::fromStdString(after).split('\n');
            QCOMPARE(is.size(), was.size());
            int differing = 0;
            for (qsizetype i = 0; i < is.size(); ++i)
                differing += is[i] != was[i];
            QCOMPARE(differing, lines);
        }
        // Both read as the same card.
        const Run fromPlace = Cli({"convert", "--force", "--to", "mct", file});
        QCOMPARE(fromPlace.out, Cli({"convert", "--force", "--to", "mct", copy}).out);
        QVERIFY(fromPlace.out.contains("A0A1A2A3A4A57F078869"));
    }

    // A block the file left out is added where it belongs; the rest stays as it was.
    void editAddsWhatTheFileLeftOut_data() {
        QTest::addColumn<std::string>("content");
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("expected");
        const QStringList access = {"--access", "7F078869"};
        const std::string zeros(32, '0'), factory = "FFFFFFFFFFFFFF078069FFFFFFFFFFFF";
        // The lines end in CRLF so that an added sector must take over the file's own line ends.
        const std::string sector0 =
            "+Sector: 0\r\n" + zeros + "\r\n" + zeros + "\r\n" + zeros + "\r\n" + factory + "\r\n";
        const std::string sector2 =
            "+Sector: 2\r\n" + zeros + "\r\n" + zeros + "\r\n" + zeros + "\r\n" + factory + "\r\n";
        const std::string dashes(32, '-');
        // The missing sector comes back as a whole, with a heading and dashes for what is still
        // unknown, and stands between its neighbours in order.
        QTest::newRow("an unread sector between two")
            << sector0 + sector2 << QStringList{"--sector", "1"} + access << 1
            << sector0 + "+Sector: 1\r\n" + dashes + "\r\n" + dashes + "\r\n" + dashes +
                   "\r\n------------7F078869------------\r\n" + sector2;
        const std::string header = "Filetype: Flipper NFC device\nVersion: 4\nDevice type: Mifare "
                                   "Classic\nUID: 01 02 03 04\nMifare Classic type: MINI\n";
        const std::string block0 = "Block 0: 01 02 03 04 04 08 04 00 00 00 00 00 00 00 00 00\n";
        // Only the edited block 3 is added, between blocks 0 and 4. Blocks 1 and 2 were left out
        // as well and stay so.
        QTest::newRow("a tag file's unread trailer")
            << header + block0 + "Block 4: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            << QStringList{"--sector", "0"} + access << 1
            << header + block0 + "Block 3: ?? ?? ?? ?? ?? ?? 7F 07 88 69 ?? ?? ?? ?? ?? ??\n" +
                   "Block 4: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
        std::string json = "{\n  \"FileType\": \"mfcard\",\n  \"blocks\": {";
        for (int block = 0; block < 20; ++block) {
            // In the smallest card every sector has four blocks, so each fourth one is a trailer.
            // Block 7 is left out below, and the comma goes before each entry except the first,
            // which keeps the JSON valid.
            const std::string hex = block % 4 == 3 ? factory : zeros;
            if (block != 7)
                json += (block ? ",\n    \"" : "\n    \"") + std::to_string(block) + "\": \"" +
                        hex + '"';
        }
        json += "\n  }\n}\n";
        const std::string trailer = "A0A1A2A3A4A57F078869B0B1B2B3B4B5";
        std::string inserted = json;
        // The new entry belongs right before block 8, with the comma and the indentation of the
        // entries around it.
        inserted.insert(inserted.find(",\n    \"8\""), ",\n    \"7\": \"" + trailer + '"');
        QTest::newRow("a reader JSON block left out")
            << json << QStringList{"--sector", "1", QString::fromStdString(trailer)} << 0
            << inserted;
        // Only the access bytes are given, so both keys of the missing trailer would remain
        // unknown. This format cannot express that, and the file must stay untouched.
        QTest::newRow("JSON takes no unknown key")
            << json << QStringList{"--sector", "1"} + access << 65 << json;
    }
    void editAddsWhatTheFileLeftOut() {
        QFETCH(std::string, content);
        QFETCH(QStringList, edit);
        QFETCH(int, code);
        QFETCH(std::string, expected);
        const Scratch scratch;
        // The name is the same for every format, so the program has to recognise a tag file or
        // JSON by its content in spite of the extension.
        const QString file = scratch.Path("card.txt");
        Put(file, content);
        const Run run = Cli(QStringList{"edit", file} + edit);
        QVERIFY2(run.code == code, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        QCOMPARE(Content(file), expected);
    }

    // The phone-app text marks digits: a byte with one known digit keeps it, through edit and
    // convert; tag files mark bytes, and one without placeholders takes none.
    void halfKnownByteKeepsItsDigit() {
        const Scratch scratch;
        std::string mct = Content(scratch.Path("keys-unknown.mct"));
        // Skips two lines, the sector heading and block 0, to reach the first digit of block 1.
        const std::size_t block1 = mct.find('\n', mct.find('\n') + 1) + 1;
        // The text ends in "-F": of the last byte only the low digit is known.
        mct.replace(block1, 32, "0123456789ABCDEF0123456789ABCD-F");
        const QString file = scratch.Path("half.mct");
        Put(file, mct);
        QVERIFY(Cli({"convert", "--to", "mct", file})
                    .out.contains("\n0123456789ABCDEF0123456789ABCD-F\n"));
        QVERIFY(Cli({"convert", "--to", "nfc", file})
                    .out.contains("Block 1: 01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD ??\n"));
        // A raw file can mark neither a digit nor a byte as unknown, so half a byte is reason
        // enough to refuse and to name the block.
        const Run raw = Cli({"convert", "--to", "bin", file, "-o", scratch.Path("half.bin")});
        QCOMPARE(raw.code, 65);
        QVERIFY2(raw.err.contains("扇区 0 的块 1"), qPrintable(raw.err));
        // The edit concerns the same sector as the half-known byte, whose line must come through
        // unchanged. For the check, a half-known byte still makes the block's data unknown.
        QCOMPARE(Cli({"edit", file, "--sector", "0", "--preset", "transport"}).code, 0);
        QVERIFY(Content(file).find("\n0123456789ABCDEF0123456789ABCD-F\n") != std::string::npos);
        QVERIFY(QString::fromUtf8(Cli({"check", file}).out).contains("块 1 的数据未知"));
    }

    // Two edits of one file at once take turns: neither loses the other's change, whichever
    // renames first.
    void racingEditsLoseNothing() {
        const Scratch scratch;
        const QString file = scratch.Path("shared.bin");
        const auto factory = FactoryCard(cards::CardKind::OneK);
        // Which process comes first is up to the scheduler, so the race is repeated, each time
        // from a fresh file.
        for (int round = 0; round < 30; ++round) {
            Put(file, Bin(factory));
            QProcess first, second;
            first.start(QStringLiteral(VESSARO_CLI),
                        {"edit", file, "--sector", "1", "--access", "7F078869"});
            second.start(QStringLiteral(VESSARO_CLI),
                         {"edit", file, "--sector", "2", "--access", "787788C1"});
            // Both run at the same time. If each read the file before the other had written, the
            // later one would put back the old trailer of the other's sector.
            QVERIFY(first.waitForFinished(20000) && second.waitForFinished(20000));
            QCOMPARE(first.exitCode(), 0);
            QCOMPARE(second.exitCode(), 0);
            // The same result is due in either order, because the two edits touch different
            // sectors.
            auto both = factory;
            SetAccess(both, 1, "7F078869");
            SetAccess(both, 2, "787788C1");
            QVERIFY2(Content(file) == Bin(both), qPrintable(QString("round %1").arg(round)));
        }
    }

    // Another program that keeps the file locked is waited for, then named; so is one that
    // keeps the file another command replaces.
    void aLockedFileIsWaitedForThenNamed_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("edit in place")
            << QStringList{"edit", "{dir}/held.bin", "--sector", "1", "--access", "7F078869"};
        QTest::newRow("convert -o")
            << QStringList{"convert", "{dir}/one.nfc", "-o", "{dir}/held.bin"};
    }
    void aLockedFileIsWaitedForThenNamed() {
        QFETCH(QStringList, args);
        const Scratch scratch;
        const QString file = scratch.Path("held.bin");
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // Sector 3 differs from the factory card that convert would write here, so an unwanted
        // replacement would show in the comparison below.
        SetAccess(bytes, 3, "787788C1");
        Put(file, Bin(bytes));
        // The lock belongs to this open file, so it stands against the program's own attempt to
        // lock it. Reading access is enough for flock.
        const int held = ::open(file.toLocal8Bit().constData(), O_RDONLY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        QElapsedTimer waited;
        waited.start();
        const Run run = Cli(scratch.Args(args));
        ::close(held);
        QCOMPARE(run.code, 73);
        // The program must have gone on trying for a while and not given up at the first refusal.
        // The bound lies a little below five seconds to allow for timing.
        QVERIFY(waited.elapsed() >= 4500);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("held.bin: 无法写入：另一个程序正在修改这个文件"),
                 qPrintable(run.err));
        QCOMPARE(Content(file), Bin(bytes));
        // With the lock released the same command succeeds, which shows that the lock alone was in
        // the way.
        QCOMPARE(Cli(scratch.Args(args)).code, 0);
    }

    // Six digits give bytes 6 to 8 and leave byte 9, the issuer's; eight set all four.
    void sixDigitsKeepByte9() {
        const Scratch scratch;
        auto bytes = FactoryCard(cards::CardKind::OneK);
        // Byte 9 starts as C1, so a command that silently put back the usual 69 would be noticed
        // after the six-digit edit.
        SetAccess(bytes, 0, "787788C1");
        const QString file = scratch.Path("mad.bin");
        Put(file, Bin(bytes));
        QCOMPARE(Cli({"edit", file, "--sector", "0", "--access", "7F0788"}).code, 0);
        SetAccess(bytes, 0, "7F0788C1");
        QCOMPARE(Content(file), Bin(bytes));
        QCOMPARE(Cli({"edit", file, "--sector", "0", "--access", "7F078869"}).code, 0);
        SetAccess(bytes, 0, "7F078869");
        QCOMPARE(Content(file), Bin(bytes));
    }
};

// Runs without an application object, which processes and temporary folders do not need here. The
// moc output is included because the class is defined in this source file.
QTEST_APPLESS_MAIN(TestCliDumpCommands)
#include "test_cli_dump_commands.moc"
